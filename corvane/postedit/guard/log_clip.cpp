#include "corvane/postedit/guard/log_clip.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/utf.h"

namespace corvane::guard {

std::string clip_for_log(std::optional<std::string_view> raw, std::int64_t limit) {
  if (!raw) return "<none>";
  std::u32string text;
  for (const char32_t c : base::utf8_to_u32(*raw)) {
    if (c == U'\r') {
      text += U"\\r";
    } else if (c == U'\n') {
      text += U"\\n";
    } else if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
      text += base::utf8_to_u32(fmt::format("\\x{:02x}", static_cast<unsigned>(c)));
    } else if (c == 0x2028 || c == 0x2029) {
      text += base::utf8_to_u32(fmt::format("\\u{:04x}", static_cast<unsigned>(c)));
    } else {
      text += c;
    }
  }
  const auto keep = static_cast<std::size_t>(std::max<std::int64_t>(limit, 0));
  if (text.size() <= keep) return base::u32_to_utf8(text);
  return base::u32_to_utf8(std::u32string_view(text).substr(0, keep)) + "...<truncated " +
         std::to_string(text.size() - keep) + " chars>";
}

}  // namespace corvane::guard
