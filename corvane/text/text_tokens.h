#pragma once
// Word splitting that keeps whitespace intact.
//
// A word is a maximal run of characters that are not in the engine's
// whitespace set (base::unicode::is_whitespace). Passes that only want to
// look at words split a text into (separator, word) pairs, change the words
// and join the pairs back, so that line breaks, tabs and double spaces
// survive the pass exactly.
#include <cstddef>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One word of a text with the exact whitespace that precedes it.
//
// In the list that split_words_keeping_separators returns, only the first
// pair may have an empty separator (the text starts with a word) and only the
// last pair may have an empty word (it carries the whitespace that ends the
// text). No pair has both parts empty.
struct WordPair {
  std::u32string separator = {};
  std::u32string word = {};
  bool operator==(const WordPair&) const = default;
};

// The (separator, word) pairs of `text`, left to right. Joining every
// separator followed by its word gives `text` back exactly; an empty text
// gives an empty list.
std::vector<WordPair> split_words_keeping_separators(std::u32string_view text);

// Concatenation of each pair's separator and word, in order: the inverse of
// split_words_keeping_separators.
std::u32string join_words_with_separators(std::span<const WordPair> pairs);

// `text` with every word replaced by `transform(word)` and all whitespace
// kept. `transform` is called once per word, left to right, and never for
// trailing whitespace; whatever it returns is used unchanged.
std::u32string map_words_keeping_separators(
    std::u32string_view text, const std::function<std::u32string(std::u32string_view)>& transform);

// Number of words of `text`.
std::size_t count_words(std::u32string_view text);

// The words of `text` between whitespace runs, unchanged.
std::vector<std::u32string> whitespace_words(std::u32string_view text);

}  // namespace corvane
