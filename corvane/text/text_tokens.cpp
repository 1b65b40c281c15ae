/*
 * Splits text into words and the whitespace between them, so that words can be counted, listed or
 * rewritten without losing a blank. The splitting functions share one scanner, scan_words, which
 * hands offsets to a callback for each word and returns where the trailing whitespace begins. The
 * callback copies what it needs, and a caller that must keep that tail adds it after the scan.
 */
#include "corvane/text/text_tokens.h"

#include "base/unicode.h"

namespace corvane {
namespace {

// Calls `on_word(separator_start, word_start, word_end)` for every word, then
// returns the start of the trailing whitespace (text.size() when none).
template <class OnWord>
std::size_t scan_words(std::u32string_view text, OnWord&& on_word) {
  std::size_t cursor = 0;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {
    while (i < n && base::unicode::is_whitespace(text[i])) ++i;
    // Only whitespace was left. The cursor still marks the end of the last word, so the returned
    // offset covers that whole run.
    if (i == n) break;
    const std::size_t word_start = i;
    while (i < n && !base::unicode::is_whitespace(text[i])) ++i;
    on_word(cursor, word_start, i);
    cursor = i;
  }
  return cursor;
}

}  // namespace

std::vector<WordPair> split_words_keeping_separators(std::u32string_view text) {
  std::vector<WordPair> pairs;
  const std::size_t tail = scan_words(text, [&](std::size_t sep, std::size_t start, std::size_t end) {
    pairs.push_back(WordPair{std::u32string(text.substr(sep, start - sep)),
                             std::u32string(text.substr(start, end - start))});
  });
  // The tail has no word after it, so it gets a pair with an empty word: "a  " gives ("", "a") and
  // ("  ", "").
  if (tail < text.size()) pairs.push_back(WordPair{std::u32string(text.substr(tail)), std::u32string()});
  return pairs;
}

std::u32string join_words_with_separators(std::span<const WordPair> pairs) {
  std::size_t total = 0;
  for (const auto& p : pairs) total += p.separator.size() + p.word.size();
  std::u32string out;
  out.reserve(total);
  for (const auto& p : pairs) {
    out += p.separator;
    out += p.word;
  }
  return out;
}

std::u32string map_words_keeping_separators(
    std::u32string_view text, const std::function<std::u32string(std::u32string_view)>& transform) {
  std::u32string out;
  out.reserve(text.size());
  const std::size_t tail = scan_words(text, [&](std::size_t sep, std::size_t start, std::size_t end) {
    out.append(text.substr(sep, start - sep));
    out += transform(text.substr(start, end - start));
  });
  // With no trailing whitespace, tail equals text.size() and substr yields an empty view.
  out.append(text.substr(tail));
  return out;
}

std::size_t count_words(std::u32string_view text) {
  std::size_t count = 0;
  scan_words(text, [&](std::size_t, std::size_t, std::size_t) { ++count; });
  return count;
}

std::vector<std::u32string> whitespace_words(std::u32string_view text) {
  std::vector<std::u32string> words;
  scan_words(text, [&](std::size_t, std::size_t start, std::size_t end) {
    words.emplace_back(text.substr(start, end - start));
  });
  return words;
}

}  // namespace corvane
