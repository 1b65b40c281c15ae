/*
 * Filters text in one pass, with a flag that carries a removed control forward to the next kept
 * character.
 */
#include "corvane/text/control_characters.h"

#include "base/unicode.h"

namespace corvane {
namespace {

bool is_removed_control(char32_t c) { return (c < 0x20 && c != U'\n') || (c >= 0x7F && c <= 0x9F); }

bool is_bidirectional_control(char32_t c) { return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069); }

}  // namespace

std::u32string without_control_characters(std::u32string_view text) {
  std::u32string out;
  out.reserve(text.size());
  bool removed_control = false;
  for (const char32_t c : text) {
    if (is_removed_control(c)) {
      removed_control = true;
      continue;
    }
    if (is_bidirectional_control(c)) continue;
    // Deciding only at a kept character gives a run one space at most and none at either end of
    // the text: "a\t\tb" becomes "a b".
    if (removed_control && !out.empty() && !base::unicode::is_whitespace(out.back()) &&
        !base::unicode::is_whitespace(c)) {
      out.push_back(U' ');
    }
    removed_control = false;
    out.push_back(c);
  }
  return out;
}

}  // namespace corvane
