#include "app/shell/window/app_exit.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/logging/logging_service.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/plugins/window_manager/fake_window_manager.h"

namespace {

using app::AppExitState;

// A shown window with an AppExit over it, not installed yet: one for each
// case of a table.
struct ShownWindowExit {
  ShownWindowExit() {
    fresh.ensure_initialized();
    fresh.show(uiruntime::ShowActivation::activate);
  }
  uiruntime::FakeWindowManager fresh;
  app::test::RecordedLogging log;
  app::DesktopWindowService windows{fresh};
  app::AppExit subject{windows, log.service};
};

class AppExitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.ensure_initialized();
    window.show(uiruntime::ShowActivation::activate);
  }
  std::vector<std::string> exitLines() const {
    std::vector<std::string> out;
    for (const auto& record : logging.sink->records) {
      if (record.loggerName == "AppExit") out.push_back(record.message);
    }
    return out;
  }

  uiruntime::FakeWindowManager window;
  app::test::RecordedLogging logging;
  app::DesktopWindowService service{window};
  app::AppExit exit{service, logging.service};
};

TEST_F(AppExitTest, StatesDecideWhatCloseAndQuitDo) {
  struct Case {
    bool tray_up;
    bool quitting;
    bool press_close;  // else a quit request
    bool hidden_after;
    int closes;        // close requests the window saw
    AppExitState after;
    std::string line;
  };
  const std::array cases{
      Case{false, false, true, false, 2, AppExitState({.closesToTray = false, .isQuitting = true}),
           "Close requested with no tray icon to restore from — quitting instead"},
      Case{true, false, true, true, 1, AppExitState({.closesToTray = true, .isQuitting = false}),
           "Close requested — hiding to tray"},
      Case{true, true, true, false, 1, AppExitState({.closesToTray = true, .isQuitting = true}), ""},
      Case{false, false, false, false, 1, AppExitState({.closesToTray = false, .isQuitting = true}),
           "Quit requested — closing for shutdown"},
      Case{true, true, false, false, 1, AppExitState({.closesToTray = true, .isQuitting = true}),
           "Quit requested again — re-sending the close"},
  };
  for (const Case& c : cases) {
    ShownWindowExit installed;
    auto& [fresh, log, windows, subject] = installed;
    ASSERT_TRUE(subject.install().ok());
    EXPECT_TRUE(fresh.is_prevent_close());
    if (c.tray_up) subject.enableCloseToTray();
    if (c.quitting) {
      ASSERT_TRUE(subject.requestQuit().ok());
    }
    int closes = 0;
    windows.listenToCloseRequests([&] { ++closes; });
    log.sink->records.clear();

    if (c.press_close) {
      fresh.press_close_button();
    } else {
      ASSERT_TRUE(subject.requestQuit().ok());
    }

    const std::string label = std::to_string(c.tray_up) + std::to_string(c.quitting) + std::to_string(c.press_close);
    EXPECT_EQ(subject.state(), c.after) << label;
    EXPECT_EQ(!fresh.is_visible(), c.hidden_after) << label;
    EXPECT_EQ(closes, c.closes) << label;
    if (!c.line.empty()) {
      ASSERT_FALSE(log.sink->records.empty()) << label;
      EXPECT_EQ(log.sink->records.front().message, c.line) << label;
    } else {
      EXPECT_TRUE(log.sink->records.empty()) << label;
    }
  }
}

TEST_F(AppExitTest, CloseWithoutTrayWarnsWithItsCodeAndQuitsOnce) {
  ASSERT_TRUE(exit.install().ok());
  int quit_sequences = 0;
  // The quit sequence listens after AppExit and sees isQuitting already set.
  service.listenToCloseRequests([&] {
    if (exit.state()->isQuitting && quit_sequences == 0) ++quit_sequences;
  });
  window.press_close_button();
  EXPECT_EQ(quit_sequences, 1);
  ASSERT_GE(logging.sink->records.size(), 1u);
  EXPECT_EQ(logging.sink->records[0].level, app::LogLevel::warning);
  EXPECT_EQ(logging.sink->records[0].object->code, "tray_unavailable_close_quits");
  EXPECT_EQ(exitLines(), (std::vector<std::string>{
                             "Close requested with no tray icon to restore from — quitting instead",
                             "Quit requested — closing for shutdown"}));
}

TEST_F(AppExitTest, AQuitIsWithdrawnOnlyBeforeTheShutdownBegan) {
  ASSERT_TRUE(exit.install().ok());
  exit.enableCloseToTray();
  exit.abandonQuit(false);
  EXPECT_FALSE(exit.state()->isQuitting);
  ASSERT_TRUE(exit.requestQuit().ok());
  exit.abandonQuit(true);
  EXPECT_TRUE(exit.state()->isQuitting);
  exit.abandonQuit(false);
  EXPECT_FALSE(exit.state()->isQuitting);
  EXPECT_TRUE(exit.state()->closesToTray);
  EXPECT_EQ(exitLines().back(), "Quit abandoned — the close request never came back");
  // Closed again, the window hides to the tray instead of quitting.
  window.press_close_button();
  EXPECT_FALSE(exit.state()->isQuitting);
}

TEST_F(AppExitTest, TheSystemsRequestToEndQuitsEvenWithTheTrayUp) {
  // Before the shell holds the close, the request is not the module's.
  EXPECT_FALSE(window.request_quit());
  EXPECT_FALSE(exit.state()->isQuitting);

  for (const bool tray_up : {false, true}) {
    ShownWindowExit installed;
    auto& [fresh, log, windows, subject] = installed;
    ASSERT_TRUE(subject.install().ok());
    if (tray_up) subject.enableCloseToTray();
    // The quit sequence listens after AppExit, on the close the quit sends.
    int quit_sequences = 0;
    windows.listenToCloseRequests([&] {
      if (subject.state()->isQuitting) ++quit_sequences;
    });
    log.sink->records.clear();

    ASSERT_TRUE(fresh.request_quit()) << tray_up;
    EXPECT_TRUE(subject.state()->isQuitting) << tray_up;
    EXPECT_TRUE(fresh.is_visible()) << "a quit does not hide to the tray";
    EXPECT_EQ(quit_sequences, 1) << tray_up;
    ASSERT_FALSE(log.sink->records.empty());
    EXPECT_EQ(log.sink->records.front().message, "Quit requested — closing for shutdown");
  }
}

TEST_F(AppExitTest, StoppingOneListenerLeavesTheOtherStreams) {
  int closes = 0;
  int quits = 0;
  int focus = 0;
  const app::ListenerId close = service.listenToCloseRequests([&] { ++closes; });
  service.listenToQuitRequests([&] { ++quits; });
  service.listenToFocus([&] { ++focus; });
  service.stopListening(close);
  window.set_prevent_close(true);
  window.press_close_button();
  ASSERT_TRUE(window.request_quit());
  window.set_user_focus(false);
  window.set_user_focus(true);
  EXPECT_EQ(closes, 0);
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(focus, 1);
}

TEST_F(AppExitTest, WindowFailuresBecomeAppWindowFailures) {
  window.script().fail("set_prevent_close", "no window");
  const auto installed = exit.install();
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.failure().code(), "app_window");
  EXPECT_EQ(app::toUtf8(installed.failure().message()), "Could not intercept window close requests: no window");

  window.script().clear_all();
  ASSERT_TRUE(exit.install().ok());
  exit.enableCloseToTray();
  window.script().fail("hide", "hide refused");
  window.press_close_button();
  EXPECT_TRUE(window.is_visible());
  const auto& last = logging.sink->records.back();
  EXPECT_EQ(last.level, app::LogLevel::severe);
  EXPECT_EQ(last.message, "Close request failed: Could not hide the window to the tray: hide refused");
  EXPECT_EQ(last.object->code, "app_window");

  window.script().fail("show", "gone");
  const auto restored = service.restoreWindow();
  ASSERT_FALSE(restored.ok());
  EXPECT_EQ(app::toUtf8(restored.failure().message()), "Could not restore the window: gone");
}

TEST_F(AppExitTest, EventsAfterDisposeAreDropped) {
  int focus = 0;
  service.listenToFocus([&] { ++focus; });
  // Shown with activation, the window starts focused.
  window.set_user_focus(false);
  window.set_user_focus(true);
  EXPECT_EQ(focus, 1);
  service.dispose();
  window.set_user_focus(false);
  window.set_user_focus(true);
  EXPECT_EQ(focus, 1);
  EXPECT_EQ(window.listener_count(), 0u);
}

}  // namespace
