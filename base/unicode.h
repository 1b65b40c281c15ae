#pragma once
// Unicode character properties and mappings, backed by ICU.
//
// The engine's whitespace set is `is_whitespace`: it is deliberately neither
// ICU's White_Space property nor PCRE2's \s, and every part of the engine that
// strips, splits or counts words goes through it.
//
// The mappings and normalisations below replace a surrogate or a value above
// U+10FFFF in their input with U+FFFD; the predicates are false for such
// values (combining_class gives 0). Nothing here throws. Pure ASCII input
// takes a fast path that never reaches ICU.
#include <cstring>
#include <string>
#include <string_view>

namespace base::unicode {

// U+0009..U+000D, U+001C..U+001F, U+0020, U+0085, U+00A0, U+1680,
// U+2000..U+200A, U+2028, U+2029, U+202F, U+205F, U+3000.
bool is_whitespace(char32_t c);

// Strip the longest run of `is_whitespace` characters from one or both ends.
std::u32string_view lstrip(std::u32string_view text);
std::u32string_view rstrip(std::u32string_view text);
std::u32string_view strip(std::u32string_view text);

// Full default case folding (status C and F, no Turkic mappings).
std::u32string case_fold(std::u32string_view text);
std::u32string case_fold(char32_t c);

// The simple lower-case mapping of one code point (U+0130 -> "i"): one
// code point for one, so that positions in a text lowered this way are
// the positions in the text.
char32_t simple_lower(char32_t c);

// Full default lower/upper case mapping (context-sensitive, root locale:
// final sigma, U+0130 -> "i\u0307").
std::u32string to_lower(std::u32string_view text);
std::u32string to_upper(std::u32string_view text);

// Canonical decomposition (NFD) and composition (NFC).
std::u32string nfd(std::u32string_view text);
std::u32string nfc(std::u32string_view text);

// Canonical combining class (0 for starters).
int combining_class(char32_t c);

// General-category classes.
bool is_letter(char32_t c);          // L*
bool is_decimal_digit(char32_t c);   // Nd
bool is_numeric(char32_t c);         // N* (Nd, Nl, No)
bool is_digit(char32_t c);           // Numeric_Type Decimal or Digit (superscripts too)
bool is_alnum(char32_t c);           // letter or numeric
bool is_upper(char32_t c);           // Lu (and Other_Uppercase)
bool is_lower(char32_t c);           // Ll (and Other_Lowercase)
bool is_mark(char32_t c);            // M* (Mn, Mc, Me)
// Letters, numbers and the underscore: the word characters of the engine's
// patterns.
bool is_word_char(char32_t c);

// The value 0..9 of a decimal digit (Nd) of any script; -1 for any other
// character.
int decimal_digit_value(char32_t c);

// text.starts_with(prefix), compared as one block of memory: the pending
// buffer's passes check that a long text still opens with what they kept
// from it on every token.
inline bool opens_with(std::u32string_view text, std::u32string_view prefix) {
  return prefix.size() <= text.size() &&
         (prefix.empty() || std::memcmp(text.data(), prefix.data(), prefix.size() * sizeof(char32_t)) == 0);
}

}  // namespace base::unicode
