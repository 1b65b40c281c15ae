// Spacing clean-up over long chunks: every mark before a bracket tests
// whether it ends a dotted abbreviation, so a chunk dense with such marks
// must still take time in proportion to its length (compare the /16384 and
// /65536 rows: the bytes per second stay level). The text-hygiene steps of
// the formatter are timed together on the same chunks.
#include <benchmark/benchmark.h>

#include <string>

#include "base/utf.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/format/rules/spacing.h"

namespace {

const char* const kSentences[] = {
    "the patient reports pain. (Onset was sudden.) ",
    "seen e.g. (as before) at the clinic, with i.e.(x) noted ",
    "um the dose was 1. 5 mg. And then it stopped ",
    "blood pressure 120 / 80 , pulse 72 bpm; (see above.) ",
    "vitamin d low, b12 normal. take 2 l/day ",
};

// About `chars` characters of dictation, dense with marks before brackets.
std::u32string dictation(std::size_t chars) {
  std::u32string text;
  std::size_t i = 0;
  while (text.size() < chars) text += base::utf8_to_u32(kSentences[i++ % std::size(kSentences)]);
  return text;
}

void BM_CleanSpacing(benchmark::State& state) {
  const std::u32string text = dictation(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::u32string out = corvane::rules::clean_spacing(text);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(base::u32_to_utf8(text).size()));
}
BENCHMARK(BM_CleanSpacing)->Arg(16 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

void BM_FormatTaggedTextSteps(benchmark::State& state) {
  const corvane::RegexFormatter formatter;
  const std::u32string text = dictation(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    corvane::FormattedText out = formatter.format_tagged(text);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(base::u32_to_utf8(text).size()));
}
BENCHMARK(BM_FormatTaggedTextSteps)->Arg(16 * 1024)->Arg(64 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
