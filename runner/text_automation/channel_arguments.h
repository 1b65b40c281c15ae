#pragma once
// How the automation methods read their arguments and name their argument
// errors: one set of readers for every method. A reader that finds a key of
// the wrong kind answers "INVALID_ARGS" in the same form as a missing one.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "uiruntime/channel/channel_args.h"
#include "uiruntime/channel/channel_value.h"
#include "uiruntime/channel/method_result.h"

namespace runner::text_automation {

// A value read, or the error answer.
template <class T>
using ArgumentOr = std::variant<T, uiruntime::MethodResult>;

template <class T>
const uiruntime::MethodResult* ArgumentError(const ArgumentOr<T>& read) {
  return std::get_if<uiruntime::MethodResult>(&read);
}

uiruntime::MethodResult InvalidArgs(std::string message);

// "Expected map argument" when there is no map.
ArgumentOr<const uiruntime::ChannelMap*> RequireMap(const uiruntime::ChannelValue& argument);

enum class TextRule { String, NonEmptyString };
// The required `text` of a map: "Missing 'text' argument", then "'text' must
// be a string" (or "... a non-empty string").
ArgumentOr<std::string> RequireText(const uiruntime::ChannelMap* map, TextRule rule);

// A required 32-bit integer: `missing` when absent, "'key' must be a 32-bit
// integer" for another kind.
ArgumentOr<std::int32_t> RequireInt32(const uiruntime::ChannelMap* map, std::string_view key,
                                      std::string_view missing);
// A required bool: `missing` when absent, "'key' must be a bool" for another
// kind.
ArgumentOr<bool> RequireBool(const uiruntime::ChannelMap* map, std::string_view key, std::string_view missing);

// Window sizes and offsets: a 32-bit integer, or the low 32 bits of a 64-bit
// one; anything else the default.
std::int32_t ReadWindowInt(const uiruntime::ChannelMap* map, std::string_view key, std::int32_t fallback);
// A 32-bit integer only; anything else (a 64-bit one too) the default.
std::int32_t ReadInt32Only(const uiruntime::ChannelMap* map, std::string_view key, std::int32_t fallback);
// A present 32-bit integer, else nullopt.
std::optional<std::int32_t> ReadOptionalInt32(const uiruntime::ChannelMap* map, std::string_view key);
// An optional flag: true only for a present bool true.
bool ReadFlag(const uiruntime::ChannelMap* map, std::string_view key);
// `forward`: false only for a present bool false.
bool ReadForwardFlag(const uiruntime::ChannelMap* map);
// An optional string: empty when absent or of another kind.
std::string ReadOptionalString(const uiruntime::ChannelMap* map, std::string_view key);
// A string when present and a string, else nullopt (`expectedText`).
std::optional<std::string> ReadPresentString(const uiruntime::ChannelMap* map, std::string_view key);
// A byte list, empty when absent or of another kind.
std::vector<std::uint8_t> ReadByteList(const uiruntime::ChannelMap* map, std::string_view key);
// The argument itself as a list of strings (lower-cased ASCII), empty for
// anything that is not a list.
std::vector<std::string> ReadStringListArgument(const uiruntime::ChannelValue& argument);

}  // namespace runner::text_automation
