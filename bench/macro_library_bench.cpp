// The macro library's work per keystroke in its search field: filter, sort
// and page 2,000 macros by the typed query over the keys the screen's model
// keeps for the list (target: p99 under 2 ms); a page of the whole list
// sorted by source, the heaviest order; and the first page after a change
// of the list, its keys made again.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/macros/macro_library.h"
#include "bench/support/latency_samples.h"

namespace {

using namespace app;

const char* const kRegions[] = {"knee", "shoulder", "hip", "abdomen", "chest", "neuro", "skin", "eye"};

std::vector<Macro> library(int count) {
  std::vector<Macro> out;
  for (int i = 0; i < count; ++i) {
    const std::string region = kRegions[i % std::size(kRegions)];
    const Text trigger = toText(region + " exam " + std::to_string(i));
    MacroFields f{.id = i + 1,
                  .name = trigger,
                  .text = toText(region + ": no swelling, full range of motion, strength 5 of 5.\nPlan: follow up."),
                  .audioTrigger = trigger};
    f.triggerType = i % 3 == 0 ? Text(U"GPT") : Text(U"DAREDUZIV");
    if (i % 11 == 0) f.dareduzivStatus = Text(U"off_duplicate");
    out.push_back(Macro(std::move(f)));
  }
  return out;
}

void BM_LibraryKeystroke(benchmark::State& state) {
  const std::vector<Macro> macros = library(2000);
  // The query as it is typed, one character more a keystroke.
  const std::string typed = "shoulder exam 1";
  const MacroLibraryIndex index(macros);
  MacroLibraryState libraryState;
  std::size_t at = 0;
  corvane::bench::LatencySamples samples(corvane::bench::LatencyUnit::micros);
  for (auto _ : state) {
    at = at % typed.size() + 1;
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    libraryState = withQuery(libraryState, toText(typed.substr(0, at)));
    benchmark::DoNotOptimize(paginateMacros(macros, index.filterAndSort(libraryState), libraryState->page));
    const auto elapsed = samples.add_since(begin);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  samples.report(state);
}
BENCHMARK(BM_LibraryKeystroke)->UseManualTime();

void BM_LibrarySortBySource(benchmark::State& state) {
  const std::vector<Macro> macros = library(2000);
  const MacroLibraryIndex index(macros);
  const MacroLibraryState bySource = toggleSort(MacroLibraryState(), MacroLibrarySortColumn::source);
  corvane::bench::LatencySamples samples(corvane::bench::LatencyUnit::micros);
  for (auto _ : state) {
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    benchmark::DoNotOptimize(paginateMacros(macros, index.filterAndSort(bySource), 3));
    const auto elapsed = samples.add_since(begin);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  samples.report(state);
}
BENCHMARK(BM_LibrarySortBySource)->UseManualTime();

void BM_LibraryListChanged(benchmark::State& state) {
  const std::vector<Macro> macros = library(2000);
  const MacroLibraryState searched = withQuery(MacroLibraryState(), U"shoulder");
  corvane::bench::LatencySamples samples(corvane::bench::LatencyUnit::micros);
  for (auto _ : state) {
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    const MacroLibraryIndex index(macros);
    benchmark::DoNotOptimize(paginateMacros(macros, index.filterAndSort(searched), 0));
    const auto elapsed = samples.add_since(begin);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  samples.report(state);
}
BENCHMARK(BM_LibraryListChanged)->UseManualTime();

}  // namespace
