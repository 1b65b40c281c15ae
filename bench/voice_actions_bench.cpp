// The voice command matching that every commit goes through, and the field
// searches of the phrase actions (targets: p99 under 2 ms for the matching
// of a 60-word commit with 300 macros and a look-back; under 10 ms for
// finding three words in 50,000 characters by the approximate strategy;
// under 0.5 ms for the sentence spans round a caret in 100,000 characters).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "app/voice_actions/matching/command_lookback_buffer.h"
#include "app/voice_actions/matching/command_phrase_matcher.h"
#include "app/voice_actions/matching/macro_trigger_matcher.h"
#include "app/voice_actions/matching/parameterized_command_matcher.h"
#include "app/voice_actions/text/occurrence_finder.h"
#include "app/voice_actions/text/text_units.h"
#include "bench/support/latency_samples.h"

namespace {

using namespace app;

const char32_t* const kWords[] = {U"patient", U"reports", U"intermittent", U"chest", U"tightness", U"on",
                                  U"exertion", U"for", U"three", U"weeks", U"relieved", U"by",
                                  U"rest", U"within", U"ten", U"minutes", U"and", U"not"};

Text words(std::size_t count) {
  Text out;
  for (std::size_t i = 0; i < count; ++i) {
    if (!out.empty()) out += U' ';
    out += kWords[i % std::size(kWords)];
  }
  return out;
}

template <class F>
void run(benchmark::State& state, F&& body, corvane::bench::LatencyUnit unit) {
  corvane::bench::LatencySamples samples(unit);
  for (auto _ : state) {
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    body();
    const auto elapsed = samples.add_since(begin);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
  }
  samples.report(state);
}

void BM_CommitMatching(benchmark::State& state) {
  std::vector<Macro> many;
  for (int i = 0; i < 300; ++i) {
    const Text trigger = toText("template number " + std::to_string(i) + " normal");
    many.push_back(Macro({.name = trigger, .text = i % 2 ? U"Line one\nLine two" : U"one line", .audioTrigger = trigger}));
  }
  const List<Macro> macros(std::move(many));
  const CommandPhraseMatcher phrases([] { return false; });
  const ParameterizedCommandMatcher parameterized;
  CommandLookbackBuffer buffer;
  buffer.joinWithHeld(U"x");
  buffer.recordTail(U"x", words(12));
  const CommandLookbackText lookback = buffer.joinWithHeld(words(60));
  run(
      state,
      [&] {
        benchmark::DoNotOptimize(parameterized.bestMatch(lookback.joined, {}, lookback));
        benchmark::DoNotOptimize(phrases.findBestMatchAcrossChunks(lookback));
        benchmark::DoNotOptimize(matchMacroTriggerAcrossChunks(lookback, macros, {.inlineOnly = true}));
        benchmark::DoNotOptimize(matchMacroTriggerAcrossChunks(lookback, macros, {.inlineOnly = false}));
      },
      corvane::bench::LatencyUnit::micros);
}
BENCHMARK(BM_CommitMatching)->UseManualTime();

void BM_OccurrenceApproximate(benchmark::State& state) {
  Text text;
  while (text.size() < 50'000) text += words(18) + U". ";
  // Three words nowhere exact and unlike by sound, one letter off each:
  // the search reaches the approximate strategy.
  const Text needle = U"pintermittent dhest wightness";
  const OccurrenceFinder finder;
  bool found = false;
  run(
      state,
      [&] {
        const auto occurrence = finder.find(text, needle, 25'000);
        found = occurrence && !occurrence->exact;
        benchmark::DoNotOptimize(occurrence);
      },
      corvane::bench::LatencyUnit::millis);
  state.counters["found"] = found ? 1 : 0;
}
BENCHMARK(BM_OccurrenceApproximate)->UseManualTime();

void BM_SentenceSpans(benchmark::State& state) {
  Text text;
  while (text.size() < 100'000) text += words(18) + U". ";
  const FocusedTextInfo read({.text = text, .caret = 50'000, .selectionStart = 50'000, .selectionEnd = 50'000});
  run(
      state,
      [&] {
        benchmark::DoNotOptimize(text_units::previousSentenceSpan(read));
        benchmark::DoNotOptimize(text_units::nextSentenceSpan(read));
      },
      corvane::bench::LatencyUnit::micros);
}
BENCHMARK(BM_SentenceSpans)->UseManualTime();

}  // namespace
