#include "app/shell/focus/focus_handlers.h"

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/plugins/window_manager/fake_window_manager.h"

namespace {

using namespace std::chrono_literals;
using uiruntime::WindowEvent;

class RecordingOverlay : public app::OverlayControl {
 public:
  void showOnMinimize() override { calls.emplace_back("show"); }
  void hideOnRestore() override { calls.emplace_back("hide"); }
  std::vector<std::string> calls;
};

TEST(AppMinimizeHandlerTest, TheOverlayFollowsTheWindowWhileSignedIn) {
  struct Case {
    bool signed_in;
    std::vector<std::string> actions;  // "min", "restore", "blur", "focus"
    std::vector<std::string> overlay;
  };
  // Minimising also takes the focus away, so a signed-in minimise shows the
  // overlay twice (blur, then minimise); showing it is idempotent.
  const std::array cases{
      Case{true, {"min", "restore"}, {"show", "show", "hide"}},
      Case{false, {"min", "restore"}, {"hide"}},
      Case{true, {"blur", "focus"}, {"show", "hide"}},
      Case{true, {"min", "blur", "focus", "restore"}, {"show", "show", "hide"}},
  };
  for (const Case& c : cases) {
    uiruntime::FakeWindowManager window;
    window.ensure_initialized();
    window.show(uiruntime::ShowActivation::activate);
    RecordingOverlay overlay;
    app::AppMinimizeHandler handler(window, overlay, [&] { return c.signed_in; });
    for (const std::string& action : c.actions) {
      if (action == "min") window.minimize();
      if (action == "restore") window.restore();
      if (action == "blur") window.set_user_focus(false);
      if (action == "focus") window.set_user_focus(true);
    }
    EXPECT_EQ(overlay.calls, c.overlay) << ::testing::PrintToString(c.actions);
  }
}

TEST(InAppDareduzivTest, TheTargetIsActiveOnlyWhileTheWindowAndATextFieldHaveTheFocus) {
  uiruntime::FakeWindowManager window;
  window.ensure_initialized();
  window.show(uiruntime::ShowActivation::inactive);
  app::test::RecordedLogging logging;
  bool field_focused = true;
  std::vector<bool> pushed;
  app::InAppDareduziv gate(window, logging.service, [&] { return field_focused; });
  gate.setOnChange([&](bool active) { pushed.push_back(active); });
  gate.install();
  EXPECT_FALSE(gate.isTargetActive());
  window.set_user_focus(true);
  window.set_user_focus(false);
  EXPECT_EQ(pushed, (std::vector<bool>{false, true, false}));

  // An unavailable focus query counts the window as focused.
  uiruntime::FakeWindowManager broken;
  broken.script().fail("is_focused", "no compositor");
  app::InAppDareduziv defaulted(broken, logging.service, [] { return true; });
  defaulted.install();
  EXPECT_TRUE(defaulted.isTargetActive());
  EXPECT_EQ(logging.sink->records.back().message, "windowManager.isFocused failed; defaulting to foreground");
}

class FakeFocusEvents : public app::WindowEventSignals {
 public:
  app::ListenerId listenToFocus(std::function<void()> l) override { return focus.add(std::move(l)); }
  void stopListening(app::ListenerId id) override { focus.remove(id); }
  uiruntime::Listeners<> focus;
};

TEST(WindowFocusResyncTest, FocusResyncsAtMostEvery30SecondsAndNeverTwiceAtOnce) {
  FakeFocusEvents events;
  app::test::RecordedLogging logging;
  auto now = std::chrono::steady_clock::time_point{} + 1000s;
  int refreshes = 0;
  app::test::ManualGate* hold = nullptr;
  app::WindowFocusResyncController controller(
      events, logging.service,
      [&]() -> QCoro::Task<app::Outcome<app::Unit>> {
        ++refreshes;
        if (hold != nullptr) co_await hold->wait();
        co_return app::Outcome<app::Unit>(app::makeFailure<app::NetworkFailure>("offline"));
      },
      [&] { return now; });
  ASSERT_TRUE(controller.install().ok());

  now += 10s;
  events.focus.notify();
  EXPECT_EQ(refreshes, 0);  // within 30 s of the installation

  now += 21s;
  app::test::ManualGate gate;
  hold = &gate;
  events.focus.notify();
  EXPECT_EQ(refreshes, 1);
  EXPECT_TRUE(controller.inFlight());
  now += 40s;
  events.focus.notify();
  EXPECT_EQ(refreshes, 1);  // still running
  gate.open();
  EXPECT_FALSE(controller.inFlight());
  EXPECT_EQ(logging.sink->records.back().message, "Focus re-sync failed: offline");
  EXPECT_EQ(logging.sink->records.back().object->code, "network");

  hold = nullptr;
  now += 31s;
  events.focus.notify();
  EXPECT_EQ(refreshes, 2);

  controller.dispose();
  now += 60s;
  events.focus.notify();
  EXPECT_EQ(refreshes, 2);
}

}  // namespace
