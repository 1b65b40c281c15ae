#pragma once
// Lenient field readers shared by the engine records' from_json functions.
// For .cpp files only: it pulls in the JSON library.
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "base/json.h"
#include "base/utf.h"

namespace corvane::record_json {

// Truth of a value the way loosely typed producers mean it: null, false, 0,
// the empty text and empty lists or maps are false.
inline bool truthy(const base::Json& value) {
  switch (value.type()) {
    case base::Json::value_t::null:
    case base::Json::value_t::discarded:
      return false;
    case base::Json::value_t::boolean:
      return value.get<bool>();
    case base::Json::value_t::number_integer:
      return value.get<std::int64_t>() != 0;
    case base::Json::value_t::number_unsigned:
      return value.get<std::uint64_t>() != 0;
    case base::Json::value_t::number_float:
      return value.get<double>() != 0.0;
    case base::Json::value_t::string:
      return !value.get_ref<const std::string&>().empty();
    case base::Json::value_t::array:
    case base::Json::value_t::object:
    case base::Json::value_t::binary:
      return !value.empty();
  }
  return false;
}

// The member `key` of an object, or nullptr when `json` is not an object or
// lacks the key.
inline const base::Json* member(const base::Json& json, std::string_view key) {
  if (!json.is_object()) return nullptr;
  auto it = json.find(key);
  return it == json.end() ? nullptr : &*it;
}

// An integer value that fits in 64 bits signed; reals and booleans are not.
inline std::optional<std::int64_t> as_int(const base::Json& value) {
  if (value.is_number_unsigned()) {
    auto v = value.get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      return std::nullopt;
    }
    return static_cast<std::int64_t>(v);
  }
  if (value.is_number_integer()) return value.get<std::int64_t>();
  return std::nullopt;
}

inline void read(const base::Json& json, std::string_view key, std::string& out) {
  if (auto* v = member(json, key); v && v->is_string()) out = v->get<std::string>();
}
inline void read(const base::Json& json, std::string_view key, std::u32string& out) {
  if (auto* v = member(json, key); v && v->is_string()) {
    out = base::utf8_to_u32(v->get_ref<const std::string&>());
  }
}
inline void read(const base::Json& json, std::string_view key, std::int64_t& out) {
  if (auto* v = member(json, key)) {
    if (auto i = as_int(*v)) out = *i;
  }
}
inline void read(const base::Json& json, std::string_view key, bool& out) {
  if (auto* v = member(json, key); v && v->is_boolean()) out = v->get<bool>();
}
// Present integer -> value; present but not an integer (null included) ->
// absent; missing -> unchanged.
inline void read(const base::Json& json, std::string_view key,
                 std::optional<std::int64_t>& out) {
  if (auto* v = member(json, key)) out = as_int(*v);
}
inline void read(const base::Json& json, std::string_view key,
                 std::set<std::int64_t>& out) {
  auto* v = member(json, key);
  if (!v || !v->is_array()) return;
  out.clear();
  for (const auto& item : *v) {
    if (auto i = as_int(item)) out.insert(*i);
  }
}

}  // namespace corvane::record_json
