#include "runner/overlay/overlay_keyboard_focus.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/overlay/overlay_host_channel.h"
#include "runner/tests/fakes/captured_log.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

// A window whose activation the window manager grants later, or never.
class LateActivatingWindow : public runner::FocusableOverlayWindow {
 public:
  bool exists() const override { return shown; }
  bool isActive() const override { return active; }
  void setAcceptsFocus(bool on) override { accepts_focus = on; }
  void requestActivate() override { ++activation_requests; }

  bool shown = true;
  bool active = false;
  bool accepts_focus = false;
  int activation_requests = 0;
};

class RecordingTarget : public runner::FocusReturnTarget {
 public:
  void save() override { calls.emplace_back("save"); }
  void restore(bool prefer_focus_child) override {
    calls.emplace_back(prefer_focus_child ? "restore focus child" : "restore");
  }
  void returnFromOverlay(bool restore_target) override {
    calls.emplace_back(restore_target ? "return from overlay" : "stay on overlay");
  }
  void saveLastActive() override { calls.emplace_back("save last active"); }
  std::vector<std::string> calls;
};

class OverlayKeyboardFocusTest : public ::testing::Test {
 protected:
  OverlayKeyboardFocusTest() { state_.host_window = 0x2a; }

  runner::OverlayHostState state_;
  LateActivatingWindow window_;
  RecordingTarget target_;
  runner::testing::CapturedLog log_;
  int focus_lost_ = 0;
  runner::OverlayKeyboardFocus focus_{state_, window_, target_, log_.log(), [this] { ++focus_lost_; }};
};

// X11 activation is asynchronous: the window is not active when the
// request returns, and a grant that checked at once always failed.
TEST_F(OverlayKeyboardFocusTest, AGrantSucceedsWhenTheWindowTurnsActiveLater) {
  focus_.GrantOverlayKeyboardFocus();
  EXPECT_EQ(window_.activation_requests, 1);
  EXPECT_TRUE(window_.accepts_focus);
  EXPECT_TRUE(state_.grant_in_progress);
  EXPECT_EQ(focus_lost_, 0);
  window_.active = true;
  focus_.windowActivated();
  EXPECT_FALSE(state_.grant_in_progress);
  EXPECT_TRUE(state_.keyboard_focus_granted);
  EXPECT_EQ(focus_lost_, 0);
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"save"}));
  EXPECT_TRUE(log_.contains("[Overlay] Keyboard focus granted to scratchpad hwnd=0x2a"));
}

// The desktop's window switching brings the window to the front with no
// grant asked: the overlay holds the keyboard, the window the user came
// from is the one it goes back to, and a release gives it back there.
TEST_F(OverlayKeyboardFocusTest, AnActivationByTheDesktopCountsAsAGrant) {
  window_.accepts_focus = true;
  window_.active = true;
  focus_.windowActivated();
  EXPECT_FALSE(state_.keyboard_focus_granted) << "an activation without a grant is not one";
  focus_.windowActivatedByDesktop();
  EXPECT_TRUE(state_.keyboard_focus_granted);
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"save last active"}));
  EXPECT_TRUE(log_.contains("[Overlay] Keyboard focus granted to scratchpad hwnd=0x2a"));
  // Once is enough: the window's own grant, asked for now, keeps it.
  focus_.windowActivatedByDesktop();
  focus_.GrantOverlayKeyboardFocus();
  EXPECT_TRUE(state_.keyboard_focus_granted);
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"save last active", "save"}));
  focus_.RevokeOverlayKeyboardFocus("released by overlay", true, false);
  EXPECT_FALSE(state_.keyboard_focus_granted);
  EXPECT_EQ(target_.calls.back(), "restore");
  // None while the overlay goes.
  target_.calls.clear();
  window_.active = false;
  focus_.windowDeactivated();
  state_.tearing_down = true;
  window_.active = true;
  focus_.windowActivatedByDesktop();
  EXPECT_FALSE(state_.keyboard_focus_granted);
  EXPECT_TRUE(target_.calls.empty());
}

TEST_F(OverlayKeyboardFocusTest, AGrantNeverActivatedIsUndoneAndReported) {
  focus_.GrantOverlayKeyboardFocus();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return focus_lost_ > 0; }));
  EXPECT_EQ(focus_lost_, 1);
  EXPECT_FALSE(state_.keyboard_focus_granted);
  EXPECT_FALSE(state_.grant_in_progress);
  EXPECT_FALSE(window_.accepts_focus);
  EXPECT_TRUE(log_.contains("[Overlay] Keyboard focus grant failed hwnd=0x2a"));
}

TEST_F(OverlayKeyboardFocusTest, NoGrantForAHiddenOrClosingOverlay) {
  window_.shown = false;
  focus_.GrantOverlayKeyboardFocus();
  window_.shown = true;
  state_.tearing_down = true;
  focus_.GrantOverlayKeyboardFocus();
  EXPECT_EQ(window_.activation_requests, 0);
  EXPECT_FALSE(state_.keyboard_focus_granted);
}

TEST_F(OverlayKeyboardFocusTest, RevokesRestoreAndNotifyAsTheirCallerSays) {
  struct Case {
    const char* reason;
    bool ehr;
    bool restore;
    bool notify;
    std::vector<std::string> target_calls;
    int notices;
  };
  const Case cases[] = {
      {"released by main", false, true, true, {"restore"}, 1},
      {"released by overlay", false, true, false, {"restore"}, 0},
      {"window deactivated", false, false, true, {}, 1},
      {"window deactivated", true, false, true, {"stay on overlay"}, 1},
      {"hide", true, true, true, {"return from overlay"}, 1},
      {"destroy", true, true, false, {"return from overlay"}, 0},
  };
  for (const Case& c : cases) {
    state_.ehr_scratchpad_mode = c.ehr;
    state_.keyboard_focus_granted = true;
    window_.active = true;
    window_.accepts_focus = true;
    target_.calls.clear();
    focus_lost_ = 0;
    focus_.RevokeOverlayKeyboardFocus(c.reason, c.restore, c.notify);
    EXPECT_FALSE(state_.keyboard_focus_granted) << c.reason;
    // The flag waits until the window has let go of the focus.
    EXPECT_TRUE(window_.accepts_focus) << c.reason;
    window_.active = false;
    focus_.windowDeactivated();
    EXPECT_FALSE(window_.accepts_focus) << c.reason;
    EXPECT_EQ(target_.calls, c.target_calls) << c.reason;
    EXPECT_EQ(focus_lost_, c.notices) << c.reason;
  }
  EXPECT_TRUE(log_.contains("[Overlay] Keyboard focus revoked from overlay (hide)"));
  // Not granted: in EHR mode the window in front is still remembered.
  target_.calls.clear();
  window_.active = false;
  focus_.RevokeOverlayKeyboardFocus("hide", true, true);
  EXPECT_EQ(target_.calls, (std::vector<std::string>{"save"}));
  EXPECT_EQ(focus_lost_, 0);
}

}  // namespace
