// Log quotes of dictated text count characters: a cut never falls inside
// a character's bytes.
#include "app/dictation/log_preview.h"

#include <array>

#include <gtest/gtest.h>

namespace app {
namespace {

// The limit counts the quoted characters alone; the "..." comes on top, so "abcdef" with limit 4
// gives seven characters.
TEST(LogPreviewTest, CutsAtCharactersNotBytes) {
  struct Case {
    const char* name;
    std::string text;
    std::size_t limit;
    std::string shown;
  };
  // In the degree sign row the sign is character 6 but takes bytes 6 and 7, so a cut after six
  // bytes would split it.
  const std::array<Case, 5> cases{{
      {"shorter than the limit", "No fever.", 40, "No fever."},
      {"exactly the limit", "abcd", 4, "abcd"},
      {"longer: cut and marked", "abcdef", 4, "abcd..."},
      {"a character of two bytes at the cut stays whole", "37.5 \u00b0C today", 6, "37.5 \u00b0..."},
      {"three-byte characters count once each", "\u2014\u2014\u2014\u2014", 3, "\u2014\u2014\u2014..."},
  }};
  for (const Case& c : cases) {
    EXPECT_EQ(logPreview(std::string_view(c.text), c.limit), c.shown) << c.name;
    // The UTF-32 overload must quote the same text as the UTF-8 one.
    EXPECT_EQ(logPreview(TextView(toText(c.text)), c.limit), c.shown) << c.name;
  }
}

}  // namespace
}  // namespace app
