#include "runner/text_automation/write/line_breaks.h"

#include <gtest/gtest.h>

namespace runner::text_automation {
namespace {

struct ConversionCase {
  std::u32string in;
  std::u32string lf;
};

TEST(LineBreaksTest, EveryBreakBecomesOneLineFeed) {
  const ConversionCase cases[] = {
      {U"", U""},
      {U"a\nb", U"a\nb"},
      {U"a\r\nb", U"a\nb"},
      {U"a\rb", U"a\nb"},
      {U"\n\n", U"\n\n"},
      {U"\r\r\n", U"\n\n"},
      {U"\U0001F600\n", U"\U0001F600\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(ToLfOnly(c.in), c.lf);
}

TEST(LineBreaksTest, LineBreaksOnlyNeedsAnLineFeed) {
  EXPECT_TRUE(IsLineBreaksOnly(U"\r\n\r\n"));
  EXPECT_EQ(CountLineFeeds(U"\r\n\r\n"), 2);
  EXPECT_TRUE(IsLineBreaksOnly(U"\n"));
  EXPECT_FALSE(IsLineBreaksOnly(U"\r"));
  EXPECT_FALSE(IsLineBreaksOnly(U""));
  EXPECT_FALSE(IsLineBreaksOnly(U"\na"));
}

TEST(LineBreaksTest, ShapeSignatureCountsRunsWithoutText) {
  const std::pair<std::u32string, std::string> cases[] = {
      {U"", "len=0 breaks=0 runs=none"},
      {U"abc", "len=3 breaks=0 runs=none"},
      {U"a\r\nb", "len=4 breaks=1 runs=1x1"},
      {U"a\n\nb\nc\r\n\r\nd", "len=11 breaks=5 runs=1x1,2x2"},
      {U"\r\r\n\n", "len=4 breaks=3 runs=3x1"},
  };
  for (const auto& [text, shape] : cases) EXPECT_EQ(TextShapeSignature(text), shape);
}

TEST(LineBreaksTest, SplitCutsAtRunsAndCountsTheirBreaks) {
  using S = std::vector<LineBreakSegment>;
  EXPECT_EQ(SplitLineBreakRuns(U""), S{});
  EXPECT_EQ(SplitLineBreakRuns(U"ab"), (S{{U"ab", 0}}));
  EXPECT_EQ(SplitLineBreakRuns(U"a\r\nb"), (S{{U"a", 1}, {U"b", 0}}));
  EXPECT_EQ(SplitLineBreakRuns(U"\n\na\rb\n"), (S{{U"", 2}, {U"a", 1}, {U"b", 1}}));
  EXPECT_TRUE(HasBlankLineRun(SplitLineBreakRuns(U"a\n\nb")));
  EXPECT_FALSE(HasBlankLineRun(SplitLineBreakRuns(U"a\r\nb\nc")));
}

TEST(LineBreaksTest, AdjacentNewlineLengthAtOffsets) {
  const std::u32string text = U"a\r\nb\rc\nd";
  const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {1, 2}, {2, 1}, {4, 1}, {6, 1}, {7, 0}, {8, 0}, {99, 0}};
  for (const auto& [offset, length] : cases) EXPECT_EQ(AdjacentNewlineLength(text, offset), length) << offset;
}

}  // namespace
}  // namespace runner::text_automation
