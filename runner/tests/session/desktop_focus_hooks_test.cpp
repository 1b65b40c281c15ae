#include "runner/session/desktop_focus_hooks.h"

#include <deque>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/fakes/captured_log.h"

namespace {

using runner::testing::CapturedLog;

// A source the test fires by hand; it records its starts and stops.
class ManualFocusSource : public runner::FocusEventSource {
 public:
  void startFocusEvents(std::function<void()> on_event) override {
    ++starts;
    on_event_ = std::move(on_event);
  }
  void stopFocusEvents() override {
    ++stops;
    // The source may still deliver what was on its way.
  }
  void fire() {
    if (on_event_) on_event_();
  }
  int starts = 0;
  int stops = 0;

 private:
  std::function<void()> on_event_;
};

// The GUI thread's queue, run when the test says.
struct ManualGui {
  std::deque<std::function<void()>> tasks;
  void runAll() {
    while (!tasks.empty()) {
      auto task = std::move(tasks.front());
      tasks.pop_front();
      task();
    }
  }
};

class DesktopFocusHooksTest : public ::testing::Test {
 protected:
  CapturedLog log_;
  ManualFocusSource source_;
  ManualGui gui_;
  runner::DesktopFocusHooks hooks_{log_.log(), source_,
                                   [this](std::function<void()> task) { gui_.tasks.push_back(std::move(task)); }};
  int changes_ = 0;
};

TEST_F(DesktopFocusHooksTest, EachEventWhileInstalledIsOneChangeOnTheGuiThread) {
  hooks_.InstallFocusHooks([this] { ++changes_; });
  source_.fire();
  source_.fire();
  EXPECT_EQ(changes_, 0);
  gui_.runAll();
  EXPECT_EQ(changes_, 2);
  // A second install keeps the one source running.
  hooks_.InstallFocusHooks([this] { ++changes_; });
  EXPECT_EQ(source_.starts, 1);
  EXPECT_TRUE(log_.contains("[FocusHook] Focus hooks: object="));
}

TEST_F(DesktopFocusHooksTest, NothingArrivesAfterTheUninstallNotEvenWhatWasOnItsWay) {
  hooks_.InstallFocusHooks([this] { ++changes_; });
  source_.fire();
  hooks_.UninstallFocusHooks();
  source_.fire();
  gui_.runAll();
  EXPECT_EQ(changes_, 0);
  EXPECT_EQ(source_.stops, 1);
  EXPECT_TRUE(log_.contains("[FocusHook] Focus hooks uninstalled"));

  // Installed again: only the new installation's events count.
  hooks_.InstallFocusHooks([this] { ++changes_; });
  source_.fire();
  gui_.runAll();
  EXPECT_EQ(changes_, 1);
  EXPECT_EQ(source_.starts, 2);
}

}  // namespace
