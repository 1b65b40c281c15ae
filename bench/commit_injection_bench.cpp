// One short commit from the app's commit intake to the insertText call on
// the desktop host: processAndInject through the program's injection side
// (coordinated edit, the field read, planning, the caret check, the tail
// restore, the fast path's seam rules) over the fake desktop host, which
// answers at once. The time runs until the host has answered insertText;
// the caret report that follows the write is not in it. Each commit is
// timed on its own (p50, p99); between commits the field is set back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>

#include <qcoro/qcorotask.h>

#include "bench/support/fake_host_injection_world.h"
#include "bench/support/latency_samples.h"

namespace {

using app::Text;
using corvane::bench::LatencySamples;

QCoro::Task<> inject(app::TextInjectionOrchestrator& orchestrator, Text text, app::InjectionResult& out) {
  out = co_await orchestrator.processAndInject(std::move(text), U"hard_pause", U"c1", {}, std::nullopt, {});
}

void BM_CommitToInsertText(benchmark::State& state) {
  corvane::bench::FakeHostInjectionWorld rig;
  const Text before = U"Subjective: patient seen for follow-up of hypertension.";
  LatencySamples samples;
  app::InjectionResult result;
  for (auto _ : state) {
    state.PauseTiming();
    rig.field.reset(before);
    rig.host.calls.clear();
    rig.transcript.startSession(false);
    LatencySamples::Clock::time_point written{};
    rig.host.fail("insertText", {.after = [&written](app::test::FakeField&) { written = LatencySamples::Clock::now(); }});
    state.ResumeTiming();
    const auto start = LatencySamples::Clock::now();
    inject(rig.world.orchestrator(), U"Heart rate 72, BP 130/80.", result);
    samples.add(written - start);
    benchmark::DoNotOptimize(result);
  }
  if (!result->success || rig.field.utf8().find("Heart rate 72") == std::string::npos) {
    state.SkipWithError("the commit was not written");
  }
  samples.report(state);
}
BENCHMARK(BM_CommitToInsertText);

}  // namespace
