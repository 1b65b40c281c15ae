#pragma once
// The ordered word-or-mark rules for a bare spoken "colon", "period" or
// "quote": the organ, the noun ("her period", "a washout period") or the
// spoken mark. `before` and `after` are casefolded word lists (the words of
// the current sentence up to the candidate, caret text included, and the
// words after it); the first rule that applies names itself as the source,
// so a leaked word or a swallowed command can be traced in the log. The
// proxy's hop applies the same rules in the same order. Pure; any thread.
#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

inline constexpr std::string_view VERDICT_WORD = "word";
inline constexpr std::string_view VERDICT_PUNCTUATION = "punctuation";
inline constexpr std::string_view SOURCE_UNRESOLVED = "unresolved";
inline constexpr std::string_view SOURCE_HER_AMBIGUOUS = "her_ambiguous";
inline constexpr std::string_view SOURCE_POSSESSIVE_AMBIGUOUS = "possessive_ambiguous";

using WordList = std::vector<std::u32string>;

// The flags the driver derives from the text around the candidate.
struct VerdictFlags {
  bool followed_by_spoken_of = false;
  bool adjacent_auto_comma = false;
  bool adjacent_auto_stop = false;
  bool continues_after_period = false;
  bool trailing_auto_comma = false;
  bool next_word_lowercase = false;
  bool heading_mark_present = false;
};

struct LocalVerdict {
  // VERDICT_WORD, VERDICT_PUNCTUATION, or absent when no rule was sure.
  std::optional<std::string> verdict;
  std::string source;

  bool operator==(const LocalVerdict&) const = default;
};

LocalVerdict local_verdict(std::u32string_view kind, const WordList& before, const WordList& after,
                           const VerdictFlags& flags = {});
// An undecided source that keeps the word rather than writing the mark.
bool keeps_word_when_undecided(std::string_view source);

bool is_possessive(std::u32string_view word);
// Index of a possessive within two modifiers of the candidate.
std::optional<std::size_t> possessive_within_reach(const WordList& before);
// `before` ends on words that cannot close a clause, so a "period" after a
// stop that follows them is still that noun.
bool period_noun_is_owed(const WordList& before, bool allow_ambiguous_tail);
bool is_heading_predecessor(const WordList& before);
bool colon_introduced_by_noun_phrase(const WordList& before);

}  // namespace corvane
