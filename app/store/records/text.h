#pragma once
// The module's one text type. Text that a record holds is UTF-32: a
// character position, a length and a "120 chars" count are code points,
// the unit of the engine's command positions and of accessibility offsets.
// JSON, log lines and file paths are UTF-8 and convert at the edge.
#include <string>
#include <string_view>

#include "base/utf.h"

namespace app {

using Text = std::u32string;
using TextView = std::u32string_view;

inline Text toText(std::string_view utf8) { return base::utf8_to_u32(utf8); }
inline std::string toUtf8(TextView text) { return base::u32_to_utf8(text); }

// The text in double quotes, for log lines and messages. Built by appends:
// g++ 12 sees an impossible size in `"\"" + std::string(...)` at -O3.
inline std::string inQuotes(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size() + 2);
  out += '"';
  out += utf8;
  out += '"';
  return out;
}
inline std::string inQuotes(TextView text) { return inQuotes(std::string_view(toUtf8(text))); }

}  // namespace app
