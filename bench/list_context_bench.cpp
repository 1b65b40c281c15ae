// The list at the caret, as the continuation gate asks for it at every gated
// "next item" while the tracker is idle: the text before the caret may be a
// whole document, but only its last lines decide. The time per check should
// stay level from the /16384 to the /262144 rows.
#include <benchmark/benchmark.h>

#include <string>

#include "corvane/commands/list_context.h"
#include "corvane/commands/list_tracker.h"

namespace {

// About `chars` characters of notes ending in `tail`.
std::u32string document(std::size_t chars, std::u32string_view tail) {
  const std::u32string_view paragraph =
      U"Patient seen in clinic today. Reports improved sleep and less pain.\n"
      U"1. Aspirin 81 mg daily\n2. Metformin 500 mg twice daily\n\n";
  std::u32string text;
  while (text.size() < chars) text += paragraph;
  text += tail;
  return text;
}

void run(benchmark::State& state, std::u32string_view tail) {
  const std::u32string text = document(static_cast<std::size_t>(state.range(0)), tail);
  for (auto _ : state) {
    auto seed = corvane::infer_list_seed(text);
    benchmark::DoNotOptimize(seed);
  }
}

void BM_InferListSeedInAList(benchmark::State& state) { run(state, U"Plan:\n3. Atorvastatin 40 mg\n"); }
BENCHMARK(BM_InferListSeedInAList)->Arg(16 * 1024)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);

// An editor's bare "1." under a run of bare markers walks up to the item.
void BM_InferListSeedUnderBareMarkers(benchmark::State& state) {
  run(state, U"3. Atorvastatin\n2.\n\u2022\n-\n1.");
}
BENCHMARK(BM_InferListSeedUnderBareMarkers)->Arg(16 * 1024)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);

void BM_InferListSeedInProse(benchmark::State& state) { run(state, U"The next item on the plan is rest"); }
BENCHMARK(BM_InferListSeedInProse)->Arg(16 * 1024)->Arg(256 * 1024)->Unit(benchmark::kMicrosecond);

}  // namespace
