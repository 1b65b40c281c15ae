// Character-level matching blocks of a 2,000-character note against an
// edited copy (words changed, a sentence moved), and against an unrelated
// text of the same letters, where common characters give long b2j lists.
#include <cstddef>
#include <string>

#include <benchmark/benchmark.h>

#include "base/matching_blocks.h"

namespace {

std::u32string note(std::u32string_view seed) {
  std::u32string text;
  while (text.size() < 2000) text += seed;
  return text.substr(0, 2000);
}

const std::u32string kNote = note(
    U"Patient presents with worsening shortness of breath and bilateral leg swelling. "
    U"Blood pressure 148/92, heart rate 96 and irregular. Plan: furosemide 40 mg IV twice daily. ");

std::u32string edited(std::u32string text) {
  for (std::size_t at = 37; at + 5 < text.size(); at += 211) text.replace(at, 4, U"XYZ");
  const std::u32string moved = text.substr(600, 120);
  text.erase(600, 120);
  text.insert(1500, moved);
  return text;
}

void BM_MatchingBlocksEditedNote(benchmark::State& state) {
  const std::u32string b = edited(kNote);
  for (auto _ : state) benchmark::DoNotOptimize(base::matching_blocks(kNote, b));
}
BENCHMARK(BM_MatchingBlocksEditedNote)->Unit(benchmark::kMicrosecond);

void BM_MatchingBlocksUnrelatedNote(benchmark::State& state) {
  const std::u32string b = note(U"the left ventricle is normal in size and function with no regional wall motion. ");
  for (auto _ : state) benchmark::DoNotOptimize(base::matching_blocks(kNote, b));
}
BENCHMARK(BM_MatchingBlocksUnrelatedNote)->Unit(benchmark::kMicrosecond);

}  // namespace
