/*
 * Holds the lookup tables behind scanRtf: the code page remap for bytes 0x80 to 0x9F, the control
 * words whose groups are skipped, and the words that stand for a character. The lookups keep no
 * state.
 */
#include "app/scratchpad/richtext/rtf_tokenizer.h"

#include <array>
#include <utility>

namespace app {

char32_t windows1252(unsigned byte) {
  static constexpr std::array<char32_t, 32> kTable = {
      0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
      0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
      0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
  };
  if (byte < 0x80 || byte > 0x9F) return byte;
  // Byte 0x93 gives index 19, the left double quote U+201C.
  return kTable[byte - 0x80];
}

namespace rtf_detail {

bool isDestination(std::string_view name) {
  static constexpr std::array<std::string_view, 16> kDestinations = {
      "fonttbl", "colortbl", "stylesheet", "info",    "pict",    "object",    "header",            "footer",
      "headerl", "headerr",  "footerl",    "footerr", "fldinst", "listtable", "listoverridetable", "generator",
  };
  // Names match whole and case-sensitively; scanRtf asks only after its reader declined the word,
  // so a reader can claim one of these itself.
  for (const std::string_view destination : kDestinations) {
    if (destination == name) return true;
  }
  return false;
}

char32_t wordCharacter(std::string_view name) {
  static constexpr std::array<std::pair<std::string_view, char32_t>, 12> kWords = {{
      {"par", U'\n'},
      {"line", U'\n'},
      {"row", U'\n'},
      {"tab", U'\t'},
      {"cell", U'\t'},
      {"emdash", U'\u2014'},
      {"endash", U'\u2013'},
      {"bullet", U'\u2022'},
      {"lquote", U'\u2018'},
      {"rquote", U'\u2019'},
      {"ldblquote", U'\u201C'},
      {"rdblquote", U'\u201D'},
  }};
  for (const auto& [word, character] : kWords) {
    if (word == name) return character;
  }
  // Zero means no character, so no entry may map to it.
  return 0;
}

}  // namespace rtf_detail

}  // namespace app
