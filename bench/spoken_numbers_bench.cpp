// Spoken numbers, multipliers, units and clinical phrases over one long
// chunk of "one" sentences, "times" phrases and numbers. Every "one", "1"
// and "times N" gets a context test; the tests read a bounded window, so
// the time must grow linearly with the chunk (compare the /16384 and /65536
// rows: a ratio near 4, not 16).
#include <benchmark/benchmark.h>

#include <string>

#include "base/utf.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/format/rules/clinical_phrases.h"
#include "corvane/format/rules/spoken_numbers.h"
#include "corvane/format/rules/units.h"

namespace {

using namespace corvane;

const char* const kSentences[] = {
    "take one tablet by mouth daily. ",
    "she is oriented times 3 and the right one is fine. ",
    "give twenty milligrams, 1 of the doses, times 2 weeks. ",
    "blood pressure 120 over 80, temperature 98.6 degrees fahrenheit. ",
    "at times 2 the pain is one of several, grade one murmur. ",
    "infuse 10 milligrams per kilogram per day for 5 to 10 days. ",
};

std::u32string chunk(std::size_t chars) {
  std::u32string text;
  std::size_t i = 0;
  while (text.size() < chars) text += base::utf8_to_u32(kSentences[i++ % std::size(kSentences)]);
  text.resize(chars);
  return text;
}

void set_throughput(benchmark::State& state, const std::u32string& text) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(base::u32_to_utf8(text).size()));
  state.SetComplexityN(state.range(0));
}

void BM_NumberSteps(benchmark::State& state) {
  const std::u32string text = chunk(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    std::u32string out = normalize_clinical_phrases(text);
    out = convert_word_numbers(out, U"grade");
    out = normalize_times_multiplier(out);
    out = normalize_units(out);
    benchmark::DoNotOptimize(fix_unit_abbreviation_casing(out));
  }
  set_throughput(state, text);
}
BENCHMARK(BM_NumberSteps)->Arg(16 * 1024)->Arg(64 * 1024)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_FormatTaggedLongChunk(benchmark::State& state) {
  const std::u32string text = chunk(static_cast<std::size_t>(state.range(0)));
  const RegexFormatter formatter;
  for (auto _ : state) benchmark::DoNotOptimize(formatter.format_tagged(text));
  set_throughput(state, text);
}
BENCHMARK(BM_FormatTaggedLongChunk)
    ->Arg(16 * 1024)
    ->Arg(64 * 1024)
    ->Complexity(benchmark::oN)
    ->Unit(benchmark::kMillisecond);

}  // namespace
