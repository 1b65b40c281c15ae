// Recording one edit window in a full ledger: 48 windows and 5,000
// dictation spans, each write landing at the start of the field so that
// every window and every span moves (the most work one write can cause).
// Log records reach a sink that only counts them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <QObject>

#include "app/core/logging/logging_service.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "bench/support/latency_samples.h"

namespace {

class CountingSink : public app::LogSink {
 public:
  void publish(const app::LogRecord&) override { ++records; }
  std::int64_t records = 0;
};

class FixedClock final : public app::WallClock {
 public:
  app::TimePoint now() const override { return app::TimePoint::local(1'700'000'000'000'000); }
};

constexpr std::int64_t kSpans = 5000;
// Each span is a word and the space after it.
constexpr std::int64_t kSpanLength = 6;

// A ledger holding kSpans dictation spans, the newest 48 of them also
// windows.
std::unique_ptr<app::RecentEditLedger> fullLedger(app::LoggingService& logging, const app::WallClock& clock,
                                                  QObject& context) {
  auto ledger = std::make_unique<app::RecentEditLedger>(logging, clock, context);
  for (std::int64_t i = 0; i < kSpans; ++i) {
    ledger->recordEditWindow(app::EditWindowWrite{.start = i * kSpanLength,
                                                  .afterText = U"word. ",
                                                  .source = app::RecentEditSource::dareduzivCommit,
                                                  .focusKey = U"atspi:1.42/field",
                                                  .commitId = U"c"});
  }
  return ledger;
}

void BM_RecordEditWindowInAFullLedger(benchmark::State& state) {
  app::LogFacility facility([] { return std::chrono::system_clock::time_point{}; });
  auto sink = std::make_shared<CountingSink>();
  facility.attach(sink);
  app::LoggingService logging(facility);
  FixedClock clock;
  QObject context;
  std::unique_ptr<app::RecentEditLedger> ledger = fullLedger(logging, clock, context);
  corvane::bench::LatencySamples samples;
  std::int64_t recorded = 0;
  for (auto _ : state) {
    // Every write adds a span: start again from the full ledger before the
    // count has grown by a tenth.
    if (recorded == kSpans / 10) {
      ledger = fullLedger(logging, clock, context);
      recorded = 0;
    }
    const app::EditWindowWrite write{.start = 0,
                                     .afterText = U"Heart rate 72. ",
                                     .source = app::RecentEditSource::dareduzivCommit,
                                     .focusKey = U"atspi:1.42/field",
                                     .commitId = U"c-next",
                                     .boundaryKind = U"hard_pause"};
    const auto start = corvane::bench::LatencySamples::Clock::now();
    std::optional<app::RecentEditWindow> window = ledger->recordEditWindow(write);
    const auto elapsed = samples.add_since(start);
    benchmark::DoNotOptimize(window);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    ++recorded;
  }
  samples.report(state);
  state.counters["spans"] = static_cast<double>(ledger->dareduzivSpans().size());
  state.counters["windows"] = static_cast<double>(ledger->windowsSnapshot().size());
}
BENCHMARK(BM_RecordEditWindowInAFullLedger)->Iterations(5000)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
