#include "runner/overlay/overlay_windows.h"

#include <gtest/gtest.h>

#include "runner/module/app_module.h"
#include "runner/overlay/overlay_relay.h"
#include "runner/session/session_lock.h"
#include "runner/tests/fakes/captured_log.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

class OverlayWindowsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    module_ = runner::AppModule::load(RUNNER_APP_MODULE, error);
    ASSERT_NE(module_, nullptr) << error;
    windows_ = std::make_unique<runner::OverlayWindows>(state_, *module_, lock_, log_.log());
    host_.setWindowCalls(windows_.get());
  }
  void TearDown() override {
    host_.setWindowCalls(nullptr);
    windows_.reset();
  }

  std::optional<MethodResult> call(const char* method, ChannelMap arguments = {}) {
    auto answer = uiruntime::testing::awaitTask(main_side_.invoke(method, ChannelValue(std::move(arguments))));
    if (!answer) return std::nullopt;
    return *answer;
  }

  runner::testing::CapturedLog log_;
  runner::SessionLockTracker lock_{log_.log()};
  std::unique_ptr<runner::AppModule> module_;
  runner::OverlayHostState state_;
  uiruntime::Messenger main_;
  runner::OverlayHostChannel host_{main_, state_};
  uiruntime::MethodChannel main_side_{main_, uiruntime::MessengerSide::Engine, runner::kNativeOverlayHostChannel};
  std::unique_ptr<runner::OverlayWindows> windows_;
};

// Activation is the window system's: the offscreen platform activates what
// it shows, so it is checked on the test desktop, not here.
TEST_F(OverlayWindowsTest, CreateMakesOneEngineAndShowsItMovesItAndCloseEndsIt) {
  EXPECT_EQ(call("createOverlayEngine", {{"x", 40.0}, {"y", 50.0}, {"width", 320.0}, {"height", 100.0}}),
            MethodResult::success());
  ASSERT_NE(windows_->overlay(), nullptr);
  runner::SecondaryEngineWindow* first = windows_->overlay();
  EXPECT_EQ(first->engine().name(), "overlay");
  EXPECT_TRUE(first->window().visible());
  EXPECT_EQ(first->window().rect(), (runner::PixelRect{40, 50, 360, 150}));
  EXPECT_EQ(state_.control, &first->control());

  // A second create only moves and shows the same window.
  EXPECT_EQ(call("createOverlayEngine", {{"x", 60.0}, {"y", 70.0}, {"width", 320.0}, {"height", 100.0}}),
            MethodResult::success());
  EXPECT_EQ(windows_->overlay(), first);
  EXPECT_EQ(first->window().rect(), (runner::PixelRect{60, 70, 380, 170}));

  EXPECT_EQ(call("hideOverlay"), MethodResult::success());
  EXPECT_FALSE(first->window().visible());
  EXPECT_EQ(call("closeOverlay"), MethodResult::success());
  EXPECT_EQ(windows_->overlay(), nullptr);
  EXPECT_EQ(state_.control, nullptr);
  // Pushes after the close are answered and dropped.
  EXPECT_EQ(call("updateOverlayAmplitude", {{"amplitude", 0.5}}), MethodResult::success());
}

TEST_F(OverlayWindowsTest, ACreateWhileLockedWaitsHiddenForTheUnlock) {
  lock_.SetSessionLocked(true);
  EXPECT_EQ(call("createOverlayEngine", {{"width", 320.0}, {"height", 100.0}}), MethodResult::success());
  ASSERT_NE(windows_->overlay(), nullptr);
  EXPECT_FALSE(windows_->overlay()->window().visible());
  lock_.SetSessionLocked(false);
  EXPECT_TRUE(windows_->overlay()->window().visible());
}

}  // namespace
