#include "base/text_forms.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <system_error>

#include <unicode/uchar.h>

#include "base/utf.h"

namespace base {
namespace {

// Printable: everything except the Unicode "Other" and "Separator"
// categories, with the ASCII space let through; the rest is escaped.
bool is_printable(char32_t c) {
  if (c == U' ') return true;
  switch (u_charType(static_cast<UChar32>(c))) {
    case U_CONTROL_CHAR:          // Cc
    case U_FORMAT_CHAR:           // Cf
    case U_SURROGATE:             // Cs
    case U_PRIVATE_USE_CHAR:      // Co
    case U_UNASSIGNED:            // Cn
    case U_LINE_SEPARATOR:        // Zl
    case U_PARAGRAPH_SEPARATOR:   // Zp
    case U_SPACE_SEPARATOR:       // Zs
      return false;
    default:
      return true;
  }
}

void append_hex(std::string& out, char32_t c, int width) {
  static constexpr char kDigits[] = "0123456789abcdef";
  for (int shift = (width - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(c >> shift) & 0xF];
}

}  // namespace

std::string_view bool_text(bool value) { return value ? "True" : "False"; }

std::string repr_text(std::string_view utf8) {
  const std::u32string text = utf8_to_u32(utf8);
  const bool has_single = text.find(U'\'') != std::u32string::npos;
  const bool has_double = text.find(U'"') != std::u32string::npos;
  const char quote = (has_single && !has_double) ? '"' : '\'';

  std::string out;
  out.reserve(utf8.size() + 2);
  out += quote;
  for (const char32_t c : text) {
    if (c == static_cast<char32_t>(quote) || c == U'\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == U'\n') {
      out += "\\n";
    } else if (c == U'\r') {
      out += "\\r";
    } else if (c == U'\t') {
      out += "\\t";
    } else if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) {
        out += "\\x";
        append_hex(out, c, 2);
      } else {
        out += static_cast<char>(c);
      }
    } else if (is_printable(c)) {
      out += u32_to_utf8(c);
    } else if (c < 0x100) {
      out += "\\x";
      append_hex(out, c, 2);
    } else if (c < 0x10000) {
      out += "\\u";
      append_hex(out, c, 4);
    } else {
      out += "\\U";
      append_hex(out, c, 8);
    }
  }
  out += quote;
  return out;
}

std::string repr_text(const std::optional<std::string>& utf8) {
  return utf8 ? repr_text(std::string_view(*utf8)) : std::string(kNoneText);
}

std::string log_clip(std::string_view utf8, std::size_t max_chars) {
  // A code point starts at every byte that is not a continuation byte.
  const auto starts_char = [](char byte) { return (static_cast<unsigned char>(byte) & 0xC0) != 0x80; };
  std::size_t chars = 0;
  std::size_t cut = utf8.size();
  for (std::size_t i = 0; i < utf8.size(); ++i) {
    if (!starts_char(utf8[i])) continue;
    if (chars == max_chars) cut = i;
    ++chars;
  }
  if (chars <= max_chars) return std::string(utf8);
  return std::string(utf8.substr(0, cut)) + "\u2026 (" + std::to_string(chars) + " chars)";
}

std::string text_shape(std::u32string_view text) {
  std::string shape = "\u2039";
  shape += std::to_string(text.size());
  shape += text.size() == 1 ? " char\u203a" : " chars\u203a";
  return shape;
}

std::string text_shape(std::string_view utf8) { return text_shape(utf8_to_u32(utf8)); }

std::string real_text(double value) {
  if (std::isnan(value)) return "nan";
  if (std::isinf(value)) return value < 0 ? "-inf" : "inf";

  // The shortest digits that read back as the same double, in scientific
  // form: "-d.ddde+XX".
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));

  std::string out;
  std::size_t pos = 0;
  if (sci[0] == '-') {
    out += '-';
    pos = 1;
  }
  const std::size_t e_pos = sci.find('e');
  std::string digits;
  for (std::size_t i = pos; i < e_pos; ++i) {
    if (sci[i] != '.') digits += sci[i];
  }
  int exponent = 0;
  std::from_chars(sci.data() + e_pos + 1 + (sci[e_pos + 1] == '+' ? 1 : 0), sci.data() + sci.size(), exponent);

  if (exponent < -4 || exponent >= 16) {
    out += digits[0];
    if (digits.size() > 1) {
      out += '.';
      out.append(digits, 1);
    }
    out += 'e';
    out += exponent < 0 ? '-' : '+';
    const int magnitude = exponent < 0 ? -exponent : exponent;
    if (magnitude < 10) out += '0';
    out += std::to_string(magnitude);
    return out;
  }

  if (exponent < 0) {
    out += "0.";
    out.append(static_cast<std::size_t>(-exponent - 1), '0');
    out += digits;
    return out;
  }
  const auto int_len = static_cast<std::size_t>(exponent) + 1;
  if (digits.size() <= int_len) {
    out += digits;
    out.append(int_len - digits.size(), '0');
    out += ".0";
  } else {
    out.append(digits, 0, int_len);
    out += '.';
    out.append(digits, int_len);
  }
  return out;
}

namespace {

// `value` (not whole, so below 2^52 in magnitude) to the nearest whole
// number, halves to the even one.
double round_fraction_half_even(double value) {
  const double below = std::floor(value);
  const double fraction = value - below;
  if (fraction < 0.5) return below;
  if (fraction > 0.5) return below + 1.0;
  return std::fmod(below, 2.0) == 0.0 ? below : below + 1.0;
}

// The product path of round_half_even, for 1 to 22 decimals (10^ndigits
// is then a double exactly) while |value| x 10^ndigits stays below 2^52
// and far above the subnormals: the product y and its exact error e
// (fma) hold value x 10^ndigits exactly, the nearest whole number to it is
// decided from y's fraction and the sign of e, and dividing by 10^ndigits
// rounds once, as reading the kept digits back does. None outside that
// range.
std::optional<double> round_by_product(double value, int ndigits) {
  static constexpr std::array<double, 23> kPowers = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
  if (ndigits < 1 || ndigits >= static_cast<int>(kPowers.size())) return std::nullopt;
  const double magnitude = std::fabs(value);
  const double power = kPowers[static_cast<std::size_t>(ndigits)];
  const double y = magnitude * power;
  if (!(y < 4503599627370496.0) || y < 1e-250) return std::nullopt;
  const double e = std::fma(magnitude, power, -y);
  const double below = std::floor(y);
  // Exact; a whole multiple of y's spacing, which is larger than |e|
  // unless it is zero, so the product's side of the half is its sign, and
  // e's sign when y's fraction is the half itself.
  const double past_half = (y - below) - 0.5;
  bool up = past_half > 0.0;
  if (past_half == 0.0) up = e > 0.0 || (e == 0.0 && std::fmod(below, 2.0) != 0.0);
  const double whole = up ? below + 1.0 : below;
  return std::copysign(whole / power, value);
}

// What needs no digits at all: a value that is not finite, a zero, and
// decimals beyond which every double is already (or rounds to) itself or
// zero.
std::optional<double> rounding_without_digits(double value, int ndigits) {
  constexpr int kMaxDigits = 323;
  constexpr int kMinDigits = -308;
  if (!std::isfinite(value) || value == 0.0 || ndigits > kMaxDigits) return value;
  if (ndigits < kMinDigits) return std::copysign(0.0, value);
  return std::nullopt;
}

}  // namespace

double round_half_even(double value, int ndigits) {
  if (const std::optional<double> same = rounding_without_digits(value, ndigits)) return *same;
  // A whole number keeps every digit at or after the point; to a whole
  // number the halves are decided from the fraction, which subtracting the
  // floor gives exactly. Both answer what reading the exact digits answers
  // (round_half_even_by_digits), without printing 1,074 digits (the
  // per-frame callers round to whole milliseconds), and so does the
  // product for a few decimals (the level readings' four).
  if (ndigits >= 0 && value == std::trunc(value)) return value;
  if (ndigits == 0) return std::copysign(round_fraction_half_even(value), value);

  if (const std::optional<double> rounded = round_by_product(value, ndigits)) return *rounded;
  return round_half_even_by_digits(value, ndigits);
}

double round_half_even_by_digits(double value, int ndigits) {
  if (const std::optional<double> same = rounding_without_digits(value, ndigits)) return *same;
  // glibc prints the exact decimal expansion of the binary value; 1074
  // fraction digits hold every double exactly. Rounding is then done on
  // those decimal digits, half to even.
  static constexpr int kExactFraction = 1074;
  static thread_local std::string buf(400 + kExactFraction, '\0');
  const int n = std::snprintf(buf.data(), buf.size(), "%.*f", kExactFraction, std::fabs(value));
  const std::string_view exact(buf.data(), static_cast<std::size_t>(n));
  const std::size_t point = exact.find('.');
  std::string digits;
  digits.reserve(exact.size());
  digits.append(exact.substr(0, point));
  digits.append(exact.substr(point + 1));
  const long int_len = static_cast<long>(point);

  // Keep the first `keep` digits of the integer+fraction digit string.
  const long keep = int_len + ndigits;
  if (keep >= static_cast<long>(digits.size())) return value;
  if (keep < 0) return std::copysign(0.0, value);

  const auto k = static_cast<std::size_t>(keep);
  bool up = false;
  if (digits[k] > '5') {
    up = true;
  } else if (digits[k] == '5') {
    const bool beyond = digits.find_first_not_of('0', k + 1) != std::string::npos;
    const bool last_odd = k > 0 && ((digits[k - 1] - '0') % 2 == 1);
    up = beyond || last_odd;
  }
  std::string kept = digits.substr(0, k);
  if (up) {
    std::size_t i = kept.size();
    while (i > 0 && kept[i - 1] == '9') {
      kept[i - 1] = '0';
      --i;
    }
    if (i == 0) {
      kept.insert(kept.begin(), '1');
    } else {
      ++kept[i - 1];
    }
  }
  if (kept.empty()) return std::copysign(0.0, value);
  kept += 'e';
  kept += std::to_string(int_len - keep);
  const double rounded = std::strtod(kept.c_str(), nullptr);
  return std::copysign(rounded, value);
}

}  // namespace base
