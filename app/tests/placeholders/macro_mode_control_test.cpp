/*
 * Checks that abandoning macro tracking starts both switch-offs at once and finishes only when
 * they have answered, and that it simply completes when the service and the switches are both
 * null.
 */
#include "app/placeholders/macro_mode_control.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/injection/fakes/task_runs.h"

namespace app {
namespace {

class GatedSwitches final : public MacroModeSwitches {
 public:
  QCoro::Task<bool> setMacroMode(bool active) override {
    // Noted before the wait, so `calls` shows what has been started while the gate is still shut.
    calls.push_back(std::string("macroMode ") + (active ? "on" : "off"));
    auto waiter = gate.wait();
    co_await waiter;
    co_return true;
  }
  QCoro::Task<bool> setTabInterceptActive(bool active) override {
    calls.push_back(std::string("intercept ") + (active ? "on" : "off"));
    auto waiter = gate.wait();
    co_await waiter;
    co_return true;
  }
  test::ManualGate gate;
  std::vector<std::string> calls;
};

TEST(MacroModeControl, BothSwitchesStartTogetherAndTheCallEndsOnceTheyHave) {
  GatedSwitches switches;
  MacroModeControl control([]() -> FieldPlaceholderService* { return nullptr; }, [&switches] { return &switches; });
  test::Running<bool> abandoning([](MacroModeControl& c) -> QCoro::Task<bool> {
    co_await c.abandonMacroTracking(U"scratchpad_transfer");
    co_return true;
  }(control));
  // Had the second switch waited for the first, only "macroMode off" would be listed here, because
  // the gate is still shut.
  EXPECT_EQ(switches.calls, (std::vector<std::string>{"macroMode off", "intercept off"}));
  EXPECT_FALSE(abandoning.done());
  switches.gate.open();
  EXPECT_TRUE(abandoning.done());
}

TEST(MacroModeControl, WithNeitherHalfThereIsNothingToDo) {
  MacroModeControl control([]() -> FieldPlaceholderService* { return nullptr; },
                           []() -> MacroModeSwitches* { return nullptr; });
  EXPECT_TRUE(test::runNow([](MacroModeControl& c) -> QCoro::Task<bool> {
    co_await c.abandonMacroTracking(U"x");
    co_return true;
  }(control)));
}

}  // namespace
}  // namespace app
