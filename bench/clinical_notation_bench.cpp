// Clinical notation speed: the combined pass over a megabyte of dictation
// with codes (the formatter runs it twice per chunk inside a budget of
// 1 MB/s, so it must stay well above 10 MB/s), and every pattern of the
// package over long runs of blanks, commas or tabs, where the time must grow
// linearly with the length (compare the /10000 and /100000 rows).
#include <benchmark/benchmark.h>

#include <string>

#include "base/utf.h"
#include "corvane/format/notation/notation.h"

namespace {

using namespace corvane::notation;

const char* const kDictation[] = {
    "the patient is a 64 year old woman seen today for review of her left breast lesion. ",
    "core biopsy showed invasive ductal carcinoma, grade 2, with margins clear by 4 mm. ",
    "staging c T 4 d c N 3 M 1 was discussed with the patient and her family. ",
    "mammography was reported as by rads 4 a and the MRI as b i rads category 5. ",
    "T2 weighted images show no further lesion and the free T4 level is normal. ",
    "prostate biopsy showed gleason score of 3 plus 4 in two of 12 cores. ",
    "after neoadjuvant therapy the resection was YPT1A, N0 with clear margins. ",
    "follow up imaging in six weeks, with lung rads 2s noted on the chest CT. ",
};

// About `chars` characters of dictation, one code in every second sentence.
std::u32string dictation(std::size_t chars) {
  std::u32string text;
  std::size_t i = 0;
  while (text.size() < chars) text += base::utf8_to_u32(kDictation[i++ % std::size(kDictation)]);
  return text;
}

void BM_NormalizeClinicalNotation(benchmark::State& state) {
  const std::u32string text = dictation(1'000'000);
  for (auto _ : state) {
    std::u32string out = normalize_clinical_notation(text);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(base::u32_to_utf8(text).size()));
}
BENCHMARK(BM_NormalizeClinicalNotation)->Unit(benchmark::kMillisecond);

// Every entry point of the package, so that every pattern sees the text.
void run_every_pattern(const std::u32string& text) {
  benchmark::DoNotOptimize(normalize_clinical_notation(text));
  benchmark::DoNotOptimize(validate_notation_candidate("tnm", text));
  benchmark::DoNotOptimize(validate_notation_candidate("rads", text));
  benchmark::DoNotOptimize(validate_notation_candidate("gleason", text));
  benchmark::DoNotOptimize(starts_with_lowercase_notation(text));
  benchmark::DoNotOptimize(tnm::ends_with_open_t_fragment(text));
  benchmark::DoNotOptimize(find_spelled_code_suspects(text));
  benchmark::DoNotOptimize(apply_seam_normalization(U"staged pT2", text));
}

void BM_EveryPatternLongRun(benchmark::State& state, const char* head, char32_t filler) {
  const std::u32string text =
      base::utf8_to_u32(head) + std::u32string(static_cast<std::size_t>(state.range(0)), filler) + U"N0";
  for (auto _ : state) run_every_pattern(text);
  state.SetComplexityN(state.range(0));
}

#define LONG_RUN(name, head, filler)                                                                \
  BENCHMARK_CAPTURE(BM_EveryPatternLongRun, name, head, filler)->Arg(10'000)->Arg(100'000)->Complexity( \
      benchmark::oN)
LONG_RUN(T_blanks, "T", U' ');
LONG_RUN(T_commas, "T", U',');
LONG_RUN(T_tabs, "T", U'\t');
LONG_RUN(pT2_blanks, "pT2", U' ');
LONG_RUN(pT2_commas, "pT2", U',');
LONG_RUN(pT2_tabs, "pT2", U'\t');
LONG_RUN(gleason_blanks, "gleason", U' ');
LONG_RUN(gleason_commas, "gleason", U',');
LONG_RUN(gleason_tabs, "gleason", U'\t');
LONG_RUN(bi_rads_blanks, "bi rads", U' ');
LONG_RUN(bi_rads_commas, "bi rads", U',');
LONG_RUN(bi_rads_tabs, "bi rads", U'\t');
#undef LONG_RUN

// Ordinary dictation and dictation dense with stages after a laboratory
// word, whose guard must read only the word before each stage.
void BM_EveryPatternDictation(benchmark::State& state) {
  const std::u32string text = dictation(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) run_every_pattern(text);
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_EveryPatternDictation)->Arg(100'000)->Arg(1'000'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

void BM_ManyGuardedStages(benchmark::State& state) {
  std::u32string text;
  while (text.size() < static_cast<std::size_t>(state.range(0))) text += U"free T4 N0 and total T3 N1, ";
  for (auto _ : state) benchmark::DoNotOptimize(normalize_clinical_notation(text));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ManyGuardedStages)->Arg(100'000)->Arg(1'000'000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
