#pragma once
// UTF-8 <-> UTF-32 conversion at the edges of the program.
//
// Invalid input never throws and never crashes: every ill-formed UTF-8
// sequence (overlong forms, surrogates, values above U+10FFFF, truncated or
// stray continuation bytes) becomes one U+FFFD per maximal ill-formed
// subpart, the way the Unicode standard recommends. In the other direction a
// surrogate or out-of-range code point is written as U+FFFD.
#include <string>
#include <string_view>

namespace base {

inline constexpr char32_t kReplacementChar = U'\uFFFD';

std::u32string utf8_to_u32(std::string_view utf8);
std::string u32_to_utf8(std::u32string_view text);
std::string u32_to_utf8(char32_t c);

// True when `utf8` is well-formed UTF-8.
bool is_valid_utf8(std::string_view utf8);

// The bytes of the well-formed sequence that starts at `utf8[at]` (a byte
// from 0x80 up), or 0 when the sequence there is ill-formed or cut short.
std::size_t well_formed_sequence_length(std::string_view utf8, std::size_t at);

}  // namespace base
