/*
 * Finds words, white space and line breaks for the guards. The word functions return views, so the
 * caller must keep the underlying text alive while it uses them.
 */
#include "corvane/postedit/guard/guard_text.h"

#include <algorithm>
#include <optional>

#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/postedit/guard/guard_vocabulary.h"

namespace corvane::guard {

bool is_line_break(char32_t c) {
  // The range from LF to CR takes in VT and FF.
  return (c >= U'\n' && c <= U'\r') || c == U'\u0085' || c == U'\u2028' || c == U'\u2029';
}

bool contains_line_break(std::u32string_view text) { return std::any_of(text.begin(), text.end(), is_line_break); }

// Edges are not trimmed: "  a  b " becomes " a b ".
std::u32string collapse_whitespace(std::u32string_view text) { return whitespace_collapse_pattern().replace(text, U" "); }

std::vector<std::u32string_view> split_words(std::u32string_view text, std::size_t max_words) {
  std::vector<std::u32string_view> words;
  const base::Regex& word = word_boundary_pattern();
  // Each search resumes at the end of the last match, and a match holds at least one character, so
  // the loop moves forward.
  for (std::optional<base::Match> found = word.search(text); found && words.size() < max_words;
       found = word.search(text, found->end())) {
    words.push_back(text.substr(found->start(), found->end() - found->start()));
  }
  return words;
}

std::u32string_view last_words(std::u32string_view text, std::size_t count) {
  std::size_t i = text.size();
  // Scans from the end and keeps trailing white space: two words of "a b c " give "b c ".
  for (std::size_t found = 0; found < count && i > 0; ++found) {
    while (i > 0 && base::unicode::is_whitespace(text[i - 1])) --i;
    while (i > 0 && !base::unicode::is_whitespace(text[i - 1])) --i;
  }
  return text.substr(i);
}

std::u32string_view first_chars(std::u32string_view text, std::size_t count) { return text.substr(0, count); }

std::string utf8(std::u32string_view text) { return base::u32_to_utf8(text); }

std::string repr_of(std::u32string_view text) { return base::repr_text(base::u32_to_utf8(text)); }

}  // namespace corvane::guard
