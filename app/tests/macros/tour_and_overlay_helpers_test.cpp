#include "app/macros/tour_and_overlay_helpers.h"

#include <gtest/gtest.h>

#include <random>

namespace app {
namespace {

WalkthroughStep step(const char32_t* anchor, AdvanceSignal advanceOn) {
  WalkthroughStepFields f;
  f.anchorId = anchor;
  f.advanceOn = advanceOn;
  return WalkthroughStep(std::move(f));
}

TEST(TourHelpersTest, OnlyChoicesAndTheMacroFormLetTheTargetTakeInput) {
  const struct {
    const char32_t* anchor;
    AdvanceSignal advanceOn;
    bool takesInput;
  } cases[] = {{U"macro_save", AdvanceSignal::phrase, true},
               {U"macro_content", AdvanceSignal::macroSaved, true},
               {U"mic_chip", AdvanceSignal::micSelected, true},
               {U"macro_list", AdvanceSignal::macroSelected, true},
               {U"home_toggle", AdvanceSignal::phrase, false},
               {U"", AdvanceSignal::dareduzivStarted, false}};
  for (const auto& c : cases) EXPECT_EQ(letsTargetReceiveInput(step(c.anchor, c.advanceOn)), c.takesInput) << toUtf8(c.anchor);
}

TEST(TourHelpersTest, TheBreathingOutlineStaysBetweenItsBoundsAndEasesInAndOut) {
  EXPECT_DOUBLE_EQ(breatheOpacity(0), 0.45);
  EXPECT_NEAR(breatheOpacity(1), 0.9, 1e-9);
  EXPECT_NEAR(breatheOpacity(0.5), 0.675, 1e-6);
  // Slow at the ends: a quarter of the way in is less than a quarter up.
  EXPECT_LT(breatheOpacity(0.25), 0.45 + 0.45 * 0.25);
  for (int i = 0; i <= 100; ++i) {
    const double o = breatheOpacity(i / 100.0);
    EXPECT_GE(o, 0.45);
    EXPECT_LE(o, 0.9 + 1e-9);
  }
  EXPECT_DOUBLE_EQ(ringSpread(0.5), 4);
  EXPECT_DOUBLE_EQ(ringOpacity(0), 0.3);
  EXPECT_DOUBLE_EQ(ringOpacity(1), 0);
}

TEST(TourHelpersTest, CountWordsSplitsTheTrimmedTextAtRunsOfSpace) {
  const struct {
    const char32_t* text;
    int words;
  } cases[] = {{U"   ", 0}, {U"", 0}, {U"knee", 1}, {U" left  knee pain ", 3}, {U"a\tb\nc", 3}};
  for (const auto& c : cases) EXPECT_EQ(countWords(c.text), c.words) << toUtf8(c.text);
}

TEST(OverlayBarsTest, ShownLevelsMoveThirtyPercentTowardTheirTargets) {
  const std::vector<double> targets(11, 1.0);
  const std::vector<double> once = stepOverlayLevelBars({}, targets);
  EXPECT_NEAR(once[0], 0.44, 1e-12);
  const std::vector<double> twice = stepOverlayLevelBars(once, targets);
  EXPECT_NEAR(twice[10], 0.608, 1e-12);
  // A bar without a target keeps its level; only eleven bars are drawn.
  const std::vector<double> partial = stepOverlayLevelBars(std::vector<double>(12, 0.5), std::vector<double>{0.0});
  ASSERT_EQ(partial.size(), 11u);
  EXPECT_NEAR(partial[0], 0.35, 1e-12);
  EXPECT_DOUBLE_EQ(partial[1], 0.5);
}

TEST(OverlayBarsTest, RecordingBarsStayInBoundsAndAreTallerInTheMiddle) {
  std::mt19937_64 engine(7);
  std::uniform_real_distribution<double> uniform(0, 1);
  for (const double level : {0.0, 0.5, 1.0}) {
    for (int run = 0; run < 50; ++run) {
      for (const double h : recordingBarHeights(level, [&] { return uniform(engine); })) {
        EXPECT_GE(h, 0.15);
        EXPECT_LE(h, 1.0);
      }
    }
  }
  // Without the jitter (r = 0.5) the middle bars stand above the outer ones.
  const auto still = recordingBarHeights(0.5, [] { return 0.5; });
  EXPECT_GT(still[5], still[0]);
  EXPECT_GT(still[6], still[10]);
  EXPECT_DOUBLE_EQ(still[5], still[6]);
}

}  // namespace
}  // namespace app
