#pragma once
// Word-sequence functions that cut a whole-turn transcript down to its
// genuine continuation of what was already emitted. A final often back-fills
// context the partials never showed and starts mid-thought; comparing
// leading words would then re-emit the whole turn, which the append-only
// pipeline cannot take back. Instead the new words are anchored on the tail
// of the emitted ones.
//
// Words compare in their comparison form (norm_word), which differs from the
// command-word form; results are slices of the raw words. Pure functions.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "corvane/stt/assembly/command_words.h"

namespace corvane::assembly {

inline constexpr std::size_t U3PRO_MIN_ANCHOR_WORDS = 2;
inline constexpr std::size_t U3PRO_MAX_ANCHOR_WORDS = 80;
inline constexpr std::size_t U3PRO_MIN_RESTATED_BLOCK_WORDS = 4;

// Trimmed, lower-cased, edge punctuation (. , ! ? ; : " ' ) () stripped
// repeatedly, and spelled-out units mapped to their abbreviations
// ("Milligrams," -> "mg"). Inner characters stay ("e.g." -> "e.g").
std::u32string norm_word(std::u32string_view word);
Words norm_words(std::span<const std::u32string> words);

// The words of `candidate` after the latest occurrence of the longest run
// (min_anchor to max_anchor words) at the end of `recent`; longer anchors win
// over later ones. `candidate` itself when `recent` is empty; an empty list
// when the anchor ends the candidate; none when no anchor exists.
std::optional<Words> emit_after_overlap(std::span<const std::u32string> recent,
                                        std::span<const std::u32string> candidate,
                                        std::size_t min_anchor = U3PRO_MIN_ANCHOR_WORDS,
                                        std::size_t max_anchor = U3PRO_MAX_ANCHOR_WORDS);

// `candidate` without its longest leading run (at least min_k words, and
// min_k counts as at least 1) that equals a tail of `recent`.
Words strip_leading_overlap(std::span<const std::u32string> candidate, std::span<const std::u32string> recent,
                            std::size_t min_k = 1);

// `candidate` without its leading blocks, each at least `min_block` words,
// that restate a run found anywhere in `recent`.
Words strip_restated_lead(std::span<const std::u32string> candidate, std::span<const std::u32string> recent,
                          std::size_t min_block = U3PRO_MIN_RESTATED_BLOCK_WORDS);

}  // namespace corvane::assembly
