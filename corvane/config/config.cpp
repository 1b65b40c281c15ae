/*
 * Turns environment text into typed settings. The name-only readers forward to the overload that
 * takes an Environment, passing the process's own, so the logic sits in one place. There a value
 * is fetched, stripped and parsed for its type, and numbers end in clamp_value; an unset or
 * unparsable value gives the caller's default before any clamping. The number parsers accept a
 * text only when nothing is left over, so "12px" is rejected instead of yielding 12. Apart from
 * the locale object behind c_locale_strtod, no state is kept between calls.
 */
#include "corvane/config/config.h"

#include <locale.h>

#include <cmath>
#include <cstdlib>
#include <limits>

#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "platform/env/environment.h"

namespace corvane {
namespace {

// One whitespace character of `utf8` starting at (leading) or ending at
// (trailing) the edge: its byte length, or 0.
std::size_t whitespace_at_edge(std::string_view utf8, bool leading) {
  // The length grows until the bytes form valid UTF-8, which finds one whole character from either
  // side. At the end of the text, a three-byte character is tried as one and two continuation
  // bytes, both invalid, and matches at three. Bytes that are invalid at each length give 0, so
  // trimming stops at them.
  for (std::size_t len = 1; len <= 4 && len <= utf8.size(); ++len) {
    std::string_view edge = leading ? utf8.substr(0, len) : utf8.substr(utf8.size() - len);
    if (!base::is_valid_utf8(edge)) continue;
    std::u32string cp = base::utf8_to_u32(edge);
    return cp.size() == 1 && base::unicode::is_whitespace(cp[0]) ? len : 0;
  }
  return 0;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// digit (["_"] digit)* starting at `pos`; appends the digits to `out`.
// Returns false (leaving `pos`) when there is no digit at `pos`.
bool scan_digitpart(std::string_view s, std::size_t& pos, std::string& out) {
  // On false nothing has been appended either, which lets parse_float_text try an optional part
  // without undoing anything.
  if (pos >= s.size() || !is_digit(s[pos])) return false;
  out.push_back(s[pos++]);
  while (pos < s.size()) {
    if (is_digit(s[pos])) {
      out.push_back(s[pos++]);
    } else if (s[pos] == '_' && pos + 1 < s.size() && is_digit(s[pos + 1])) {
      // An underscore is consumed only together with the digit after it: "1_000" gives "1000",
      // while "1__0" and "1_" stop at the first underscore and the callers then refuse the
      // leftover.
      out.push_back(s[pos + 1]);
      pos += 2;
    } else {
      break;
    }
  }
  return true;
}

// Only `a` is folded, so `b` must already be lower case.
bool equals_ignore_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (x != b[i]) return false;
  }
  return true;
}

std::string ascii_lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// strtod in the "C" locale, whatever locale the process has set.
double c_locale_strtod(const std::string& text) {
  // Built on first use and kept for the life of the process. Under a locale with a decimal comma,
  // plain strtod would read "1.5" as 1.
  static locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return ::strtod_l(text.c_str(), nullptr, c_locale);
}

template <class T>
T clamp_value(T value, std::optional<T> min_value, std::optional<T> max_value) {
  // The upper bound is applied last, so it wins if the bounds cross: 7 with a minimum of 10 and a
  // maximum of 5 becomes 10, then 5.
  if (min_value && !(value > *min_value)) value = *min_value;
  if (max_value && !(value < *max_value)) value = *max_value;
  return value;
}

}  // namespace

// The result is a view into the caller's bytes and is valid only as long as they are. An all-blank
// text ends up empty, where both loops stop because whitespace_at_edge returns 0.
std::string_view strip_whitespace(std::string_view utf8) {
  while (std::size_t n = whitespace_at_edge(utf8, true)) utf8.remove_prefix(n);
  while (std::size_t n = whitespace_at_edge(utf8, false)) utf8.remove_suffix(n);
  return utf8;
}

std::optional<std::int64_t> parse_int_text(std::string_view text) {
  std::string_view s = strip_whitespace(text);
  std::size_t pos = 0;
  bool negative = false;
  // At most one sign is taken; in "+-5" the second one fails the digit scan.
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  std::string digits;
  if (!scan_digitpart(s, pos, digits) || pos != s.size()) return std::nullopt;
  // Accumulate as a negative number: its range holds INT64_MIN.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t value = 0;
  bool overflow = false;
  for (char c : digits) {
    int d = c - '0';
    // The test comes before the multiplication because signed overflow is undefined. With value at
    // -922337203685477580, a next digit of 8 gives the limit -922337203685477580 and passes,
    // landing exactly on INT64_MIN; a 9 gives the limit -922337203685477579 and counts as
    // overflow.
    if (value < (kMin + d) / 10) {
      overflow = true;
      break;
    }
    value = value * 10 - d;
  }
  if (overflow) return negative ? kMin : std::numeric_limits<std::int64_t>::max();
  if (negative) return value;
  // INT64_MIN has no positive counterpart, so negating it would overflow: "9223372036854775808"
  // becomes INT64_MAX, one less.
  if (value == kMin) return std::numeric_limits<std::int64_t>::max();
  return -value;
}

std::optional<double> parse_float_text(std::string_view text) {
  std::string_view s = strip_whitespace(text);
  std::size_t pos = 0;
  bool negative = false;
  if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) negative = s[pos++] == '-';
  std::string_view rest = s.substr(pos);
  if (equals_ignore_ascii_case(rest, "inf") || equals_ignore_ascii_case(rest, "infinity")) {
    return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  }
  if (equals_ignore_ascii_case(rest, "nan")) {
    return negative ? -std::numeric_limits<double>::quiet_NaN() : std::numeric_limits<double>::quiet_NaN();
  }
  // The number is rebuilt without underscores, at which strtod would stop: "-1_0.5e3" becomes
  // "-10.5e3". Spellings that strtod knows but the grammar does not, such as hexadecimal, are
  // refused before the conversion.
  std::string clean = negative ? "-" : "";
  bool int_part = scan_digitpart(s, pos, clean);
  bool frac_part = false;
  if (pos < s.size() && s[pos] == '.') {
    clean.push_back('.');
    ++pos;
    frac_part = scan_digitpart(s, pos, clean);
  }
  // "5." and ".5" pass; a lone "." or a bare sign does not.
  if (!int_part && !frac_part) return std::nullopt;
  if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E')) {
    clean.push_back('e');
    ++pos;
    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-')) clean.push_back(s[pos++]);
    // An exponent mark must be followed by digits: "1e" and "1e+" are refused, not read as 1.
    if (!scan_digitpart(s, pos, clean)) return std::nullopt;
  }
  if (pos != s.size()) return std::nullopt;
  // strtod gives an infinity for too large a value and 0 (or a subnormal)
  // for too small a one, as wanted.
  return c_locale_strtod(clean);
}

std::string env_str(std::string_view name, std::string_view default_value) {
  return env_str(platform::env::process_environment(), name, default_value);
}

std::string env_str(const platform::env::Environment& env, std::string_view name, std::string_view default_value) {
  if (auto value = env.get(name)) return *value;
  return std::string(default_value);
}

std::optional<bool> parse_bool_text(std::string_view text) {
  // Lower-casing ASCII suffices: no other character lower-cases to one of
  // these words.
  std::string word = ascii_lower(strip_whitespace(text));
  for (std::string_view yes : {"1", "true", "yes", "y", "on"}) {
    if (word == yes) return true;
  }
  for (std::string_view no : {"0", "false", "no", "n", "off"}) {
    if (word == no) return false;
  }
  return std::nullopt;
}

bool env_bool(std::string_view name, bool default_value) {
  return env_bool(platform::env::process_environment(), name, default_value);
}

bool env_bool(const platform::env::Environment& env, std::string_view name, bool default_value) {
  auto value = env.get(name);
  if (!value) return default_value;
  // A word outside both lists, such as "2", gives the default, not false.
  return parse_bool_text(*value).value_or(default_value);
}

std::int64_t env_int(std::string_view name, std::int64_t default_value, std::optional<std::int64_t> min_value,
                     std::optional<std::int64_t> max_value) {
  return env_int(platform::env::process_environment(), name, default_value, min_value, max_value);
}

std::int64_t env_int(const platform::env::Environment& env, std::string_view name, std::int64_t default_value,
                     std::optional<std::int64_t> min_value, std::optional<std::int64_t> max_value) {
  auto value = env.get(name);
  if (!value) return default_value;
  auto parsed = parse_int_text(*value);
  if (!parsed) return default_value;
  // With a default of 0 and a minimum of 1, the text "0" gives 1, while "abc" or an unset variable
  // gives 0.
  return clamp_value(*parsed, min_value, max_value);
}

double env_float(std::string_view name, double default_value, std::optional<double> min_value,
                 std::optional<double> max_value) {
  return env_float(platform::env::process_environment(), name, default_value, min_value, max_value);
}

double env_float(const platform::env::Environment& env, std::string_view name, double default_value,
                 std::optional<double> min_value, std::optional<double> max_value) {
  auto value = env.get(name);
  if (!value) return default_value;
  auto parsed = parse_float_text(*value);
  if (!parsed) return default_value;
  return clamp_value(*parsed, min_value, max_value);
}

}  // namespace corvane
