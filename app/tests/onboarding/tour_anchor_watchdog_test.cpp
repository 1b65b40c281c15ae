// The tour layer's missing-anchor watchdog on a fake clock: a spotlit
// step left without its hole for the whole bound ends the tour; a hole, a
// new step or a late measure stops it, and rebuilds of the same step do
// not push it back.
#include "app/onboarding/tour_anchor_watchdog.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/fake_scheduler.h"

namespace app {
namespace {

using namespace std::chrono_literals;

class TourAnchorWatchdogTest : public ::testing::Test {
 protected:
  void arm(const char32_t* step, bool needsAnchor = true, bool hasHole = false) {
    current = step == nullptr ? std::nullopt : std::optional<Text>(step);
    watchdog->arm(current, needsAnchor, hasHole);
  }

  test::FakeScheduler scheduler;
  std::optional<Text> current;
  bool measured = false;
  std::vector<std::string> aborted;
  std::unique_ptr<TourAnchorWatchdog> watchdog = std::make_unique<TourAnchorWatchdog>(TourAnchorWatchdogDeps{
      .scheduler = scheduler,
      .currentStepId = [this] { return current; },
      .anchorMeasured = [this] { return measured; },
      .abortForMissingAnchor = [this](const Text& step) { aborted.push_back(toUtf8(step)); }});
};

TEST_F(TourAnchorWatchdogTest, ASpotlitStepWithoutItsHoleEndsTheTourAtTheBoundAndRebuildsDoNotPushItBack) {
  arm(U"microphone");
  scheduler.advance(5s);
  // Rebuilds of the same step while it waits.
  arm(U"microphone");
  arm(U"microphone");
  scheduler.advance(999ms);
  EXPECT_TRUE(aborted.empty()) << "the tour ended before the bound";
  scheduler.advance(1ms);
  EXPECT_EQ(aborted, std::vector<std::string>{"microphone"});
  EXPECT_EQ(watchdog->guardedStep(), std::nullopt);
  scheduler.advance(1min);
  EXPECT_EQ(aborted.size(), 1u);
}

TEST_F(TourAnchorWatchdogTest, AHoleANewStepOrALateMeasureStopsIt) {
  // The hole comes before the bound.
  arm(U"microphone");
  scheduler.advance(3s);
  arm(U"microphone", true, true);
  scheduler.advance(10s);
  EXPECT_TRUE(aborted.empty());

  // Another step before the bound: the first is forgotten, the second
  // gets its own whole bound.
  arm(U"microphone");
  scheduler.advance(4s);
  arm(U"start_dareduziv");
  scheduler.advance(4s);
  EXPECT_TRUE(aborted.empty()) << "the step left behind ended the tour";
  scheduler.advance(2s);
  EXPECT_EQ(aborted, std::vector<std::string>{"start_dareduziv"});

  // A step that needs no anchor, and the end of the tour, stop it.
  aborted.clear();
  arm(U"microphone");
  arm(U"dareduziv", false);
  arm(U"microphone");
  arm(nullptr);
  scheduler.advance(10s);
  EXPECT_TRUE(aborted.empty());

  // The anchor was measured by the time the timer fired.
  arm(U"microphone");
  measured = true;
  scheduler.advance(6s);
  EXPECT_TRUE(aborted.empty());

  // Gone before its timer fired.
  measured = false;
  arm(U"microphone");
  watchdog.reset();
  scheduler.advance(6s);
  EXPECT_TRUE(aborted.empty());
}

}  // namespace
}  // namespace app
