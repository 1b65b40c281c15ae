#pragma once
// How a native handler takes its arguments. A handler reads the call's
// argument as a map only when it is one; any other argument (null included)
// is "no map", and every reader then gives its default. A wrong kind never
// fails a call: it reads as the default, and the handler decides whether
// that is an error.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "uiruntime/channel/channel_value.h"

namespace uiruntime {

// The argument as a map, or null ("no map") for any other kind.
const ChannelMap* ArgumentMap(const ChannelValue& argument);

// True only for a present boolean true.
bool ReadMapBool(const ChannelMap* map, std::string_view key);

// For a present boolean: sets `value` and sets `present` to true. Anything
// else leaves both as they were.
void ReadOptionalMapBool(const ChannelMap* map, std::string_view key, bool& value, bool& present);

// A double truncated toward zero to 32 bits; outside the 32-bit range, NaN
// and infinity give INT32_MIN (the result the processor's truncating
// conversion gives).
std::int32_t TruncateToInt32(double value);

// A 32-bit integer as it is; a double truncated toward zero, where a double
// outside the 32-bit range, NaN or infinity gives INT32_MIN (the result the
// processor's truncating conversion gives). Anything else, a 64-bit integer
// included, gives `fallback`.
std::int32_t ReadMapInt(const ChannelMap* map, std::string_view key, std::int32_t fallback);

// A double as it is; a 32-bit integer widened. Anything else, a 64-bit
// integer included, gives `fallback`.
double ReadMapDouble(const ChannelMap* map, std::string_view key, double fallback);

// A string as it is; anything else gives the empty string.
std::string ReadMapString(const ChannelMap* map, std::string_view key);

// True whenever the key exists, whatever its value.
bool HasMapKey(const ChannelMap* map, std::string_view key);

// The string elements of a list, each with its ASCII letters lower-cased;
// other elements are dropped. A value that is not a list gives an empty list.
std::vector<std::string> ToStringList(const ChannelValue& value);

}  // namespace uiruntime
