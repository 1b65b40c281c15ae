#include <array>
#include <optional>

#include <gtest/gtest.h>

#include "app/shell/controls/command_chip_row_logic.h"
#include "app/shell/controls/orbisk_link_text.h"
#include "app/shell/controls/pinned_overflow_header.h"

namespace {

using app::ChipRowExtents;
using app::ChipRowFlags;

TEST(OrbiskLinkTextTest, OnlyTheFirstOccurrenceIsTheLink) {
  struct Case {
    const char* text;
    const char* before;
    const char* link;
    const char* after;
  };
  const std::array cases = {
      Case{"Sign in with your Orbisk account", "Sign in with your ", "Orbisk", " account"},
      Case{"Orbisk first", "", "Orbisk", " first"},
      Case{"Orbisk and Orbisk again", "", "Orbisk", " and Orbisk again"},
      Case{"No product here", "No product here", "", ""},
      Case{"orbisk in lower case", "orbisk in lower case", "", ""},
  };
  for (const Case& c : cases) {
    const auto spans = app::orbiskLinkSpans(QString::fromUtf8(c.text));
    EXPECT_EQ(spans.before, QString::fromUtf8(c.before)) << c.text;
    EXPECT_EQ(spans.link, QString::fromUtf8(c.link)) << c.text;
    EXPECT_EQ(spans.after, QString::fromUtf8(c.after)) << c.text;
  }
  const auto hint = app::orbiskSignUpSpans();
  EXPECT_EQ(hint.before + hint.link, "Don't have an account? Sign up as a Pro user in Ovelin Orbisk");
}

TEST(OrbiskLinkTextTest, TheMessagesOwnMarkupIsEscaped) {
  const auto html = app::linkSpansRichText(app::orbiskLinkSpans("<b>Use</b> Orbisk & co"), "#2670FF");
  EXPECT_EQ(html,
            "&lt;b&gt;Use&lt;/b&gt; <a href=\"orbisk:\" style=\"color:#2670FF; text-decoration:none\">Orbisk</a> "
            "&amp; co");
  EXPECT_EQ(app::linkSpansRichText(app::orbiskLinkSpans("plain"), "#000"), "plain");
}

TEST(CommandChipRowTest, ArrowsFollowTheScrollPosition) {
  struct Case {
    std::optional<ChipRowExtents> extents;
    ChipRowFlags flags;
  };
  const ChipRowFlags before{true, true, false};
  const std::array cases = {
      Case{ChipRowExtents{0, 0, 0}, {false, false, false}},     // the chips fit
      Case{ChipRowExtents{0, 0, 300}, {true, false, true}},     // overflow at the start
      Case{ChipRowExtents{120, 0, 300}, {true, true, true}},
      Case{ChipRowExtents{300, 0, 300}, {true, true, false}},   // at the right end
      Case{std::nullopt, before},                                // not attached: unchanged
  };
  for (const Case& c : cases) EXPECT_EQ(app::chipRowFlags(c.extents, before), c.flags);

  // 80 % of 250 px is 200; one press back from near the start stops at 0.
  EXPECT_DOUBLE_EQ(app::chipRowArrowTarget({50, 0, 600}, 250, false), 0);
  EXPECT_DOUBLE_EQ(app::chipRowArrowTarget({50, 0, 600}, 250, true), 250);
  EXPECT_DOUBLE_EQ(app::chipRowArrowTarget({500, 0, 600}, 250, true), 600);
}

TEST(PinnedOverflowHeaderTest, AShortHeaderStaysAndATallOneScrollsByItsOverflowOnly) {
  // A 100 px header in a 600 px viewport stays whole at any offset.
  for (double offset : {0.0, 50.0, 400.0}) {
    const auto g = app::pinnedHeaderGeometry(100, {offset, 0, 600, 600});
    EXPECT_EQ(g.childShift, 0) << offset;
    EXPECT_EQ(g.paintExtent, 100) << offset;
    EXPECT_EQ(g.layoutExtent, offset < 100 ? 100 - offset : 0) << offset;
    EXPECT_TRUE(g.visible);
  }
  // 800 px in 600: scrolls up to 200 px, then stays.
  EXPECT_EQ(app::pinnedHeaderGeometry(800, {150, 0, 600, 600}).childShift, -150);
  EXPECT_EQ(app::pinnedHeaderGeometry(800, {200, 0, 600, 600}).childShift, -200);
  const auto stuck = app::pinnedHeaderGeometry(800, {500, 0, 600, 600});
  EXPECT_EQ(stuck.childShift, -200);
  EXPECT_EQ(stuck.paintExtent, 600);
  EXPECT_EQ(stuck.layoutExtent, 300);
  EXPECT_EQ(stuck.maxScrollObstructionExtent, 600);
  EXPECT_EQ(stuck.scrollExtent, 800);
  EXPECT_EQ(stuck.hitTestExtent, 600);
  // Under a 100 px overlap only 500 px are visible: the same header
  // scrolls by 300 and paints below the overlap.
  const auto overlapped = app::pinnedHeaderGeometry(800, {500, 100, 600, 600});
  EXPECT_EQ(overlapped.childShift, -300);
  EXPECT_EQ(overlapped.paintOrigin, 100);
  EXPECT_EQ(overlapped.paintExtent, 500);
  EXPECT_EQ(overlapped.maxScrollObstructionExtent, 500);
  EXPECT_FALSE(app::pinnedHeaderGeometry(0, {0, 0, 600, 600}).visible);
}

}  // namespace
