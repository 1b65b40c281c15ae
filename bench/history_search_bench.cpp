// The history search over 10,000 indexed sessions of about 1,200
// characters: a query that only the oldest holds (a full scan for the first
// page; target p99 < 50 ms), a common word (target p99 < 5 ms), indexing
// all of them with the UI thread's longest slice between two turns of the
// loop (target < 8 ms), and a page of 50 merged against 10,000 loaded rows
// (target p99 < 10 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "app/core/time/scheduler.h"
#include "app/history/history_grouping.h"
#include "app/history/history_search_index.h"
#include "bench/bench_qt_application.h"
#include "bench/support/latency_samples.h"

namespace {

using corvane::bench::LatencySamples;
using corvane::bench::LatencyUnit;

constexpr int kSessions = 10000;

// About 1,200 characters of clinical prose; the oldest session alone holds
// "zygomatic".
app::Text transcriptOf(int i, bool oldest) {
  static const char* words[] = {"patient", "reports", "mild", "pain", "in", "the", "left", "knee", "after",
                                "walking", "denies", "fever", "blood", "pressure", "stable", "plan", "follow",
                                "up", "in", "two", "weeks", "continue", "current", "medication"};
  std::string text;
  unsigned seed = static_cast<unsigned>(i) * 2654435761u;
  while (text.size() < 1200) {
    seed = seed * 1103515245u + 12345u;
    text += words[(seed >> 16) % (sizeof words / sizeof *words)];
    text += ' ';
  }
  if (oldest) text += "zygomatic arch tenderness";
  return app::toText(text);
}

std::vector<app::DareduzivSession> sessions(int count = kSessions) {
  std::vector<app::DareduzivSession> out;
  out.reserve(static_cast<std::size_t>(count));
  const std::int64_t newest = 1741780800LL * 1000000LL;
  for (int i = 0; i < count; ++i) {
    out.emplace_back(app::DareduzivSessionFields{.sessionId = app::toText("s" + std::to_string(i)),
                                                 .transcript = transcriptOf(i, i == kSessions - 1),
                                                 .timestamp = app::TimePoint::local(newest - i * 3600LL * 1000000LL),
                                                 .durationMs = 60000,
                                                 .wordCount = 200});
  }
  return out;
}

// Runs `task` on the loop to its end.
void drive(QCoro::Task<> task) {
  bool done = false;
  auto watch = [&]() -> QCoro::Task<> {
    co_await std::move(task);
    done = true;
  };
  QCoro::Task<> watching = watch();
  while (!done) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

struct IndexedHistory {
  IndexedHistory() {
    bench::application();
    setenv("TZ", "UTC", 1), tzset();
    drive(index.addSessions(sessions()));
  }
  app::QtScheduler scheduler;
  app::HistorySearchIndex index{scheduler};
};

IndexedHistory& indexed() {
  static IndexedHistory history;
  return history;
}

void BM_HistorySearchOldestOnly(benchmark::State& state) {
  IndexedHistory& history = indexed();
  LatencySamples samples(LatencyUnit::millis);
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    app::HistorySearchCursor cursor(history.index, U"zygomatic");
    const app::HistorySearchPage page = cursor.nextPage();
    samples.add_since(start);
    benchmark::DoNotOptimize(page.hits.size());
    if (page.hits.size() != 1) state.SkipWithError("the oldest session was not found");
  }
  samples.report(state);
}
BENCHMARK(BM_HistorySearchOldestOnly)->Unit(benchmark::kMillisecond)->Iterations(200);

void BM_HistorySearchCommonWord(benchmark::State& state) {
  IndexedHistory& history = indexed();
  LatencySamples samples(LatencyUnit::millis);
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    app::HistorySearchCursor cursor(history.index, U"knee");
    const app::HistorySearchPage page = cursor.nextPage();
    samples.add_since(start);
    benchmark::DoNotOptimize(page.hits.size());
  }
  samples.report(state);
}
BENCHMARK(BM_HistorySearchCommonWord)->Unit(benchmark::kMillisecond)->Iterations(500);

// The longest stretch the UI thread spends without returning to the loop
// while all 10,000 sessions are indexed: a 0 ms timer that re-arms itself
// notes each gap.
void BM_HistorySearchIndexingSlices(benchmark::State& state) {
  bench::application();
  const std::vector<app::DareduzivSession> all = sessions();
  double longest = 0;
  double first = -1;
  for (auto _ : state) {
    app::QtScheduler scheduler;
    app::HistorySearchIndex index(scheduler);
    auto last = std::chrono::steady_clock::now();
    QTimer ticker;
    ticker.setInterval(0);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      const auto now = std::chrono::steady_clock::now();
      const double slice = std::chrono::duration<double, std::milli>(now - last).count();
      if (first < 0) first = slice;
      longest = std::max(longest, slice);
      last = now;
    });
    // The sessions are the caller's already; they move in.
    std::vector<app::DareduzivSession> handed = all;
    ticker.start();
    last = std::chrono::steady_clock::now();
    drive(index.addSessions(std::move(handed)));
    ticker.stop();
  }
  state.counters["longest_slice_ms"] = longest;
  // The call's own start: the new sessions picked from those held.
  state.counters["first_slice_ms"] = first;
}
BENCHMARK(BM_HistorySearchIndexingSlices)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HistoryPageMerge(benchmark::State& state) {
  setenv("TZ", "UTC", 1), tzset();
  const std::vector<app::DareduzivSession> all = sessions(kSessions + 50);
  const std::vector<app::DareduzivSession> loaded(all.begin(), all.begin() + kSessions);
  const std::vector<app::DareduzivSession> page(all.end() - 50, all.end());
  const app::List<app::HistoryDayGroup> groups = app::groupSessionsByDay(loaded);
  LatencySamples samples(LatencyUnit::millis);
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    const app::List<app::HistoryDayGroup> merged = app::mergePage(groups, page);
    samples.add_since(start);
    benchmark::DoNotOptimize(merged.size());
  }
  samples.report(state);
}
BENCHMARK(BM_HistoryPageMerge)->Unit(benchmark::kMillisecond)->Iterations(500);

}  // namespace
