// The local rules for bare spoken marks on the commit path, and the caret
// context every commit reads. Each call is timed on its own; the p99 is
// reported as a counter. Targets: a 60-word commit with three candidates
// resolved against a 70-word context under 100 µs; context_for_commit with
// a full bridge (32 entries) under 20 µs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "base/utf.h"
#include "bench/support/latency_samples.h"
#include "corvane/commit/caret_context.h"
#include "corvane/format/spoken_mark_resolution.h"

namespace {

std::u32string words(int count, std::u32string_view filler) {
  std::u32string out;
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += U' ';
    out += filler;
    out += base::utf8_to_u32(std::to_string(i % 10));
  }
  return out;
}

template <class Fn>
void timed(benchmark::State& state, Fn&& fn) {
  corvane::bench::LatencySamples samples_us;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    fn();
    samples_us.add_since(started);
  }
  samples_us.report(state);
}

void BM_LocalResolutionOfASixtyWordCommit(benchmark::State& state) {
  // 60 dictated words and three candidates: a heading mark, a kept organ and
  // a quote that opens.
  const std::u32string commit = U"Plan colon " + words(20, U"word") + U" of the sigmoid colon " +
                                words(20, U"text") + U" she said quote fine " + words(10, U"more");
  const std::u32string context_before = words(70, U"before") + U" ";
  timed(state, [&] {
    corvane::LocalResolution resolution =
        corvane::resolve_ambiguous_spoken_punctuation(commit, {.context_before = context_before});
    benchmark::DoNotOptimize(resolution);
  });
}
BENCHMARK(BM_LocalResolutionOfASixtyWordCommit)->Unit(benchmark::kMicrosecond)->Iterations(5000);

void BM_ContextForCommitWithAFullBridge(benchmark::State& state) {
  double now = 0;
  corvane::CaretContextTracker tracker(std::nullopt, std::nullopt, [&] { return now; });
  tracker.update_caret(words(200, U"before") + U" ", words(100, U"after"), "field", "");
  for (int i = 0; i < 32; ++i) {
    tracker.record_injected(words(12, U"injected") + U".", "k_" + std::to_string(i),
                            {.back_delete_count = i % 3 == 0 ? 1 : 0, .back_delete_char = U".", .flush = i % 3 == 0});
  }
  timed(state, [&] {
    corvane::InjectionContext context = tracker.context_for_commit();
    benchmark::DoNotOptimize(context);
  });
}
BENCHMARK(BM_ContextForCommitWithAFullBridge)->Unit(benchmark::kMicrosecond)->Iterations(20000);

}  // namespace
