#include "runner/text_automation/channel_arguments.h"

namespace runner::text_automation {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

namespace {

const ChannelValue* find(const ChannelMap* map, std::string_view key) {
  return map == nullptr ? nullptr : map->find(key);
}

// "'<key>' must be ...", built with += (g++ 12 at -O3 reports an impossible
// overflow for a literal put in front of a temporary string).
std::string wrongKind(std::string_view key, std::string_view rest) {
  std::string message = "'";
  message += key;
  message += rest;
  return message;
}

}  // namespace

MethodResult InvalidArgs(std::string message) { return MethodResult::error("INVALID_ARGS", std::move(message)); }

ArgumentOr<const ChannelMap*> RequireMap(const ChannelValue& argument) {
  const ChannelMap* map = uiruntime::ArgumentMap(argument);
  if (map == nullptr) return InvalidArgs("Expected map argument");
  return map;
}

ArgumentOr<std::string> RequireText(const ChannelMap* map, TextRule rule) {
  const ChannelValue* value = find(map, "text");
  if (value == nullptr) return InvalidArgs("Missing 'text' argument");
  const std::string* text = value->string();
  if (rule == TextRule::NonEmptyString) {
    if (text == nullptr || text->empty()) return InvalidArgs("'text' must be a non-empty string");
  } else if (text == nullptr) {
    return InvalidArgs("'text' must be a string");
  }
  return *text;
}

ArgumentOr<std::int32_t> RequireInt32(const ChannelMap* map, std::string_view key, std::string_view missing) {
  const ChannelValue* value = find(map, key);
  if (value == nullptr) return InvalidArgs(std::string(missing));
  if (const auto* number = value->get<std::int32_t>()) return *number;
  return InvalidArgs(wrongKind(key, "' must be a 32-bit integer"));
}

ArgumentOr<bool> RequireBool(const ChannelMap* map, std::string_view key, std::string_view missing) {
  const ChannelValue* value = find(map, key);
  if (value == nullptr) return InvalidArgs(std::string(missing));
  if (const auto* flag = value->get<bool>()) return *flag;
  return InvalidArgs(wrongKind(key, "' must be a bool"));
}

std::int32_t ReadWindowInt(const ChannelMap* map, std::string_view key, std::int32_t fallback) {
  const ChannelValue* value = find(map, key);
  if (value == nullptr) return fallback;
  if (const auto* number = value->get<std::int32_t>()) return *number;
  if (const auto* wide = value->get<std::int64_t>()) {
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(*wide) & 0xFFFFFFFFu));
  }
  return fallback;
}

std::int32_t ReadInt32Only(const ChannelMap* map, std::string_view key, std::int32_t fallback) {
  return ReadOptionalInt32(map, key).value_or(fallback);
}

std::optional<std::int32_t> ReadOptionalInt32(const ChannelMap* map, std::string_view key) {
  const ChannelValue* value = find(map, key);
  if (value == nullptr) return std::nullopt;
  if (const auto* number = value->get<std::int32_t>()) return *number;
  return std::nullopt;
}

bool ReadFlag(const ChannelMap* map, std::string_view key) { return uiruntime::ReadMapBool(map, key); }

bool ReadForwardFlag(const ChannelMap* map) {
  const ChannelValue* value = find(map, "forward");
  if (value == nullptr) return true;
  const auto* flag = value->get<bool>();
  return flag == nullptr || *flag;
}

std::string ReadOptionalString(const ChannelMap* map, std::string_view key) {
  return ReadPresentString(map, key).value_or(std::string());
}

std::optional<std::string> ReadPresentString(const ChannelMap* map, std::string_view key) {
  const ChannelValue* value = find(map, key);
  if (value == nullptr) return std::nullopt;
  if (const std::string* text = value->string()) return *text;
  return std::nullopt;
}

std::vector<std::uint8_t> ReadByteList(const ChannelMap* map, std::string_view key) {
  const ChannelValue* value = find(map, key);
  if (value == nullptr) return {};
  if (const auto* bytes = value->get<std::vector<std::uint8_t>>()) return *bytes;
  return {};
}

std::vector<std::string> ReadStringListArgument(const ChannelValue& argument) {
  return uiruntime::ToStringList(argument);
}

}  // namespace runner::text_automation
