/*
 * Finds the first or last word of a text with one shared pattern and classifies words by casing or
 * by case-folded lookup in the word tables. The table tests expect a word already cut out, while
 * the title-case head test takes a whole text and finds its first word itself.
 */
#include "corvane/turns/seam_words.h"

#include <algorithm>

#include "base/regex.h"
#include "base/unicode.h"

namespace corvane {
namespace {

namespace uc = base::unicode;

// Built on first use and then shared; the language makes the initialisation of a local static
// thread-safe.
const base::Regex& word_pattern() {
  static const base::Regex pattern(U"[A-Za-z0-9]+(?:['\u2019-][A-Za-z0-9]+)*");
  return pattern;
}

template <std::size_t N>
bool folded_in(const std::array<std::u32string_view, N>& table, std::u32string_view word) {
  const std::u32string folded = uc::case_fold(word);
  return std::find(table.begin(), table.end(), folded) != table.end();
}

}  // namespace

// The returned text is a view, not a copy, so use it only while the searched text is alive;
// first_word and last_word return owned strings.
std::optional<SeamWord> find_first_word(std::u32string_view text) {
  const std::optional<base::Match> first = word_pattern().search(text);
  if (!first) return std::nullopt;
  return SeamWord{first->start(), first->str()};
}

std::u32string last_word(std::u32string_view text) {
  std::optional<std::u32string_view> last;
  word_pattern().for_each(text, [&](const base::Match& m) { last = m.str(); });
  return last ? std::u32string(*last) : std::u32string();
}

std::u32string first_word(std::u32string_view text) {
  const std::optional<SeamWord> first = find_first_word(text);
  return first ? std::u32string(first->text) : std::u32string();
}

bool is_title_case(std::u32string_view word) {
  if (word.empty() || !uc::is_upper(word.front())) return false;
  return std::any_of(word.begin(), word.end(), [](char32_t c) { return uc::is_lower(c); });
}

bool head_is_title_case(std::u32string_view text) { return is_title_case(first_word(text)); }

bool is_continuation_head(std::u32string_view word) { return folded_in(CONTINUATION_HEADS, word); }

bool is_new_sentence_head(std::u32string_view word) { return folded_in(NEW_SENTENCE_HEADS, word); }

bool is_unfinished_tail(std::u32string_view word) {
  if (word.empty()) return false;
  const std::u32string folded = uc::case_fold(word);
  // The suffix needs its hyphen: "45-year-Old" folds to a match, "bold" does not.
  return folded_in(UNFINISHED_TAILS, folded) || folded == U"old" || folded.ends_with(U"-old");
}

}  // namespace corvane
