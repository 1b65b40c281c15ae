#include "runner/session/session_lock.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/fakes/captured_log.h"

namespace {

using runner::SessionLockTracker;
using runner::testing::CapturedLog;

class FakeWindow : public runner::LockHiddenWindow {
 public:
  explicit FakeWindow(bool visible) : visible_(visible) {}
  bool visible() const override { return visible_; }
  void hide() override {
    visible_ = false;
    actions.emplace_back("hide");
  }
  void showWithoutActivation() override {
    visible_ = true;
    actions.emplace_back("show without activation");
  }
  std::vector<std::string> actions;

 private:
  bool visible_;
};

class SessionLockTest : public ::testing::Test {
 protected:
  SessionLockTest() : tracker_(log_.log()) {
    tracker_.addWindow(&overlay_);
    tracker_.addWindow(&tour_card_);
  }

  CapturedLog log_;
  SessionLockTracker tracker_;
  FakeWindow overlay_{true};
  FakeWindow tour_card_{false};
};

TEST_F(SessionLockTest, TheLockHidesOnlyVisibleWindowsAndTheUnlockShowsThemUnfocused) {
  tracker_.trackingStarted(false);
  tracker_.SetSessionLocked(true);
  EXPECT_EQ(overlay_.actions, (std::vector<std::string>{"hide"}));
  EXPECT_TRUE(tour_card_.actions.empty());
  EXPECT_TRUE(overlay_.show_on_unlock);
  EXPECT_FALSE(tour_card_.show_on_unlock);

  tracker_.SetSessionLocked(false);
  EXPECT_EQ(overlay_.actions, (std::vector<std::string>{"hide", "show without activation"}));
  EXPECT_TRUE(tour_card_.actions.empty());
  EXPECT_FALSE(overlay_.show_on_unlock);
  EXPECT_EQ(log_.lines(), (std::vector<std::string>{"[Session] Tracking lock state, locked=0", "[Session] Session locked",
                                                    "[Session] Session unlocked"}));
}

TEST_F(SessionLockTest, AShowHeldBackDuringTheLockHappensAtTheUnlock) {
  tracker_.trackingStarted(true);
  EXPECT_TRUE(tracker_.SessionLocked());
  EXPECT_TRUE(overlay_.actions.empty()) << "the initial state touches no window";
  // The tour card's owner was asked to show it while locked.
  tour_card_.show_on_unlock = true;
  tracker_.SetSessionLocked(false);
  EXPECT_EQ(tour_card_.actions, (std::vector<std::string>{"show without activation"}));
  EXPECT_TRUE(overlay_.actions.empty());
}

TEST_F(SessionLockTest, ANotificationOfTheSameStateDoesNothing) {
  tracker_.SetSessionLocked(false);
  EXPECT_TRUE(log_.lines().empty());
  tracker_.SetSessionLocked(true);
  tracker_.SetSessionLocked(true);
  EXPECT_EQ(overlay_.actions, (std::vector<std::string>{"hide"}));
  tracker_.removeWindow(&overlay_);
  tracker_.SetSessionLocked(false);
  EXPECT_EQ(overlay_.actions, (std::vector<std::string>{"hide"}));
  tracker_.reset();
  EXPECT_FALSE(tracker_.SessionLocked());
}

}  // namespace
