// The nearby normalised match over an 8,192-character read of a clinical
// note (target: p99 under 200 µs): the read carries what browser editors
// add (object replacement characters, CR LF line breaks, no-break spaces,
// zero-width marks), and the needle is a short word that occurs in nearly
// every sentence, so every occurrence is scored, or a phrase found once
// near the start offset.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>

#include "app/injection/range_edit/range_selection.h"
#include "bench/support/latency_samples.h"

namespace {

constexpr std::size_t kReadChars = 8192;

app::FocusedTextInfo clinicalRead() {
  const app::Text sentences[] = {
      U"The patient reports the headache improved after the second dose.\r\n",
      U"Blood pressure 128/82,\u00A0heart rate 72, the lungs are clear. ",
      U"\uFFFCPlan: continue the current\u200B medication and review in 2 weeks.\r\n\r\n",
      U"No new complaints; the wound is healing well without signs of infection. ",
  };
  app::FocusedTextInfoFields fields;
  for (std::size_t i = 0; fields.text.size() < kReadChars; ++i) fields.text += sentences[i % 4];
  fields.text.resize(kReadChars);
  fields.textPattern = true;
  fields.browserTextPattern = true;
  fields.windowed = true;
  fields.textSliceStartOffset = 40'000;
  return app::FocusedTextInfo(std::move(fields));
}

void BM_NearbyNormalisedMatch(benchmark::State& state, const char32_t* needle, std::int64_t maxDistance) {
  const app::FocusedTextInfo read = clinicalRead();
  const std::int64_t start = read->textSliceStartOffset + static_cast<std::int64_t>(kReadChars / 2);
  corvane::bench::LatencySamples samples;
  bool found = false;
  for (auto _ : state) {
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    const std::optional<app::NearbyMatch> match = app::nearbyNormalisedMatch(start, needle, read, maxDistance);
    const auto elapsed = samples.add_since(begin);
    benchmark::DoNotOptimize(match);
    state.SetIterationTime(std::chrono::duration<double>(elapsed).count());
    found = match.has_value();
  }
  samples.report(state);
  state.counters["found"] = found ? 1 : 0;
}
BENCHMARK_CAPTURE(BM_NearbyNormalisedMatch, common_word, U"the", 640)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_NearbyNormalisedMatch, phrase, U"heart rate 72, the lungs", 640)
    ->Iterations(2000)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

}  // namespace
