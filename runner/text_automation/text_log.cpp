#include "runner/text_automation/text_log.h"

#include <cstdio>

#include "base/utf.h"

namespace runner::text_automation {

namespace {

const char* characterKind(char32_t c) {
  if (c == U'\n' || c == U'\r') return "newline";
  if (c == U' ' || c == U'\t' || c == 0xA0 || c == 0x200B) return "space";
  if (c >= U'0' && c <= U'9') return "digit";
  if (c < 0x80) {
    if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z')) return "letter";
    if (c < 0x20 || c == 0x7F) return "control";
    return "punct";
  }
  if (c == 0xFFFC) return "object";
  return "other";
}

}  // namespace

std::uint32_t TextLogHash(std::string_view utf8) {
  std::uint32_t hash = 2166136261u;
  for (const char byte : utf8) {
    hash ^= static_cast<unsigned char>(byte);
    hash *= 16777619u;
  }
  return hash;
}

std::string DescribeTextForLog(std::string_view utf8) {
  const std::u32string characters = base::utf8_to_u32(utf8);
  const char* lead = characters.empty() ? "none" : characterKind(characters.front());
  const char* trail = characters.empty() ? "none" : characterKind(characters.back());
  char line[96];
  std::snprintf(line, sizeof line, "len=%d hash=%08x lead=%s trail=%s", static_cast<int>(characters.size()),
                TextLogHash(utf8), lead, trail);
  return line;
}

}  // namespace runner::text_automation
