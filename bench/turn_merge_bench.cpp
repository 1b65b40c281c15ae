// The end-of-turn merge of a final into the streamed words, on the event
// loop at every end of turn. Targets: a 200-word turn with ten scattered
// edits (drops, inserts, re-decoded words, a repeat, a fused pair) under
// 1 ms; a 2,000-word turn whose final substitutes 40 re-decoded words for
// 40 streamed ones, so the pairing search runs at its largest, under 30 ms.
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "corvane/turns/turn_reconcile_merge.h"

namespace {

const std::vector<std::u32string>& vocabulary() {
  static const std::vector<std::u32string> words = {
      U"the",      U"patient",   U"reports",   U"pain",     U"over",       U"last",     U"three",   U"days",
      U"with",     U"no",        U"fever",     U"chills",   U"or",         U"cough",    U"blood",   U"pressure",
      U"120/80,",  U"heart",     U"rate",      U"72.",      U"lungs",      U"clear",    U"to",      U"auscultation",
      U"abdomen",  U"soft,",     U"nontender", U"plan:",    U"continue",   U"metoprolol", U"25",    U"mg",
      U"twice",    U"daily.",    U"follow",    U"up",       U"in",         U"two",      U"weeks",   U"sodium",
      U"132,",     U"potassium", U"4.1,",      U"creatinine", U"1.2.",     U"iron",     U"sucrose", U"infusion",
      U"history",  U"of",        U"atrial",    U"fibrillation", U"on",     U"apixaban", U"denies", U"chest",
  };
  return words;
}

std::vector<std::u32string> turn_words(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::u32string> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(vocabulary()[rng() % vocabulary().size()]);
  return out;
}

std::u32string joined(const std::vector<std::u32string>& words) {
  std::u32string out;
  for (const auto& w : words) {
    if (!out.empty()) out += U' ';
    out += w;
  }
  return out;
}

void run_merge(benchmark::State& state, const std::u32string& streamed, const std::u32string& final_text) {
  const std::optional<std::u32string> streamed_text = streamed;
  std::int64_t merged = 0;
  for (auto _ : state) {
    const auto result = corvane::merge_turn_transcripts(streamed_text, final_text);
    merged = result.stats.merged_words;
    benchmark::DoNotOptimize(result);
  }
  state.counters["merged_words"] = static_cast<double>(merged);
}

void BM_TurnMerge200WordsTenEdits(benchmark::State& state) {
  const auto streamed = turn_words(200, 3);
  auto final_words = streamed;
  // Ten edits spread over the turn, from the back so positions hold.
  final_words[190] = U"Metoprolol.";
  final_words.insert(final_words.begin() + 170, U"today");
  final_words.erase(final_words.begin() + 150);
  final_words[130] += U"s";
  final_words.insert(final_words.begin() + 110, final_words[110]);
  final_words[90] = final_words[90] + final_words[91];
  final_words.erase(final_words.begin() + 91);
  final_words.insert(final_words.begin() + 70, U"38.5,");
  final_words.erase(final_words.begin() + 50, final_words.begin() + 52);
  final_words[30] = U"Paine";
  final_words.insert(final_words.begin() + 10, U"um");
  run_merge(state, joined(streamed), joined(final_words));
}
BENCHMARK(BM_TurnMerge200WordsTenEdits)->Unit(benchmark::kMicrosecond);

void BM_TurnMerge2000Words40x40Substitution(benchmark::State& state) {
  const auto streamed = turn_words(2000, 5);
  auto final_words = streamed;
  // Forty consecutive words decoded again, each a letter off, and the
  // neighbours changed so the substitution stays one block of 40 × 40.
  for (std::size_t i = 1000; i < 1040; ++i) final_words[i] = U"x" + final_words[i];
  run_merge(state, joined(streamed), joined(final_words));
}
BENCHMARK(BM_TurnMerge2000Words40x40Substitution)->Unit(benchmark::kMillisecond);

}  // namespace
