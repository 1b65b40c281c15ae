// The dictation target's hot path while a MEDITECH control is focused: one
// foreground check (a reading taken, the foreground decision, the routing
// decision), which runs every 2 s and on every native focus change. The
// reading alternates between the MEDITECH tab and another application, so
// that every other check switches the mode and notifies the state's
// listener. The target of this path is a p99 under 20 µs; the repetitions
// report the spread.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <string>

#include "app/core/time/scheduler.h"
#include "app/targets/dareduziv_target.h"

namespace {

// Timers never fire here: the benchmark runs the checks itself.
class IdleScheduler final : public app::Scheduler {
 public:
  void after(std::chrono::milliseconds, std::function<void()>) override {}
};

QCoro::Task<> drive(app::DareduzivTarget& target) { co_await target.checkForeground(); }

void BM_ForegroundCheckAndRouting(benchmark::State& state) {
  IdleScheduler scheduler;
  bool inFront = true;
  const app::ForegroundAppRecord meditech{.exe = "chrome.exe", .documentKey = "tab-7", .titleShape = std::nullopt,
                                          .windowId = "0x3a00007"};
  const app::ForegroundAppRecord other{.exe = "gedit", .documentKey = std::nullopt, .titleShape = std::nullopt,
                                       .windowId = "0x4200003"};
  std::function<void(bool)> focus;
  app::DareduzivTarget target(app::DareduzivTargetDeps{
      .scheduler = scheduler,
      .foreground = {.read = [&]() -> QCoro::Task<app::ForegroundAppRecord> {
        co_return inFront ? meditech : other;
      }},
      .meditech = {.listenFocus =
                       [&focus](std::function<void(bool)> listener) {
                         focus = std::move(listener);
                         return app::CancelListening([] {});
                       }}});
  target.start();
  int switches = 0;
  target.listenState([&switches](const app::TextAutomationModeState&) { ++switches; });
  focus(true);
  for (auto _ : state) {
    inFront = !inFront;
    QCoro::Task<> check = drive(target);
    benchmark::DoNotOptimize(target.useBridge());
  }
  state.counters["switches"] = switches;
}
BENCHMARK(BM_ForegroundCheckAndRouting)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace
