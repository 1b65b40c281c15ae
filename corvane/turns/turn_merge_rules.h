#pragma once
// The word keys of the turn merge and its plausibility tests for the edits a
// final proposes: echo runs, re-inserted superseded words and stacked
// numbers for an inserted run; stutters, fillers and withdrawn words for a
// dropped one (the deletion rule); and whether a substitution keeps the
// streamed words. Internals of turn_reconcile_merge, exposed for its tests.
//
// A word is one whitespace-free token with its punctuation attached; a run
// is a list of words in order. All functions are pure; the deletion rule
// only adds to the caller's statistics.
#include <cstddef>
#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/turns/turn_reconcile_merge.h"

namespace corvane::turn_merge {

using Words = std::vector<std::u32string>;
using WordSpan = std::span<const std::u32string>;

// The longest voice-command run looked for at an edge, and the longest
// streamed run one final word may pair with.
inline constexpr std::size_t MAX_RUN_WORDS = 4;
// A final key is a fragment of the streamed key while its length stays below
// this share of the streamed key's length.
inline constexpr double FRAGMENT_MAX_SHARE = 0.7;

bool is_filler_word_key(std::u32string_view key);

// The words joined by single spaces.
std::u32string joined_words(WordSpan words);

// The run's words joined by spaces, folded to lower-case unaccented letters
// and digits; empty when the run holds none.
std::u32string spelling(WordSpan words);
// The spelling, or the lower-cased joined words when the spelling is empty:
// never empty for a non-empty word, and "—" differs from "–".
std::u32string letters(WordSpan words);
std::u32string letters_of(std::u32string_view word);
// The key of each word alone.
Words norm_words(WordSpan words);
// The folded alphanumeric pieces of the run ("acute-on-chronic" gives three).
Words sub_tokens(WordSpan words);
bool is_sublist(WordSpan needle, WordSpan haystack);

bool same_run(WordSpan left, WordSpan right, const RunCanonicalizer& canonicalize);
// The longest edge run of `segment` (its head when `leading`, else its tail)
// that repeats the same number of words of `context` next to it.
std::size_t echo_run_length(WordSpan segment, WordSpan context, bool leading, const RunCanonicalizer& canonicalize = {});
struct StrippedEchoes {
  Words remaining;
  std::size_t removed = 0;
};
StrippedEchoes strip_echoes(WordSpan segment, WordSpan before, WordSpan after,
                            const RunCanonicalizer& canonicalize = {});

// Equal keys, or digit keys of one length that differ in at most one place.
bool is_re_decode_of(std::u32string_view word_key, std::u32string_view earlier_key);
bool reinserts_superseded_words(WordSpan segment, WordSpan before, WordSpan after,
                                const std::set<SupersededPartialWord>& superseded);

bool is_numeric_token(std::u32string_view word);
bool is_stacked_number(WordSpan inserted, WordSpan before, WordSpan after);

bool is_streamed_stutter(WordSpan deleted, WordSpan before, WordSpan after, const RunCanonicalizer& canonicalize = {});
std::size_t command_run_length(WordSpan words, const RunCanonicalizer& canonicalize, bool at_end);
bool is_filler_only(WordSpan words);
bool is_retracted_run(std::size_t start, std::size_t end, const std::set<std::int64_t>& retracted);
// The deletion rule: the streamed words [start, end) when they stay, nothing
// when the drop is accepted; the decision is counted in `stats`.
Words words_kept_after_final_drop(WordSpan streamed_words, std::size_t start, std::size_t end,
                                  const std::set<std::int64_t>& retracted, TurnMergeStats& stats,
                                  const RunCanonicalizer& canonicalize = {});

bool prefer_streamed_substitution(WordSpan streamed, WordSpan final_run);
bool is_fragment_of(std::u32string_view final_letters, std::u32string_view streamed_letters);

// A word taken apart into its leading non-word characters, its core and its
// trailing non-word characters (word characters: letters, numerics and the
// underscore; a combining mark is none).
struct TokenEdges {
  std::u32string lead;
  std::u32string core;
  std::u32string trail;
  bool operator==(const TokenEdges&) const = default;
};
TokenEdges token_edges(std::u32string_view token);

}  // namespace corvane::turn_merge
