#pragma once
// Two refinements of a substitution in the turn merge. Ungluing splits a
// final token that runs two plain streamed words together back at the
// streamed boundary ("ironsucrose" for "iron sucrose"), keeping the final's
// casing, edge marks and any correction it carries. Pairing assigns each
// final word a run of consecutive streamed words it decodes again, so that
// streamed words no final word re-decodes meet the deletion rule instead of
// vanishing with the substitution ("five Aortic" -> "5." keeps "Aortic").
// Internals of turn_reconcile_merge, exposed for its tests. Pure; only the
// caller's statistics change.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "corvane/turns/turn_merge_rules.h"

namespace corvane::turn_merge {

// Least similarity for a pair, and for the re-decoded half of a fused token.
inline constexpr double WORD_PAIRING_SIMILARITY = 0.5;
// Most streamed × final words a substitution may have and still be paired.
inline constexpr std::size_t MAX_PAIRING_CELLS = 1600;
// Fewest letters of a streamed word the final may not fuse with its
// neighbour.
inline constexpr std::size_t MIN_FUSED_WORD_LETTERS = 4;

// The run's word key, or for a one-word run that names a number its digits
// ("Five," gives "5").
std::u32string comparable(WordSpan words);
double pairing_similarity(WordSpan streamed_run, std::u32string_view final_word);

// One run of the streamed segment, [start, end), per final word.
using PairedRuns = std::vector<std::pair<std::size_t, std::size_t>>;
std::optional<PairedRuns> pair_replacement_words(WordSpan streamed, WordSpan final_segment);
Words merge_paired_replacement(WordSpan streamed_words, std::size_t segment_start, std::size_t segment_end,
                               WordSpan final_segment, const PairedRuns& runs,
                               const std::set<std::int64_t>& retracted, TurnMergeStats& stats,
                               const RunCanonicalizer& canonicalize);

bool is_plain_word(std::u32string_view token, bool allow_trailing_punctuation);
using FusablePair = std::pair<std::u32string, std::u32string>;
std::vector<FusablePair> fusable_streamed_pairs(WordSpan streamed_words, std::size_t start, std::size_t end,
                                                const std::set<std::int64_t>& retracted);
std::optional<std::size_t> fused_boundary(std::u32string_view letters, const FusablePair& pair);
Words unglue_final_words(WordSpan final_segment, WordSpan streamed_words, std::size_t start, std::size_t end,
                         const std::set<std::int64_t>& retracted, TurnMergeStats& stats);

}  // namespace corvane::turn_merge
