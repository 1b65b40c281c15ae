#pragma once
// Reading the keys of one JSON object for a decoder, for .cpp files only
// (it pulls in the JSON library). A missing key or a null value gives the
// default; a value of the wrong kind gives the default too and keeps the
// first failure, naming the message type and the key, so that a decoder
// reads on and reports the failure once at the end.
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/store/records/collections.h"
#include "app/store/records/decoded.h"
#include "app/store/records/text.h"
#include "base/json.h"

namespace app {

// An integer that fits in 64 bits signed; a real is not one.
// (The JSON library counts an unsigned number as an integer too, so the
// unsigned case comes first.)
inline std::optional<std::int64_t> exactIntegerOf(const base::Json& value) {
  if (value.is_number_unsigned()) {
    const auto u = value.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

// The integer part of any number whose integer part fits in 64 bits signed;
// nothing for other kinds and for numbers outside that range.
inline std::optional<std::int64_t> integerPartOf(const base::Json& value) {
  if (!value.is_number_float()) return exactIntegerOf(value);
  const double real = value.get<double>();
  if (!std::isfinite(real)) return std::nullopt;
  const double whole = std::trunc(real);
  if (whole < -9223372036854775808.0 || whole >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(whole);
}

// Lenient readers: a value of the wrong kind counts as missing, and a list
// or map keeps only its elements that are numbers in range (as their
// integer parts).
inline std::int64_t lenientInteger(const base::Json* value, std::int64_t fallback = 0) {
  if (!value) return fallback;
  return integerPartOf(*value).value_or(fallback);
}

// `minimum`, when given, drops the numbers below it.
inline std::vector<std::int64_t> lenientIntegers(const base::Json* value,
                                                 std::optional<std::int64_t> minimum = std::nullopt) {
  std::vector<std::int64_t> out;
  if (!value || !value->is_array()) return out;
  out.reserve(value->size());
  for (const base::Json& item : *value) {
    const std::optional<std::int64_t> number = integerPartOf(item);
    if (number && (!minimum || *number >= *minimum)) out.push_back(*number);
  }
  return out;
}

inline std::vector<std::pair<Text, std::int64_t>> lenientIntegerEntries(const base::Json* value) {
  std::vector<std::pair<Text, std::int64_t>> out;
  if (!value || !value->is_object()) return out;
  out.reserve(value->size());
  for (const auto& [key, item] : value->items()) {
    if (const std::optional<std::int64_t> number = integerPartOf(item)) out.emplace_back(toText(key), *number);
  }
  return out;
}

class JsonFields {
 public:
  JsonFields(const base::Json& object, std::string_view type) : object_(object), type_(type) {}

  // The value under `key`; null when it is missing or null.
  const base::Json* find(std::string_view key) const {
    if (!object_.is_object()) return nullptr;
    const auto it = object_.find(key);
    if (it == object_.end() || it->is_null()) return nullptr;
    return &*it;
  }

  Text text(std::string_view key, TextView fallback = {}) {
    return optionalText(key).value_or(Text(fallback));
  }
  std::optional<Text> optionalText(std::string_view key) {
    const base::Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) return fail(key, "is not a text"), std::nullopt;
    return toText(v->get_ref<const std::string&>());
  }
  // The UTF-8 text as it stands, for enumeration wire texts.
  std::optional<std::string> rawText(std::string_view key) {
    const base::Json* v = find(key);
    if (!v) return std::nullopt;
    if (!v->is_string()) return fail(key, "is not a text"), std::nullopt;
    return v->get<std::string>();
  }
  bool boolean(std::string_view key, bool fallback = false) {
    const base::Json* v = find(key);
    if (!v) return fallback;
    if (!v->is_boolean()) return fail(key, "is not a boolean"), fallback;
    return v->get<bool>();
  }
  // A key that must hold an integer.
  std::int64_t integer(std::string_view key, std::int64_t fallback = 0) {
    return optionalInteger(key).value_or(fallback);
  }
  std::optional<std::int64_t> optionalInteger(std::string_view key) {
    const base::Json* v = find(key);
    if (!v) return std::nullopt;
    const std::optional<std::int64_t> value = exactIntegerOf(*v);
    if (!value) fail(key, "is not an integer");
    return value;
  }
  // A key that accepts any number and keeps its integer part.
  std::int64_t integerPart(std::string_view key, std::int64_t fallback = 0) {
    return optionalIntegerPart(key).value_or(fallback);
  }
  std::optional<std::int64_t> optionalIntegerPart(std::string_view key) {
    const base::Json* v = find(key);
    if (!v) return std::nullopt;
    const std::optional<std::int64_t> value = integerPartOf(*v);
    if (!value) fail(key, "is not a number in the integer range");
    return value;
  }
  double number(std::string_view key, double fallback = 0.0) {
    const base::Json* v = find(key);
    if (!v) return fallback;
    if (!v->is_number()) return fail(key, "is not a number"), fallback;
    return v->get<double>();
  }
  // An object or a list, or null when missing; a value of another kind
  // fails.
  const base::Json* object(std::string_view key) {
    const base::Json* v = find(key);
    if (v && !v->is_object()) return fail(key, "is not an object"), nullptr;
    return v;
  }
  const base::Json* list(std::string_view key) {
    const base::Json* v = find(key);
    if (v && !v->is_array()) return fail(key, "is not a list"), nullptr;
    return v;
  }

  void fail(std::string_view key, std::string_view problem) {
    if (!failure_) failure_ = DecodeFailure{std::string(type_), std::string(key), std::string(problem)};
  }
  bool failed() const { return failure_.has_value(); }
  const DecodeFailure& failure() const { return *failure_; }
  std::string_view type() const { return type_; }

 private:
  const base::Json& object_;
  std::string_view type_;
  std::optional<DecodeFailure> failure_;
};

}  // namespace app
