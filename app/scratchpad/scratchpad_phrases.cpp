/*
 * Reduces a spoken phrase to lower-case words and digits, so recognising a command becomes an
 * exact string comparison.
 */
#include "app/scratchpad/scratchpad_phrases.h"

#include "base/unicode.h"

namespace app {

std::string normalizeScratchpadPhrase(TextView text) {
  std::string out;
  bool gap = false;
  for (const char32_t c : base::unicode::to_lower(text)) {
    if ((c >= U'a' && c <= U'z') || (c >= U'0' && c <= U'9')) {
      // The space waits for the next kept character, so "Open, scratchpad!" gives "open
      // scratchpad" with nothing trailing.
      if (gap && !out.empty()) out += ' ';
      gap = false;
      out += static_cast<char>(c);
    } else {
      gap = true;
    }
  }
  return out;
}

bool isOpenScratchpadPhrase(TextView text) {
  const std::string phrase = normalizeScratchpadPhrase(text);
  return phrase == "open scratchpad" || phrase == "open the scratchpad";
}

}  // namespace app
