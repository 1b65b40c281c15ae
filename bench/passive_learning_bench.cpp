// Passive learning's evaluation of one user edit, inside the 1 s poll: the
// word regions of a 2,000-character changed stretch, and the local
// heuristics of a candidate against a 200-entry dictionary.
// Targets (p99): extractEditRegions under 1 ms; CandidateHeuristics.evaluate
// under 200 µs.
#include <benchmark/benchmark.h>

#include <string>
#include <variant>
#include <vector>

#include "app/postedit/learning/candidate_heuristics.h"
#include "app/postedit/learning/edit_regions.h"
#include "bench/support/latency_samples.h"

namespace {

using corvane::bench::LatencySamples;

// `count` words of nine letters and a space ("wordaaaaa "), each its own.
std::u32string words(int count, int first = 0) {
  std::u32string text;
  for (int i = first; i < first + count; ++i) {
    std::u32string word = U"word";
    for (int n = i, k = 0; k < 5; ++k, n /= 26) word += static_cast<char32_t>(U'a' + n % 26);
    text += word + U" ";
  }
  return text;
}

void BM_ExtractEditRegionsOver2000CharacterStretch(benchmark::State& state) {
  // 200 words (2,000 characters) between untouched text, five of them
  // replaced from the first to the last: the stretch spans all 200 tokens
  // and the diff gives five hunks.
  const std::u32string before = words(100, 1000);
  const std::u32string after = words(100, 2000);
  const std::u32string original = words(200);
  std::u32string edited = original;
  for (const int word : {0, 50, 100, 150, 199}) edited.replace(static_cast<std::size_t>(word) * 10, 9, U"corrected");
  const std::u32string oldText = before + original + after;
  const std::u32string newText = before + edited + after;
  if (app::extractEditRegions(oldText, newText).size() != 5) {
    state.SkipWithError("the edit did not give five regions");
    return;
  }
  LatencySamples samples;
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    benchmark::DoNotOptimize(app::extractEditRegions(oldText, newText));
    samples.add_since(start);
  }
  samples.report(state);
}
BENCHMARK(BM_ExtractEditRegionsOver2000CharacterStretch);

void BM_CandidateHeuristicsAgainst200Entries(benchmark::State& state) {
  // Entries that none of the dictionary checks stops at early: the whole
  // list is read for each of them.
  std::vector<app::PersonalDictionaryEntry> entries;
  for (int i = 0; i < 200; ++i) {
    const std::u32string word = words(1, i * 7).substr(0, 9);
    entries.push_back(app::PersonalDictionaryEntry(
        {.id = i + 1, .misspelledText = word + U"x", .correctText = word}));
  }
  const app::CandidateHeuristics heuristics;
  if (!std::holds_alternative<app::HeuristicVerdictAccept>(heuristics.evaluate(U"hypertension", entries, U"hypertention"))) {
    state.SkipWithError("the candidate was rejected");
    return;
  }
  LatencySamples samples;
  for (auto _ : state) {
    const auto start = LatencySamples::Clock::now();
    benchmark::DoNotOptimize(heuristics.evaluate(U"hypertension", entries, U"hypertention"));
    samples.add_since(start);
  }
  samples.report(state);
}
BENCHMARK(BM_CandidateHeuristicsAgainst200Entries);

}  // namespace
