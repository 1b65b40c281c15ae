#include "app/overlay/view/pad_text_height.h"

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"

namespace {

using namespace std::chrono_literals;

struct PadHeight : ::testing::Test {
  app::test::FakeScheduler clock;
  int redraws = 0;
  app::PadTextHeight height{clock, [this] { ++redraws; }};
  // One line 20 high; a ceiling of 300.
  double lay(double text) { return height.layout(20.0, text, 300.0); }
};

TEST_F(PadHeight, AnEmptyPadIsThreeLinesHighAndTextGrowsItAtOnce) {
  EXPECT_EQ(lay(0.0), 76.0);
  EXPECT_EQ(lay(120.4), 137.0);
  EXPECT_EQ(lay(1000.0), 300.0);
  EXPECT_EQ(app::PadTextHeight::ceilingFor(400.0), 152.0);
  EXPECT_EQ(app::PadTextHeight::ceilingFor(200.0), 120.0);
}

TEST_F(PadHeight, AShrinkWaitsHalfASecondAndTypingAgainCancelsIt) {
  lay(200.0);  // 216
  EXPECT_EQ(lay(100.0), 216.0);
  clock.advance(499ms);
  EXPECT_EQ(lay(100.0), 216.0);  // the same target keeps its timer
  clock.advance(1ms);
  EXPECT_EQ(redraws, 1);
  EXPECT_EQ(lay(100.0), 116.0);

  lay(200.0);
  lay(100.0);
  clock.advance(300ms);
  EXPECT_EQ(lay(220.0), 236.0);  // not smaller: the shrink is off
  clock.advance(1s);
  EXPECT_EQ(lay(220.0), 236.0);
  EXPECT_EQ(redraws, 1);
}

TEST_F(PadHeight, DuringAResizeTheHeightFollowsTheWindowAndNewText) {
  lay(100.0);  // 116 with a maximum of 300
  height.resizeStarted();
  EXPECT_EQ(height.layout(20.0, 100.0, 360.0), 176.0);
  EXPECT_EQ(height.layout(20.0, 130.0, 360.0), 206.0);
  EXPECT_EQ(height.layout(20.0, 130.0, 100.0), 36.0);  // never below one line and 16
  height.padClosed();
  EXPECT_EQ(lay(0.0), 76.0);
}

}  // namespace

#include "app/overlay/view/pad_hover.h"

namespace {

TEST(PadHover, LeavingTheCardEndsTheAppearancePreview) {
  int cancelled = 0;
  app::PadHover hover([&cancelled] { ++cancelled; });
  hover.entered();
  EXPECT_TRUE(hover.over());
  EXPECT_EQ(cancelled, 0);
  hover.left();
  EXPECT_FALSE(hover.over());
  EXPECT_EQ(cancelled, 1);
  hover.entered();
  hover.reset();
  EXPECT_FALSE(hover.over());
  EXPECT_EQ(cancelled, 1);
}

}  // namespace
