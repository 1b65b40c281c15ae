/*
 * Builds a log description of field text from its overall shape and the kinds of its first and
 * last characters, decoding UTF-8 first so that both ends are judged as whole code points, not
 * bytes; empty text gives "none" for both.
 */
#include "runner/text_automation/text_log.h"

#include "base/text_forms.h"
#include "base/utf.h"

namespace runner::text_automation {

namespace {

const char* characterKind(char32_t c) {
  if (c == U'\n' || c == U'\r') return "newline";
  // Tested before the control range below, so a tab counts as "space", not "control".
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

std::string DescribeTextForLog(std::string_view utf8) {
  const std::u32string characters = base::utf8_to_u32(utf8);
  std::string line = base::text_shape(characters);
  line += " lead=";
  line += characters.empty() ? "none" : characterKind(characters.front());
  line += " trail=";
  line += characters.empty() ? "none" : characterKind(characters.back());
  return line;
}

}  // namespace runner::text_automation
