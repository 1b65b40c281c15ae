/*
 * Compiles command phrases into one pattern and collects the words its matches cover.
 * phrase_pattern filters and orders the phrases, and punct_tolerant turns each into a fragment
 * that allows a mark between words. Both matched_words overloads feed their matches through the
 * same trimming and folding, and differ only in which positions of the text are tried.
 */
#include "corvane/commands/phrase_match.h"

#include <algorithm>

#include "base/unicode.h"
#include "corvane/commands/phrase_starts.h"

namespace corvane::commands {
namespace {

bool is_ascii_alnum(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
}

bool is_edge_punctuation(char32_t c) {
  if (c < 0x80) return c > 0x20 && c < 0x7F && !is_ascii_alnum(c);
  return c == U'\u2019' || c == U'\u2018' || c == U'\u201C' || c == U'\u201D';
}

// An empty negative lookahead fails at every position, so this pattern matches no text.
const std::shared_ptr<const base::Regex>& never_match() {
  static const auto pattern = std::make_shared<const base::Regex>(U"(?!)");
  return pattern;
}

}  // namespace

// The pieces are views into `text`, so its buffer must outlive them. Leading, trailing and
// repeated whitespace yields no empty pieces.
std::vector<std::u32string_view> split_whitespace(std::u32string_view text) {
  std::vector<std::u32string_view> words;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && base::unicode::is_whitespace(text[i])) ++i;
    const std::size_t start = i;
    while (i < text.size() && !base::unicode::is_whitespace(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::u32string regex_escape(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size() * 2);
  for (const char32_t c : text) {
    if (c < 0x20 || c == 0x7F) {
      // Control characters are written as code points: they would be
      // unreadable in an error message and are no escape of their own.
      out += U"\\x{";
      // Two hex digits are enough, as only values below 0x20 and 0x7F get here: a tab becomes
      // \x{09}.
      constexpr char32_t kHex[] = U"0123456789abcdef";
      out += kHex[(c >> 4) & 0xF];
      out += kHex[c & 0xF];
      out += U'}';
    } else {
      if (c < 0x80 && !is_ascii_alnum(c)) out += U'\\';
      out += c;
    }
  }
  return out;
}

std::u32string punct_tolerant(std::u32string_view phrase) {
  const auto words = split_whitespace(phrase);
  if (words.size() <= 1) return regex_escape(phrase);
  std::u32string out;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i > 0) out += U"[^\\w\\s]?\\s+";
    out += regex_escape(words[i]);
  }
  return out;
}

std::shared_ptr<const base::Regex> phrase_pattern(const std::vector<std::u32string>& phrases) {
  std::vector<std::u32string_view> kept;
  for (const std::u32string& phrase : phrases) {
    if (base::unicode::strip(phrase).empty()) continue;
    // Compares exactly, so "Go to" and "go to" both stay in the alternation.
    if (std::find(kept.begin(), kept.end(), phrase) != kept.end()) continue;
    kept.push_back(phrase);
  }
  // With no alternatives the pattern would be an empty group between word boundaries, which
  // matches the empty string at every boundary.
  if (kept.empty()) return never_match();
  // Alternatives are tried from left to right, so a shorter phrase placed first would hide a
  // longer one that begins with it. The stable sort keeps phrases of equal length in their given
  // order.
  std::stable_sort(kept.begin(), kept.end(), [](auto a, auto b) { return a.size() > b.size(); });
  std::u32string pattern = U"\\b(";
  for (std::size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) pattern += U"|";
    pattern += punct_tolerant(kept[i]);
  }
  pattern += U")\\b";
  return std::make_shared<const base::Regex>(pattern,
                                             base::RegexFlags::case_insensitive | base::RegexFlags::deferred_jit);
}

namespace {

// The words of one match, trimmed and folded, into `words`.
void add_matched_words(const base::Match& match, std::set<std::u32string>& words) {
  // Trimming touches only the ends: "Next, number" gives "next" and "number", while "don't" keeps
  // its apostrophe. A token made of marks alone is dropped.
  for (std::u32string_view token : split_whitespace(match.str())) {
    while (!token.empty() && is_edge_punctuation(token.front())) token.remove_prefix(1);
    while (!token.empty() && is_edge_punctuation(token.back())) token.remove_suffix(1);
    if (!token.empty()) words.insert(base::unicode::case_fold(token));
  }
}

}  // namespace

std::set<std::u32string> matched_words(std::u32string_view text, const base::Regex& pattern) {
  std::set<std::u32string> words;
  if (text.empty()) return words;
  pattern.for_each(text, [&words](const base::Match& match) { add_matched_words(match, words); });
  return words;
}

// `starts` must be built from the same phrases as `pattern`; a match beginning at a position it
// leaves out is not found.
std::set<std::u32string> matched_words(std::u32string_view text, const base::Regex& pattern,
                                       const PhraseStarts& starts) {
  std::set<std::u32string> words;
  if (text.empty()) return words;
  pattern.for_each_at_starts(text, starts.in(text),
                             [&words](const base::Match& match) { add_matched_words(match, words); });
  return words;
}

}  // namespace corvane::commands
