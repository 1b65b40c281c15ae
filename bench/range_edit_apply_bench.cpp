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

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/orchestrator/injection_world.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "bench/support/latency_samples.h"

namespace {

using app::Text;
using corvane::bench::LatencySamples;

class SilentEngine final : public app::EngineContextLink {
 public:
  QCoro::Task<app::Outcome<app::Unit>> sendCaretContext(app::CaretContextReport,
                                                        std::chrono::milliseconds) override {
    return done();
  }
  QCoro::Task<app::Outcome<app::Unit>> syncTail(Text, std::chrono::milliseconds) override { return done(); }

 private:
  static QCoro::Task<app::Outcome<app::Unit>> done() { co_return app::Unit{}; }
};

// The clean path waits for nothing.
class NoTimers final : public app::Scheduler {
 public:
  void after(std::chrono::milliseconds, std::function<void()>) override {}
};

// Named locals: g++ 12 mishandles braced temporaries inside a co_await.
QCoro::Task<> apply(app::RangeEditApplication& applier, app::FocusedTextInfo baseline, app::RangeApplyResult& out) {
  std::vector<app::RangeEdit> edits{app::RangeEdit{44, 48, U"severe", U"mild"}};
  app::RangeApplyOptions options;
  options.source = app::RecentEditSource::contextualEdit;
  Text label(U"Contextual edit");
  out = co_await applier.applyEdits(std::move(edits), std::move(baseline), std::move(label), std::move(options));
}

void BM_OneEditApply(benchmark::State& state) {
  app::LogFacility facility([] { return std::chrono::system_clock::time_point{}; });
  app::LoggingService logging(facility);
  app::test::FakeField field;
  app::test::FakeUiAutomationHost host(field);
  std::shared_ptr<app::TextDatasource> desktop = std::make_shared<app::LocalTextDatasource>(host.invoke());
  app::TextAutomation automation([desktop] { return desktop; }, logging);
  app::TranscriptProcessor transcript(logging);
  SilentEngine engine;
  NoTimers timers;
  app::InjectionWorld world(
      {.automation = automation, .transcript = transcript, .engine = engine, .logging = logging, .scheduler = timers});
  const Text before = U"Subjective: patient seen for follow-up, has mild headache since Monday.";
  LatencySamples samples;
  app::RangeApplyResult result;
  for (auto _ : state) {
    state.PauseTiming();
    field.reset(before);
    host.calls.clear();
    world.ledger().clear();
    app::FocusedTextInfoFields read = *field.read(std::nullopt, std::nullopt).operator->();
    read.canSetSelection = true;
    read.canReplaceSelection = true;
    const app::FocusedTextInfo baseline(read);
    state.ResumeTiming();
    const auto start = LatencySamples::Clock::now();
    apply(world.rangeEdits(), baseline, result);
    samples.add(LatencySamples::Clock::now() - start);
    benchmark::DoNotOptimize(result);
  }
  if (!result.success || field.utf8().find("severe headache") == std::string::npos) {
    state.SkipWithError("the edit was not written");
  }
  samples.report(state);
}
BENCHMARK(BM_OneEditApply);

}  // namespace
