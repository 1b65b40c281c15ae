#include <array>
#include <optional>

#include <gtest/gtest.h>

#include "app/shell/controls/command_chip_row_logic.h"
#include "app/shell/controls/orbisk_link_text.h"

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

}  // namespace
