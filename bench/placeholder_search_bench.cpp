// Finding a macro's placeholders and the macro itself in long notes.
// Targets: every marker of a 256,000-character read p99 under 2 ms (the
// widest read navigation makes); a 3,000-character macro located in a
// 100,000-character field p99 under 3 ms (accept-all, clear and navigation
// locate it on every step). The note holds CR LF breaks, zero-width marks
// and unclosed markers, as fields hand them back.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "app/placeholders/macro_range.h"
#include "app/placeholders/macro_template.h"
#include "app/placeholders/placeholder_tokens.h"
#include "bench/support/latency_samples.h"

namespace {

const app::Text kSentences[] = {
    U"The patient reports the headache improved after the {{dose}} dose.\r\n",
    U"Blood pressure [128/82], heart rate 72, the lungs are clear. ",
    U"Plan: continue the current\u200B medication and review in {{interval}}.\r\n\r\n",
    U"No new complaints; the wound {{ is healing [well] without signs of infection. ",
};

app::Text note(std::size_t chars) {
  app::Text text;
  for (std::size_t i = 0; text.size() < chars; ++i) text += kSentences[i % 4];
  text.resize(chars);
  return text;
}

void BM_FindPlaceholderMatches(benchmark::State& state) {
  const app::Text text = note(256'000);
  corvane::bench::LatencySamples samples(corvane::bench::LatencyUnit::millis);
  std::size_t found = 0;
  for (auto _ : state) {
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    const std::vector<app::PlaceholderMatch> matches = app::findPlaceholderMatches(text);
    const auto elapsed = samples.add_since(begin);
    benchmark::DoNotOptimize(matches.data());
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    found = matches.size();
  }
  samples.report(state);
  state.counters["markers"] = static_cast<double>(found);
}
BENCHMARK(BM_FindPlaceholderMatches)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LocateMacroRange(benchmark::State& state) {
  // A 3,000-character macro of the note's own sentences, typed at 60,000
  // of a 100,000-character field that turned its LF into CR LF.
  app::Text macroText = note(3'000);
  for (std::size_t at = macroText.find(U"\r\n"); at != app::Text::npos; at = macroText.find(U"\r\n", at)) {
    macroText.erase(at, 1);
  }
  app::PlaceholderSessionFields fields = app::parseMacroTemplate(macroText, std::nullopt).fields();
  fields.anchorOffset = 60'000;
  const app::PlaceholderSession macro(std::move(fields));
  app::Text field = note(60'000);
  app::Text typed = macro->text;
  for (std::size_t at = typed.find(U'\n'); at != app::Text::npos; at = typed.find(U'\n', at + 2)) {
    typed.insert(at, 1, U'\r');
  }
  field += typed;
  field += note(100'000 - field.size());
  corvane::bench::LatencySamples samples(corvane::bench::LatencyUnit::millis);
  std::int64_t end = 0;
  for (auto _ : state) {
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    const app::MacroRange range = app::locateMacroRange(macro, field, 0);
    const auto elapsed = samples.add_since(begin);
    benchmark::DoNotOptimize(range);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    end = range.end;
  }
  samples.report(state);
  state.counters["located_end"] = static_cast<double>(end);
}
BENCHMARK(BM_LocateMacroRange)->Iterations(200)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
