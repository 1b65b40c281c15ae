#include "runner/text_automation/selection/selection_log.h"

#include <cstdint>
#include <cstdio>

namespace runner::text_automation {
namespace {

const char* kindOf(char32_t c) {
  if (c == U'\n' || c == U'\r') return "break";
  if (c == U' ' || c == U'\t') return "blank";
  if (c < 0x80 && ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9'))) return "alnum";
  if (c < 0x80) return "punct";
  return "other";
}

}  // namespace

std::string DescribeFieldText(std::u32string_view text) {
  std::uint32_t hash = 2166136261u;
  for (char32_t c : text) {
    hash ^= static_cast<std::uint32_t>(c);
    hash *= 16777619u;
  }
  char line[96];
  std::snprintf(line, sizeof line, "len=%d hash=%08x lead=%s trail=%s", static_cast<int>(text.size()), hash,
                text.empty() ? "-" : kindOf(text.front()), text.empty() ? "-" : kindOf(text.back()));
  return line;
}

}  // namespace runner::text_automation
