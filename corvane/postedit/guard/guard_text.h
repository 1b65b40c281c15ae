#pragma once
// Words, white space and line breaks as the output guard sees them, and the
// forms its log lines quote texts in. White space is the engine's set
// (base::unicode::is_whitespace), the same set the guard's patterns use.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::guard {

// A space or a tab: the white space the seam repairs add or remove.
constexpr bool is_blank(char32_t c) { return c == U' ' || c == U'\t'; }

// The ASCII classes the guard's bracketed patterns spell out.
constexpr bool is_ascii_letter(char32_t c) { return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z'); }
constexpr bool is_ascii_digit(char32_t c) { return c >= U'0' && c <= U'9'; }
constexpr char32_t ascii_lower(char32_t c) { return (c >= U'A' && c <= U'Z') ? c + (U'a' - U'A') : c; }

// A character that ends a line: LF, VT, FF, CR, NEL, LS or PS.
bool is_line_break(char32_t c);
bool contains_line_break(std::u32string_view text);

// Every run of white space replaced by one space.
std::u32string collapse_whitespace(std::u32string_view text);

// The maximal runs of non-white-space characters, punctuation included, as
// views of `text`: all of them, or the first `max_words`.
std::vector<std::u32string_view> split_words(std::u32string_view text, std::size_t max_words = SIZE_MAX);

// The end of `text` from the start of its last `count` words on (all of a
// text with fewer words).
std::u32string_view last_words(std::u32string_view text, std::size_t count);

// The first `count` code points (all of a shorter text).
std::u32string_view first_chars(std::u32string_view text, std::size_t count);

// The text in UTF-8, and quoted for a log line: a structural token only (a
// list marker, a mark); dictated text goes into a line by its shape
// (base::text_shape).
std::string utf8(std::u32string_view text);
std::string repr_of(std::u32string_view text);

}  // namespace corvane::guard
