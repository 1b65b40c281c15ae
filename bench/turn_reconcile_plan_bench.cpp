// The app's two planners of a turn reconcile, on the UI thread once per end
// of turn: the full-text merge of a 200-word turn (the anchor test, the
// merge and the line-break restore) and the words-only reconcile of 200
// words. Targets: p99 under 1 ms each. The live slice has punctuation and
// paragraph breaks; the final differs in a dozen places (re-decoded words,
// drops, inserts, a joiner, a line break). Log records reach a sink that
// only counts them.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <variant>
#include <vector>

#include "app/core/logging/logging_service.h"
#include "app/injection/reconcile/full_turn_merge.h"
#include "app/injection/reconcile/words_only_reconciler.h"
#include "bench/support/latency_samples.h"

namespace {

class CountingSink : public app::LogSink {
 public:
  void publish(const app::LogRecord&) override { ++records; }
  std::int64_t records = 0;
};

const std::vector<app::Text>& vocabulary() {
  static const std::vector<app::Text> words = {
      U"the",     U"patient",   U"reports",  U"pain",      U"over",     U"last",       U"three",   U"days",
      U"with",    U"no",        U"fever",    U"chills",    U"or",       U"cough",      U"blood",   U"pressure",
      U"heart",   U"rate",      U"lungs",    U"clear",     U"to",       U"auscultation", U"abdomen", U"soft",
      U"plan",    U"continue",  U"metoprolol", U"twice",   U"daily",    U"follow",     U"up",      U"in",
      U"two",     U"weeks",     U"sodium",   U"potassium", U"history",  U"of",         U"atrial",  U"apixaban",
  };
  return words;
}

std::vector<app::Text> turnWords(std::size_t count, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<app::Text> out;
  for (std::size_t i = 0; i < count; ++i) out.push_back(vocabulary()[rng() % vocabulary().size()]);
  return out;
}

// The words with a comma after every 7th, a full stop and a capital after
// every 13th, and a paragraph break after every 40th.
app::Text liveText(const std::vector<app::Text>& words) {
  app::Text out(1, U' ');
  bool capital = true;
  for (std::size_t i = 0; i < words.size(); ++i) {
    app::Text word = words[i];
    if (capital) word[0] = static_cast<char32_t>(word[0] - U'a' + U'A');
    capital = false;
    out += word;
    if ((i + 1) % 40 == 0) {
      out += U".\n\n";
      capital = true;
    } else if ((i + 1) % 13 == 0) {
      out += U". ";
      capital = true;
    } else if ((i + 1) % 7 == 0) {
      out += U", ";
    } else {
      out += U' ';
    }
  }
  return out;
}

app::Text finalText(std::vector<app::Text> words) {
  // A dozen edits spread over the turn, from the back so positions hold.
  words[190] = U"metoprolol";
  words.insert(words.begin() + 170, U"today");
  words.erase(words.begin() + 150);
  words[130] += U"s";
  words.insert(words.begin() + 110, U"120/80");
  words.erase(words.begin() + 91);
  words.insert(words.begin() + 70, U"mild");
  words.erase(words.begin() + 50, words.begin() + 52);
  words[30] = U"paine";
  words.insert(words.begin() + 20, U"\nnew");
  words.insert(words.begin() + 10, U"um");
  app::Text out;
  for (const app::Text& word : words) {
    if (!out.empty() && word[0] != U'\n') out += U' ';
    out += word;
  }
  out += U'.';
  return out;
}

void BM_PlanFullTurnReplacement200Words(benchmark::State& state) {
  app::LogFacility facility([] { return std::chrono::system_clock::time_point{}; });
  facility.attach(std::make_shared<CountingSink>());
  app::LoggingService logging(facility);
  const auto words = turnWords(200, 7);
  const app::Text live = liveText(words);
  const app::Text final = finalText(words);
  corvane::bench::LatencySamples samples;
  bool merged = false;
  for (auto _ : state) {
    const auto start = corvane::bench::LatencySamples::Clock::now();
    app::TurnReplacementPlan plan = app::planFullTurnReplacement(live, 3, final, logging);
    const auto elapsed = samples.add_since(start);
    merged = std::holds_alternative<app::Text>(plan);
    benchmark::DoNotOptimize(plan);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  samples.report(state);
  state.counters["merged"] = merged ? 1 : 0;
}
BENCHMARK(BM_PlanFullTurnReplacement200Words)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ReconcileWordsOnly200Words(benchmark::State& state) {
  const auto words = turnWords(200, 7);
  const app::Text live = liveText(words);
  const app::Text final = finalText(words);
  corvane::bench::LatencySamples samples;
  std::int64_t edits = 0;
  for (auto _ : state) {
    const auto start = corvane::bench::LatencySamples::Clock::now();
    app::WordsOnlyMergeResult result = app::reconcileWordsOnly(live, final);
    const auto elapsed = samples.add_since(start);
    edits = result->substitutions + result->insertions + result->deletions;
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  samples.report(state);
  state.counters["word_edits"] = static_cast<double>(edits);
}
BENCHMARK(BM_ReconcileWordsOnly200Words)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
