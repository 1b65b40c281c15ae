#include "app/injection/transcript/ecma_text.h"

namespace app {

Text patternOf(std::initializer_list<std::u32string_view> pieces) {
  Text pattern;
  for (const std::u32string_view piece : pieces) pattern += piece;
  return pattern;
}

bool isEcmaSpace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) ||
         c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

bool isTrimSpace(char32_t c) { return c == 0x85 || isEcmaSpace(c); }

TextView trimLeadingSpace(TextView text) {
  std::size_t start = 0;
  while (start < text.size() && isTrimSpace(text[start])) ++start;
  return text.substr(start);
}

TextView trimTrailingSpace(TextView text) {
  std::size_t end = text.size();
  while (end > 0 && isTrimSpace(text[end - 1])) --end;
  return text.substr(0, end);
}

TextView trimSpace(TextView text) { return trimLeadingSpace(trimTrailingSpace(text)); }

TextView withoutTrailingInvisibles(TextView text) {
  std::size_t end = text.size();
  while (end > 0) {
    const char32_t c = text[end - 1];
    if (c != 0x200B && c != 0x200C && c != 0x200D && c != 0x2060 && c != 0xFEFF) break;
    --end;
  }
  return text.substr(0, end);
}

}  // namespace app
