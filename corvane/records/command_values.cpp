/*
 * Reads loosely typed JSON values as integers, reals or log text. Both integer readers share
 * integer_of and differ in policy: try_coerce_int clamps what exceeds 64 bits and accepts
 * booleans, while read_int refuses both. Numeric texts are stripped and must then be consumed
 * whole. Text output comes from one recursive renderer whose flag decides whether a top-level
 * string is quoted.
 */
#include "corvane/records/command_values.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string_view>

#include "base/json.h"
#include "base/text_forms.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/records/record_json.h"

namespace corvane::command_values {

namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::string stripped(const std::string& utf8) {
  const std::u32string text = base::utf8_to_u32(utf8);
  return base::u32_to_utf8(base::unicode::strip(text));
}

// Expects no NaN: it would fail both comparisons and reach an undefined cast. integer_of turns
// non-finite values away first. The lower test is strict because -2^63 itself fits.
std::int64_t saturated(double value) {
  // 2^63 is exactly representable; anything at or beyond it saturates.
  if (value >= 9223372036854775808.0) return kMax;
  if (value < -9223372036854775808.0) return kMin;
  return static_cast<std::int64_t>(value);
}

// An optionally signed run of decimal digits with blanks around it; beyond
// 64 bits it saturates, or without `saturate` it is absent.
std::optional<std::int64_t> decimal_integer(const std::string& utf8, bool saturate) {
  const std::string text = stripped(utf8);
  std::string_view digits = text;
  bool negative = false;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
    negative = digits.front() == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty()) return std::nullopt;
  std::int64_t result = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const int d = c - '0';
    // Tests before multiplying, since signed overflow is undefined. For a last digit of 8 the
    // positive limit is (kMax - 8) / 10 = 922337203685477579, so 9223372036854775808 overflows;
    // with a minus sign the limit is -922337203685477580 and the same digits give exactly kMin.
    const bool overflows = negative ? result < (kMin + d) / 10 : result > (kMax - d) / 10;
    if (overflows) {
      if (!saturate) return std::nullopt;
      // The loop goes on after clamping: further digits keep the result at the limit, but a stray
      // character still makes the whole text absent.
      result = negative ? kMin : kMax;
    } else {
      // Negative numbers are built downward, because kMin has no positive counterpart to negate.
      result = negative ? result * 10 - d : result * 10 + d;
    }
  }
  return result;
}

// `quote_text` affects only a string at this level; items inside lists and maps are rendered with
// it on, so ["a"] shows its quotes even through text_form.
std::string render(const base::Json& value, bool quote_text) {
  switch (value.type()) {
    case base::Json::value_t::string:
      return quote_text ? base::repr_text(std::string_view(value.get_ref<const std::string&>()))
                        : value.get<std::string>();
    case base::Json::value_t::boolean:
      return std::string(base::bool_text(value.get<bool>()));
    case base::Json::value_t::null:
    case base::Json::value_t::discarded:
      return std::string(base::kNoneText);
    case base::Json::value_t::number_integer:
      return std::to_string(value.get<std::int64_t>());
    case base::Json::value_t::number_unsigned:
      return std::to_string(value.get<std::uint64_t>());
    case base::Json::value_t::number_float:
      return base::real_text(value.get<double>());
    case base::Json::value_t::array: {
      std::string out = "[";
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ", ";
        first = false;
        out += render(item, true);
      }
      return out + "]";
    }
    case base::Json::value_t::object: {
      std::string out = "{";
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += base::repr_text(std::string_view(key));
        out += ": ";
        out += render(item, true);
      }
      return out + "}";
    }
    case base::Json::value_t::binary:
      // A fixed text: the bytes themselves are not shown.
      return "b''";
  }
  return std::string(base::kNoneText);
}

}  // namespace

bool truthy(const base::Json& value) { return record_json::truthy(value); }

std::string text_form(const base::Json& value) { return render(value, false); }

std::string repr_form(const base::Json& value) { return render(value, true); }

std::optional<std::int64_t> whole_number(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double truncated = std::trunc(value);
  // 2^63 is exact as a double; every double below it converts.
  constexpr double kLimit = 9223372036854775808.0;
  // The upper bound is exclusive because kMax has no exact double and would round up to 2^63.
  // Truncation comes first, so 2.9 gives 2 and -0.5 gives 0.
  if (truncated < -kLimit || truncated >= kLimit) return std::nullopt;
  return static_cast<std::int64_t>(truncated);
}

namespace {

// A JSON number or a numeric text as an integer, reals truncated toward
// zero; beyond 64 bits it saturates, or without `saturate` it is absent.
std::optional<std::int64_t> integer_of(const base::Json& value, bool saturate) {
  switch (value.type()) {
    case base::Json::value_t::number_integer:
      return value.get<std::int64_t>();
    case base::Json::value_t::number_unsigned: {
      const std::uint64_t v = value.get<std::uint64_t>();
      // Compared as unsigned before the cast; a value above kMax would otherwise turn negative.
      if (v <= static_cast<std::uint64_t>(kMax)) return static_cast<std::int64_t>(v);
      return saturate ? std::optional<std::int64_t>(kMax) : std::nullopt;
    }
    case base::Json::value_t::number_float: {
      const double v = value.get<double>();
      if (!std::isfinite(v)) return std::nullopt;
      // 1e300 becomes kMax when saturating and is absent otherwise.
      return saturate ? std::optional<std::int64_t>(saturated(std::trunc(v))) : whole_number(v);
    }
    case base::Json::value_t::string:
      return decimal_integer(value.get_ref<const std::string&>(), saturate);
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::int64_t> try_coerce_int(const base::Json& value) {
  // Handled here because integer_of treats a boolean as absent, which is what read_int needs.
  if (value.is_boolean()) return value.get<bool>() ? 1 : 0;
  return integer_of(value, true);
}

std::int64_t coerce_int(const base::Json& value) { return try_coerce_int(value).value_or(0); }

std::optional<std::int64_t> read_int(const base::Json& value) { return integer_of(value, false); }

std::optional<double> read_real(const base::Json& value) {
  double result = 0.0;
  if (value.is_number()) {
    // Integers beyond 2^53 may be rounded to the nearest double.
    result = value.get<double>();
  } else if (value.is_string()) {
    const std::string text = stripped(value.get_ref<const std::string&>());
    std::string_view body = text;
    // from_chars takes no leading '+'; a second sign after it is refused.
    if (!body.empty() && body.front() == '+') {
      body.remove_prefix(1);
      if (!body.empty() && (body.front() == '+' || body.front() == '-')) return std::nullopt;
    }
    if (body.empty()) return std::nullopt;
    const char* end = body.data() + body.size();
    auto [ptr, ec] = std::from_chars(body.data(), end, result, std::chars_format::general);
    // Both tests are needed: "1e999" fails on range, while "1.5x" parses but stops before the end.
    if (ec != std::errc{} || ptr != end) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Also catches the texts "inf" and "nan", which from_chars accepts.
  if (!std::isfinite(result)) return std::nullopt;
  return result;
}

}  // namespace corvane::command_values
