#pragma once
// Small writers shared by the records' to-JSON forms, for .cpp files only.
#include <cstdint>
#include <optional>
#include <type_traits>

#include "app/store/records/collections.h"
#include "app/store/records/text.h"
#include "base/json.h"

namespace app {

inline base::Json jsonText(const Text& text) { return base::Json(toUtf8(text)); }

template <class T>
base::Json jsonOrNull(const std::optional<T>& value) {
  if (!value) return base::Json(nullptr);
  if constexpr (std::is_same_v<T, Text>) {
    return jsonText(*value);
  } else {
    return base::Json(*value);
  }
}

inline base::Json jsonTexts(const List<Text>& items) {
  base::Json out = base::Json::array();
  for (const Text& item : items) out.push_back(toUtf8(item));
  return out;
}

inline base::Json jsonIntegers(const List<std::int64_t>& items) {
  base::Json out = base::Json::array();
  for (std::int64_t item : items) out.push_back(item);
  return out;
}

inline base::Json jsonIntegerMap(const Map<Text, std::int64_t>& entries) {
  base::Json out = base::Json::object();
  for (const auto& [key, value] : entries) out[toUtf8(key)] = value;
  return out;
}

}  // namespace app
