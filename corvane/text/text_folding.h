#pragma once
// Accent folding for comparison views of text.
//
// Dictated prose keeps its accents; folding is only applied where command
// phrases or transcripts are compared ("côlon" must still match "colon").
// Every function here is pure apart from a shared, bounded memo of
// single-character folds, and may be called from any thread.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// One code point folded: an ASCII character is returned as it is; otherwise
// its canonical decomposition with every non-starter (combining class != 0)
// removed, when exactly one code point remains, else the character itself.
// Non-ASCII results are memoised (4096 entries, least recently used evicted).
char32_t fold_char(char32_t c);

// `text` with every code point folded by fold_char. The result always has the
// length of `text`, so an index into it addresses the character at the same
// index of `text`. ASCII text is copied once and not looked at further.
std::u32string fold_diacritics(std::u32string_view text);

// Comparison key: `text` lower-cased (full mapping), folded, and reduced to
// its letters and numbers (underscores and everything else removed).
std::u32string folded_letters(std::u32string_view text);

// The non-empty runs of letters and numbers of the lower-cased, folded text,
// in order ("acute-on-chronic" -> "acute", "on", "chronic").
std::vector<std::u32string> folded_word_pieces(std::u32string_view text);

namespace detail {
// Introspection of the fold memo, for tests.
inline constexpr std::size_t kFoldMemoCapacity = 4096;
std::size_t fold_memo_size();
bool fold_memo_contains(char32_t c);
}  // namespace detail

}  // namespace corvane
