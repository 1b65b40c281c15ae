// One verified range edit from applyEdits to its result, app side: the
// program's applier (coordinated edit, validation, selection and its
// read-back, the write, the refresh, the ledger record) over the fake
// desktop host, which answers at once. Each apply is timed on its own
// (p50, p99); between applies the field is set back.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include <qcoro/qcorotask.h>

#include "bench/support/fake_host_injection_world.h"
#include "bench/support/latency_samples.h"

namespace {

using app::Text;
using corvane::bench::LatencySamples;

// Named locals: g++ 12 mishandles braced temporaries inside a co_await.
QCoro::Task<> apply(app::RangeEditApplication& applier, app::FocusedTextInfo baseline, app::RangeApplyResult& out) {
  std::vector<app::RangeEdit> edits{app::RangeEdit{44, 48, U"severe", U"mild"}};
  app::RangeApplyOptions options;
  options.source = app::RecentEditSource::contextualEdit;
  Text label(U"Contextual edit");
  out = co_await applier.applyEdits(std::move(edits), std::move(baseline), std::move(label), std::move(options));
}

void BM_OneEditApply(benchmark::State& state) {
  corvane::bench::FakeHostInjectionWorld rig;
  const Text before = U"Subjective: patient seen for follow-up, has mild headache since Monday.";
  LatencySamples samples;
  app::RangeApplyResult result;
  for (auto _ : state) {
    state.PauseTiming();
    rig.field.reset(before);
    rig.host.calls.clear();
    rig.world.ledger().clear();
    app::FocusedTextInfoFields read = *rig.field.read(std::nullopt, std::nullopt).operator->();
    read.canSetSelection = true;
    read.canReplaceSelection = true;
    const app::FocusedTextInfo baseline(read);
    state.ResumeTiming();
    const auto start = LatencySamples::Clock::now();
    apply(rig.world.rangeEdits(), baseline, result);
    samples.add(LatencySamples::Clock::now() - start);
    benchmark::DoNotOptimize(result);
  }
  if (!result.success || rig.field.utf8().find("severe headache") == std::string::npos) {
    state.SkipWithError("the edit was not written");
  }
  samples.report(state);
}
BENCHMARK(BM_OneEditApply);

}  // namespace
