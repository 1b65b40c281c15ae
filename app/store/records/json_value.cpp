#include "app/store/records/json_value.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "app/store/records/hash_mix.h"
#include "base/json.h"
#include "base/text_forms.h"

namespace app {

namespace {

const base::Json& nullJson() {
  static const base::Json kNull;
  return kNull;
}

const base::Json& emptyObject() {
  static const base::Json kEmpty = base::Json::object();
  return kEmpty;
}

// A real that holds a whole number within the signed 64-bit range, as that
// integer.
std::optional<std::int64_t> wholeReal(double value) {
  if (!std::isfinite(value) || std::trunc(value) != value) return std::nullopt;
  if (value < -9223372036854775808.0 || value >= 9223372036854775808.0) return std::nullopt;
  return static_cast<std::int64_t>(value);
}

// Past the signed range an unsigned integer compares as a real.
bool numbersEqual(const base::Json& a, const base::Json& b) {
  const auto asSigned = [](const base::Json& v) -> std::optional<std::int64_t> {
    // The JSON library counts an unsigned number as an integer too.
    if (v.is_number_unsigned()) {
      const auto u = v.get<std::uint64_t>();
      if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        return static_cast<std::int64_t>(u);
      }
      return std::nullopt;
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return wholeReal(v.get<double>());
  };
  if (a.is_number_float() && b.is_number_float()) {
    const double x = a.get<double>();
    const double y = b.get<double>();
    return std::bit_cast<std::uint64_t>(x) == std::bit_cast<std::uint64_t>(y) || x == y;
  }
  const std::optional<std::int64_t> x = asSigned(a);
  const std::optional<std::int64_t> y = asSigned(b);
  if (x && y) return *x == *y;
  if (x || y) return false;
  return a.get<double>() == b.get<double>();
}

std::size_t numberHash(const base::Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::hash<std::int64_t>{}(static_cast<std::int64_t>(u));
    }
    return std::hash<double>{}(static_cast<double>(u));
  }
  if (v.is_number_integer()) return std::hash<std::int64_t>{}(v.get<std::int64_t>());
  const double d = v.get<double>();
  if (const std::optional<std::int64_t> whole = wholeReal(d)) return std::hash<std::int64_t>{}(*whole);
  if (d >= 9223372036854775808.0 && d < 18446744073709551616.0) return std::hash<double>{}(d);
  return std::hash<std::uint64_t>{}(std::bit_cast<std::uint64_t>(d));
}

}  // namespace

bool jsonDeepEqual(const base::Json& a, const base::Json& b) {
  if (a.is_number() && b.is_number()) return numbersEqual(a, b);
  if (a.type() != b.type()) return false;
  if (a.is_object()) {
    if (a.size() != b.size()) return false;
    for (const auto& [key, value] : a.items()) {
      const auto other = b.find(key);
      if (other == b.end() || !jsonDeepEqual(value, *other)) return false;
    }
    return true;
  }
  if (a.is_array()) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
      if (!jsonDeepEqual(a[i], b[i])) return false;
    }
    return true;
  }
  return a == b;
}

std::size_t jsonDeepHash(const base::Json& value) {
  switch (value.type()) {
    case base::Json::value_t::object: {
      std::size_t sum = 0;
      for (const auto& [key, item] : value.items()) {
        sum += hashMix(std::hash<std::string>{}(key), jsonDeepHash(item));
      }
      return hashMix(0x6f626a656374ULL, hashMix(sum, value.size()));
    }
    case base::Json::value_t::array: {
      std::size_t seed = 0x6172726179ULL;
      for (const auto& item : value) seed = hashMix(seed, jsonDeepHash(item));
      return seed;
    }
    case base::Json::value_t::string:
      return std::hash<std::string>{}(value.get_ref<const std::string&>());
    case base::Json::value_t::boolean:
      return value.get<bool>() ? 0x74727565ULL : 0x66616c7365ULL;
    case base::Json::value_t::number_integer:
    case base::Json::value_t::number_unsigned:
    case base::Json::value_t::number_float:
      return numberHash(value);
    default:
      return 0x6e756c6cULL;
  }
}

void appendJson(std::string& out, const base::Json& value) {
  switch (value.type()) {
    case base::Json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, item] : value.items()) {
        if (!first) out += ", ";
        first = false;
        out += key;
        out += ": ";
        appendJson(out, item);
      }
      out += '}';
      return;
    }
    case base::Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ", ";
        first = false;
        appendJson(out, item);
      }
      out += ']';
      return;
    }
    case base::Json::value_t::string:
      out += value.get_ref<const std::string&>();
      return;
    case base::Json::value_t::boolean:
      out += value.get<bool>() ? "true" : "false";
      return;
    case base::Json::value_t::number_integer:
      out += std::to_string(value.get<std::int64_t>());
      return;
    case base::Json::value_t::number_unsigned:
      out += std::to_string(value.get<std::uint64_t>());
      return;
    case base::Json::value_t::number_float:
      out += base::real_text(value.get<double>());
      return;
    default:
      out += "null";
      return;
  }
}

JsonValue::JsonValue(base::Json&& value) : value_(std::make_shared<const base::Json>(std::move(value))) {}
JsonValue::JsonValue(const base::Json& value) : value_(std::make_shared<const base::Json>(value)) {}
const base::Json& JsonValue::get() const { return value_ ? *value_ : nullJson(); }
bool JsonValue::operator==(const JsonValue& other) const {
  return value_ == other.value_ || jsonDeepEqual(get(), other.get());
}
std::size_t JsonValue::hash() const { return jsonDeepHash(get()); }
void JsonValue::appendTo(std::string& out) const { appendJson(out, get()); }

JsonMap::JsonMap(base::Json&& object) {
  if (object.is_object() && !object.empty()) value_ = std::make_shared<const base::Json>(std::move(object));
}
JsonMap::JsonMap(const base::Json& object) {
  if (object.is_object() && !object.empty()) value_ = std::make_shared<const base::Json>(object);
}
const base::Json& JsonMap::get() const { return value_ ? *value_ : emptyObject(); }
std::size_t JsonMap::size() const { return value_ ? value_->size() : 0; }
bool JsonMap::operator==(const JsonMap& other) const {
  return value_ == other.value_ || jsonDeepEqual(get(), other.get());
}
std::size_t JsonMap::hash() const { return jsonDeepHash(get()); }
void JsonMap::appendTo(std::string& out) const { appendJson(out, get()); }

}  // namespace app
