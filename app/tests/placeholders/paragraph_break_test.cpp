#include "app/placeholders/paragraph_break.h"

#include <optional>

#include <gtest/gtest.h>

namespace app {
namespace {

TEST(DetectParagraphBreak, OnlyABreakAtTheVeryStartCounts) {
  struct Case {
    TextView text;
    std::optional<TextView> found;
  };
  const Case cases[] = {
      {U"\r\n\r\nNext", U"\r\n\r\n"},
      {U"\n\nNext", U"\n\n"},
      {U"\r\rNext", U"\r\r"},
      // One line break is no paragraph break, nor is "\r\n" then "\n".
      {U"\r\nNext", std::nullopt},
      {U"\nNext", std::nullopt},
      {U"\r\n\nNext", std::nullopt},
      {U" \n\nNext", std::nullopt},
      {U"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(detectParagraphBreak(c.text), c.found) << toUtf8(c.text);
  }
}

}  // namespace
}  // namespace app
