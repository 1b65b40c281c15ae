// Edit observation's work inside the controller's state updates: the diff of
// a 20,000-character read with one word changed, and a read applied to a
// watch holding 64 pending writes and 200 dictated spans.
// Targets (p99): diffObservedText under 2 ms; applySnapshot under 3 ms.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/postedit/observability/edit_diff.h"
#include "app/postedit/observability/watch_state.h"
#include "bench/support/latency_samples.h"

namespace {

using corvane::bench::LatencySamples;

// Words of ten characters ("word00001 ") up to `length` characters.
std::u32string longText(std::size_t length) {
  std::u32string text;
  for (int i = 0; text.size() < length; ++i) {
    std::string word = "word" + std::to_string(10000 + i % 90000) + " ";
    text += app::toText(word.substr(0, 10));
  }
  text.resize(length);
  return text;
}

std::u32string withOneWordChanged(std::u32string text) {
  text.replace(text.size() / 2 - text.size() / 2 % 10, 9, U"changed!!");
  return text;
}

void BM_DiffObservedText20000Characters(benchmark::State& state) {
  const std::u32string before = longText(20000);
  const std::u32string after = withOneWordChanged(before);
  LatencySamples samples;
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    benchmark::DoNotOptimize(app::diffObservedText(before, after));
    samples.add_since(start);
  }
  samples.report(state);
}
BENCHMARK(BM_DiffObservedText20000Characters);

void BM_ApplySnapshotWith64WritesAnd200Spans(benchmark::State& state) {
  using namespace app;
  const std::u32string baseline = longText(20000);
  const std::u32string after = withOneWordChanged(baseline);
  std::vector<DictatedSpan> spans;
  for (std::int64_t i = 0; i < 200; ++i) {
    const std::int64_t start = i * 100;
    spans.push_back(DictatedSpan({.start = start, .end = start + 50,
                                  .text = baseline.substr(static_cast<std::size_t>(start), 50), .sessionUuid = U"s"}));
  }
  EditObservationFields f = edit_watch::newWatch({.id = U"w", .focusKey = U"f", .rootWindowHandle = std::nullopt,
                                                  .originSessionUuid = U"s", .at = TimePoint::utc(0)})
                                .fields();
  f.baselineText = baseline;
  f.needsRebaseline = false;
  f.dictated = DictatedRanges({.spans = List<DictatedSpan>(std::move(spans))});
  EditObservation watch(std::move(f));
  for (int i = 0; i < 64; ++i) {
    watch = edit_watch::addPendingWrite(watch, PendingDictatedWrite({.text = U"dictated words", .startHint = i * 300}));
  }
  const ObservedTextSnapshot read({.focusKey = U"f", .text = after, .observedAt = TimePoint::utc(1'000'000),
                                   .coversWholeField = true});
  int ids = 0;
  const EditIdMaker makeId = [&ids] { return toText(std::to_string(++ids)); };
  LatencySamples samples;
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    benchmark::DoNotOptimize(edit_watch::applySnapshot(watch, read, makeId));
    samples.add_since(start);
  }
  samples.report(state);
}
BENCHMARK(BM_ApplySnapshotWith64WritesAnd200Spans);

}  // namespace
