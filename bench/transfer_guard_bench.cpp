// The scratchpad transfer guard's handling of one X input event, as its
// watching thread does it: the input extension's raw event decoded and
// weighed, during a transfer. Three kinds: a key of the guard's own chord
// (an XTEST event it expects), a key of the user's (it breaks the
// transfer), and a wheel turn's button press. Each event is timed on its
// own. Target: p99 under 50 us per event.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/support/latency_samples.h"
#include "runner/tests/text_automation/scratchpad/raw_input_events.h"
#include "runner/text_automation/scratchpad/transfer_guard.h"

namespace {

using runner::text_automation::DesktopWindows;
using runner::text_automation::SteadyAutomationClock;
using runner::text_automation::Subscription;
using runner::text_automation::WindowId;
using runner::text_automation::scratchpad::GuardInputState;
using runner::text_automation::scratchpad::TransferGuard;

using runner::text_automation::testing::kGuardEventIds;
using runner::text_automation::testing::kUserKeyboard;
using runner::text_automation::testing::kUserMouse;
using runner::text_automation::testing::kXtestPointer;
using runner::text_automation::testing::RawEvent;

constexpr WindowId kDestination = 0x2a00007;

// One window, in front, that stays as it was.
class OneWindow final : public DesktopWindows {
 public:
  std::optional<WindowId> activeWindow() override { return kDestination; }
  std::optional<int> windowPid(WindowId) override { return 2000; }
  std::optional<std::string> windowTitle(WindowId) override { return "Note - Editor"; }
  std::optional<std::vector<WindowId>> clientList() override { return std::vector<WindowId>{kDestination}; }
  bool activate(WindowId, std::chrono::milliseconds) override { return true; }
  Subscription onActiveWindowChanged(std::function<void(std::optional<WindowId>)>) override { return {}; }
  std::optional<std::filesystem::path> executableOf(int) override { return std::nullopt; }
};

class NothingHeld final : public GuardInputState {
 public:
  bool modifierOrButtonHeld() override { return false; }
  std::optional<WindowId> windowUnderPointer() override { return std::nullopt; }
};

void handleEvents(benchmark::State& state, const xcb_generic_event_t& event, bool own) {
  OneWindow windows;
  NothingHeld input;
  SteadyAutomationClock clock;
  TransferGuard guard(windows, input, clock, [] { return true; }, 1000);
  if (!guard.beginTransferInto(kDestination)) {
    state.SkipWithError("the transfer did not begin");
    return;
  }
  corvane::bench::LatencySamples event_us;
  for (auto _ : state) {
    // Re-armed outside the timing.
    if (own) guard.expectOwnButtons(1);
    const auto begin = std::chrono::steady_clock::now();
    guard.onEvent(runner::text_automation::scratchpad::DecodeGuardEvent(event, kGuardEventIds));
    event_us.add_since(begin);
  }
  event_us.report(state);
}

void BM_GuardOwnClickPress(benchmark::State& state) {
  handleEvents(state, RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 1, kXtestPointer), true);
}
void BM_GuardUserKey(benchmark::State& state) {
  handleEvents(state, RawEvent(XCB_INPUT_RAW_KEY_PRESS, 38, kUserKeyboard), false);
}
void BM_GuardWheelTurn(benchmark::State& state) {
  handleEvents(state, RawEvent(XCB_INPUT_RAW_BUTTON_PRESS, 4, kUserMouse), false);
}
BENCHMARK(BM_GuardOwnClickPress);
BENCHMARK(BM_GuardUserKey);
BENCHMARK(BM_GuardWheelTurn);

}  // namespace

BENCHMARK_MAIN();
