#include "corvane/http/reply_text.h"

#include "base/json.h"
#include "base/utf.h"

namespace corvane {

base::Json read_reply_json(std::string_view body) {
  base::JsonParseError error;
  base::Json value = base::parse_outside_json(body, error);
  if (value.is_discarded()) {
    throw ReplyDecodeError(error.kind == base::JsonParseError::Kind::too_deep
                               ? "reply nests deeper than " + std::to_string(base::OUTSIDE_JSON_MAX_DEPTH)
                               : "reply is not JSON: " + error.message);
  }
  return value;
}

std::string utf8_prefix(std::string_view utf8, std::size_t max_chars) {
  // Plain ASCII needs no decoding.
  std::size_t i = 0;
  while (i < utf8.size() && i < max_chars && static_cast<unsigned char>(utf8[i]) < 0x80) ++i;
  if (i == utf8.size() || i == max_chars) return std::string(utf8.substr(0, i));
  const std::u32string text = base::utf8_to_u32(utf8);
  return base::u32_to_utf8(std::u32string_view(text).substr(0, max_chars));
}

}  // namespace corvane
