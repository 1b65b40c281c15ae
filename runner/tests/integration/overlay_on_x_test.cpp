// The overlay's X11 parts on the test desktop: the monitors with the window
// manager's work area, the pointer the gestures read, and the popup click
// watch seeing XTest clicks outside and inside the content box.
#include <QGuiApplication>
#include <QScreen>

#include <gtest/gtest.h>

#include "runner/overlay/overlay_gestures.h"
#include "runner/overlay/overlay_host_channel.h"
#include "runner/overlay/overlay_keyboard_focus.h"
#include "runner/overlay/overlay_top_level_window.h"
#include "runner/overlay/overlay_monitors.h"
#include "runner/overlay/popup_click_watch.h"
#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "runner/text_automation/x11/ewmh_desktop_windows.h"
#include "runner/text_automation/x11/xtest_keyboard.h"
#include "runner/text_automation/x11/xtest_pointer.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

class OverlayOnX : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { desktop_ = new runner::testing::TestDesktop(); }
  static void TearDownTestSuite() {
    delete desktop_;
    desktop_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(desktop_->ready()) << desktop_->problem();
    ASSERT_EQ(QGuiApplication::platformName(), "xcb") << "run with QT_QPA_PLATFORM=xcb";
  }

  static runner::testing::TestDesktop* desktop_;
  runner::testing::CapturedLog log_;
};

runner::testing::TestDesktop* OverlayOnX::desktop_ = nullptr;

TEST_F(OverlayOnX, MonitorsAreTheScreensWithTheManagersWorkArea) {
  // The window manager publishes its work area soon after it started.
  runner::NetWorkArea net;
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] {
    net = runner::ReadNetWorkArea();
    return net.words.size() >= 4;
  })) << "the window manager publishes _NET_WORKAREA";
  const std::vector<runner::MonitorRecord> monitors = runner::ListMonitors();
  const QList<QScreen*> screens = QGuiApplication::screens();
  ASSERT_EQ(monitors.size(), static_cast<std::size_t>(screens.size()));
  for (std::size_t i = 0; i < monitors.size(); ++i) {
    const QRect g = screens[static_cast<int>(i)]->geometry();
    EXPECT_EQ(monitors[i].id, screens[static_cast<int>(i)]->name().toStdString());
    EXPECT_EQ(monitors[i].monitor, (runner::PixelRect{g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}));
    EXPECT_EQ(monitors[i].work_area, runner::WorkAreaOnMonitor(net.words, net.current_desktop, monitors[i].monitor));
  }
  ASSERT_TRUE(runner::PrimaryMonitor().has_value());
}

TEST_F(OverlayOnX, TheClickWatchReportsOnlyPressesOutsideTheContent) {
  const runner::PixelRect content{100, 100, 400, 180};
  int outside = 0;
  // The content box is asked for once per watched press.
  int presses = 0;
  runner::PopupClickWatch watch(
      log_.log(),
      [&] {
        ++presses;
        return std::optional(content);
      },
      [&] { ++outside; });
  watch.SetPopupMouseHook(true);
  ASSERT_TRUE(watch.installed()) << "the test desktop has XInput 2";
  runner::text_automation::XTestPointer pointer;
  ASSERT_TRUE(pointer.connected());
  // The press's position is the pointer's when the press is read, so each
  // click is read before the pointer moves on.
  ASSERT_EQ(pointer.clickAndReturn(150, 150, 150, 150), 4);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return presses == 1; }));
  EXPECT_EQ(outside, 0);
  ASSERT_EQ(pointer.clickAndReturn(600, 600, 620, 610), 4);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return presses == 2; }));
  ASSERT_EQ(pointer.clickAndReturn(700, 700, 620, 610), 4);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return presses == 3; }));
  // Each outside press is reported; the inside one is not.
  EXPECT_EQ(outside, 2);

  // The pointer the gestures read is where XTest left it, button up.
  const auto reading = runner::MakeX11GesturePointer(log_.log())->read();
  ASSERT_TRUE(reading.has_value());
  EXPECT_EQ(reading->x, 620);
  EXPECT_EQ(reading->y, 610);
  EXPECT_FALSE(reading->primary_down);

  watch.SetPopupMouseHook(false);
  EXPECT_FALSE(watch.installed());
  EXPECT_TRUE(log_.contains("[Overlay] Popup mouse hook installed"));
  EXPECT_TRUE(log_.contains("[Overlay] Popup mouse hook removed"));
}

TEST_F(OverlayOnX, TheOverlayShownAndClickedLeavesTheFocusOnTheEntry) {
  runner::testing::XDisplay display;
  ASSERT_TRUE(display.connected());
  runner::testing::GtkField field("gtk_field under the overlay", "", "");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  const std::optional<std::uint32_t> gtk_window = runner::testing::TestDesktop::activeWindowTitled(display, field.title());
  ASSERT_TRUE(gtk_window);

  runner::OverlayTopLevelWindow overlay;
  overlay.configure({700, 600, 1020, 720}, true);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return overlay.isExposed(); }));
  runner::text_automation::XTestPointer pointer;
  ASSERT_EQ(pointer.clickAndReturn(800, 650, 800, 650), 4);
  runner::text_automation::XTestKeyboard keyboard;
  ASSERT_TRUE(keyboard.typeText(U"seen"));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return field.text(runner::testing::GtkPart::Entry) == "seen"; }))
      << field.text(runner::testing::GtkPart::Entry).value_or("?");
  EXPECT_EQ(runner::testing::TestDesktop::activeWindow(), gtk_window);
  EXPECT_FALSE(overlay.isActive());

  // Later typing lands in the entry too.
  ASSERT_TRUE(keyboard.typeText(U" today"));
  EXPECT_TRUE(uiruntime::testing::waitUntil(
      [&] { return field.text(runner::testing::GtkPart::Entry) == "seen today"; }));
  EXPECT_EQ(runner::testing::TestDesktop::activeWindow(), gtk_window);

  // The control: a window that accepts the focus takes it at the click,
  // so the rows above see the flag's effect, not a window manager that
  // never gives focus.
  overlay.setAcceptsFocus(true);
  ASSERT_EQ(pointer.clickAndReturn(800, 650, 800, 650), 4);
  EXPECT_TRUE(uiruntime::testing::waitUntil(
      [&] { return runner::testing::TestDesktop::activeWindow() == static_cast<std::uint32_t>(overlay.winId()); }));
}

}  // namespace

namespace {

// The text target brought back by the program's activation request (the
// remembering around it is the text automation's, tested with it).
class ActivatingTarget : public runner::FocusReturnTarget {
 public:
  explicit ActivatingTarget(std::uint32_t window)
      : window_(window), windows_(runner::text_automation::EwmhDesktopWindows::connect()) {}
  void save() override {}
  void restore(bool) override {
    restored = windows_ != nullptr && windows_->activate(window_, runner::testing::kDesktopDeadline);
  }
  void returnFromOverlay(bool restore_target) override {
    if (restore_target) restore(true);
  }
  bool restored = false;

 private:
  std::uint32_t window_;
  std::unique_ptr<runner::text_automation::EwmhDesktopWindows> windows_;
};

// Qt's activation lags the window manager's: right after the entry got
// the focus back Qt still says the overlay is active, and a grant that
// trusted it succeeded while the manager named the entry's window. And a
// window made non-activating while it held the focus kept it: the entry
// did not come back; nor did it after a click on the overlay while the
// request carried no time.
TEST_F(OverlayOnX, AGrantFollowsTheWindowManagerAndTheRevokeGivesTheEntryBack) {
  runner::testing::XDisplay display;
  ASSERT_TRUE(display.connected());
  runner::testing::GtkField field("gtk_field beside the scratchpad", "", "");
  ASSERT_TRUE(field.waitReady()) << field.errors().toStdString();
  const std::optional<std::uint32_t> gtk_window = runner::testing::TestDesktop::activeWindowTitled(display, field.title());
  ASSERT_TRUE(gtk_window);
  runner::OverlayTopLevelWindow overlay;
  overlay.configure({700, 600, 1020, 720}, true);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return overlay.isExposed(); }));
  runner::OverlayHostState state;
  ActivatingTarget target(*gtk_window);
  int lost = 0;
  std::optional<std::uint32_t> active_at_grant;
  runner::OverlayKeyboardFocus focus(state, overlay, target, log_.log(), [&] { ++lost; });
  QObject::connect(&overlay, &QWindow::activeChanged, &overlay, [&] {
    if (overlay.QQuickWindow::isActive()) {
      focus.windowActivated();
    } else {
      focus.windowDeactivated();
    }
  });
  runner::text_automation::XTestKeyboard keyboard;
  std::string typed;
  for (int round = 0; round < 3; ++round) {
    focus.GrantOverlayKeyboardFocus();
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !state.grant_in_progress; })) << round;
    active_at_grant = runner::testing::TestDesktop::activeWindow();
    ASSERT_TRUE(state.keyboard_focus_granted.load()) << round;
    EXPECT_EQ(active_at_grant, static_cast<std::uint32_t>(overlay.winId())) << round;

    focus.RevokeOverlayKeyboardFocus("released by main", true, true);
    ASSERT_TRUE(target.restored) << "round " << round << ": the entry's window did not come back";
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return display.inputFocus() != overlay.winId(); })) << round;
    const std::u32string word = round == 0 ? U"one" : round == 1 ? U" two" : U" three";
    typed += round == 0 ? "one" : round == 1 ? " two" : " three";
    ASSERT_TRUE(keyboard.typeText(word));
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return field.text(runner::testing::GtkPart::Entry) == typed; }))
        << round << ": " << field.text(runner::testing::GtkPart::Entry).value_or("?");
  }
  EXPECT_EQ(lost, 3);
  EXPECT_EQ(runner::testing::TestDesktop::activeWindow(), gtk_window);
}

}  // namespace
