#include "uiruntime/channel/channel_args.h"

#include <cmath>
#include <limits>

#include "base/ascii.h"

namespace uiruntime {

const ChannelMap* ArgumentMap(const ChannelValue& argument) { return argument.map(); }

namespace {

const ChannelValue* lookup(const ChannelMap* map, std::string_view key) {
  return map == nullptr ? nullptr : map->find(key);
}

}  // namespace

bool ReadMapBool(const ChannelMap* map, std::string_view key) {
  const ChannelValue* value = lookup(map, key);
  const bool* flag = value == nullptr ? nullptr : value->get<bool>();
  return flag != nullptr && *flag;
}

void ReadOptionalMapBool(const ChannelMap* map, std::string_view key, bool& value, bool& present) {
  const ChannelValue* found = lookup(map, key);
  const bool* flag = found == nullptr ? nullptr : found->get<bool>();
  if (flag == nullptr) return;
  value = *flag;
  present = true;
}

std::int32_t TruncateToInt32(double value) {
  // The range test is written so that NaN fails it too.
  constexpr double kLow = static_cast<double>(std::numeric_limits<std::int32_t>::min()) - 1.0;
  constexpr double kHigh = static_cast<double>(std::numeric_limits<std::int32_t>::max()) + 1.0;
  if (!(value > kLow && value < kHigh)) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(value);
}

std::int32_t ReadMapInt(const ChannelMap* map, std::string_view key, std::int32_t fallback) {
  const ChannelValue* value = lookup(map, key);
  if (value == nullptr) return fallback;
  if (const double* number = value->get<double>()) return TruncateToInt32(*number);
  if (const std::int32_t* number = value->get<std::int32_t>()) return *number;
  return fallback;
}

double ReadMapDouble(const ChannelMap* map, std::string_view key, double fallback) {
  const ChannelValue* value = lookup(map, key);
  if (value == nullptr) return fallback;
  if (const double* number = value->get<double>()) return *number;
  if (const std::int32_t* number = value->get<std::int32_t>()) return static_cast<double>(*number);
  return fallback;
}

std::string ReadMapString(const ChannelMap* map, std::string_view key) {
  const ChannelValue* value = lookup(map, key);
  const std::string* text = value == nullptr ? nullptr : value->string();
  return text == nullptr ? std::string() : *text;
}

bool HasMapKey(const ChannelMap* map, std::string_view key) { return lookup(map, key) != nullptr; }

std::vector<std::string> ToStringList(const ChannelValue& value) {
  std::vector<std::string> names;
  const ChannelList* list = value.list();
  if (list == nullptr) return names;
  for (const ChannelValue& element : *list) {
    const std::string* text = element.string();
    if (text == nullptr) continue;
    names.push_back(base::ascii_lower(*text));
  }
  return names;
}

}  // namespace uiruntime
