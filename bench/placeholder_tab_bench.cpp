// One Tab from a caret before a tracked macro's markers to the next marker
// selected (target: p99 under 5 ms): the coordinated Tab edit over the
// program's injection side and the fake desktop host, which answers at
// once: the windowed read, the macro located in it, the marker chosen and
// selected with its own text expected. The macro sits in a 20,000-character
// note; between Tabs the caret is put back. The service's own short pauses
// (the step's settle before it reads) pass on the fake clock at once, so
// the figure is the work of a Tab, not those waits.
#include <benchmark/benchmark.h>

#include <functional>
#include <vector>

#include <qcoro/qcorotask.h>

#include "bench/support/fake_host_injection_world.h"
#include "bench/support/latency_samples.h"

namespace {

using app::Text;
using corvane::bench::LatencySamples;

// Timers that run only when asked: the service's short pauses are let
// through as they come; the coordinator's bound of each Tab (seconds)
// never fires.
class HeldTimers final : public app::Scheduler {
 public:
  void after(std::chrono::milliseconds delay, std::function<void()> action) override {
    (delay < std::chrono::seconds(1) ? pauses : held).push_back(std::move(action));
  }
  // Runs the pauses due, and those they start in turn.
  void runPauses() {
    while (!pauses.empty()) {
      auto actions = std::move(pauses);
      pauses.clear();
      for (auto& action : actions) action();
    }
  }
  std::vector<std::function<void()>> pauses;
  std::vector<std::function<void()>> held;
};

QCoro::Task<> insert(app::FieldPlaceholderService& service, bool& done) {
  const app::Outcome<app::PlaceholderSession> inserted = co_await service.insertMacro(
      U"Knee exam: {{side}} knee, effusion {{effusion}}, range of motion {{rom}} degrees.");
  done = inserted.ok();
}

QCoro::Task<> tab(app::FieldPlaceholderService& service, bool& ok) {
  const app::Outcome<app::Unit> moved = co_await service.tabNavigateEdit(true);
  ok = moved.ok();
}

void BM_TabToNextPlaceholder(benchmark::State& state) {
  corvane::bench::FakeHostInjectionWorld base;
  HeldTimers timers;
  app::InjectionWorld world{{.automation = base.automation,
                             .transcript = base.transcript,
                             .engine = base.engine,
                             .logging = base.logging,
                             .scheduler = timers}};
  Text note;
  while (note.size() < 20'000) note += U"Patient reports intermittent pain on stairs. ";
  base.field.reset(note, static_cast<std::int64_t>(note.size()));
  bool inserted = false;
  auto inserting = insert(world.placeholders(), inserted);
  timers.runPauses();
  if (!inserted) {
    state.SkipWithError("the macro was not inserted");
    return;
  }
  const std::int64_t macroStart = world.placeholders().trackedMacro().value()->anchorOffset;
  LatencySamples samples;
  bool ok = false;
  for (auto _ : state) {
    state.PauseTiming();
    base.field.placeCaret(macroStart);
    base.host.calls.clear();
    timers.held.clear();
    ok = false;
    state.ResumeTiming();
    const auto start = LatencySamples::Clock::now();
    auto moving = tab(world.placeholders(), ok);
    timers.runPauses();
    samples.add(LatencySamples::Clock::now() - start);
  }
  if (!ok || base.field.selectionEnd() - base.field.selectionStart() != 8) {
    state.SkipWithError("the Tab did not select the first marker");
  }
  samples.report(state);
}
BENCHMARK(BM_TabToNextPlaceholder);

}  // namespace
