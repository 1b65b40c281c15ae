#pragma once
// How values are written in log lines, heartbeat lines and self-test output:
// booleans as True/False, an absent value as None, a quoted text in the repr
// style, reals in the shortest round-trip form.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace base {

std::string_view bool_text(bool value);  // "True" / "False"
inline constexpr std::string_view kNoneText = "None";

// A quoted text: single quotes unless the text holds a single quote and no
// double quote; backslash, the quote in use, \n, \r, \t escaped; other
// non-printable characters as \xNN, \uNNNN or \UNNNNNNNN. Input is UTF-8.
std::string repr_text(std::string_view utf8);
// Without these a std::string or a literal would be ambiguous between the
// text and the optional overload.
inline std::string repr_text(const std::string& utf8) { return repr_text(std::string_view(utf8)); }
inline std::string repr_text(const char* utf8) { return repr_text(std::string_view(utf8)); }
// repr_text of the value, or None when absent.
std::string repr_text(const std::optional<std::string>& utf8);

// Text from outside the program (a peer's message, recognised words) as a
// log line may carry it: whole up to `max_chars` code points, else its first
// `max_chars` followed by "… (N chars)" with its whole length. Invalid
// UTF-8 is cut like any other text, never split inside a sequence.
inline constexpr std::size_t kLogClipChars = 300;
std::string log_clip(std::string_view utf8, std::size_t max_chars = kLogClipChars);

// What a log line says of a dictated, recognised or typed text in place of
// its words, which are patient data and never reach a log: its length in
// characters (code points, the unit of the lines' "N chars"), as
// "‹32 chars›", "‹1 char›", "‹0 chars›". Invalid UTF-8 counts as it
// converts, one U+FFFD per ill-formed part.
std::string text_shape(std::u32string_view text);
std::string text_shape(std::string_view utf8);

// Shortest round-trip form of a real: "0.0", "1.5", "1e-05", "1e+16",
// "inf", "-inf", "nan".
std::string real_text(double value);

// Rounds half to even on the exact binary value, to `ndigits` decimals
// (2.675 -> 2.67 because the stored binary value is below 2.675); a negative
// `ndigits` rounds to tens, hundreds, ... Non-finite values come back as they
// are, the sign of a zero result is kept, and a result beyond the double range
// comes back infinite.
double round_half_even(double value, int ndigits = 0);
// The same rounding read off the value's exact decimal digits, the way
// round_half_even takes where its product of the value and 10^ndigits
// would not be exact; the reference that way is checked against.
double round_half_even_by_digits(double value, int ndigits);

}  // namespace base
