// Character-level matching blocks of a clinical note that does not repeat
// itself against its edited copy, at 8 KB and 32 KB (target: at most 10 ms
// at 32 KB), the notes of the matching-blocks reference fixture: words
// edited here and there, the formatter's kind of edit at nearly every
// sentence, and one letter changed in every 211, whose blocks are all of one
// length. And a note against an unrelated one, where common characters give
// long position lists.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/matching_blocks.h"
#include "base/tests/support/matching_blocks_fixture.h"

namespace {

const std::vector<base::test::MatchingBlocksCase>& fixture() {
  static const std::vector<base::test::MatchingBlocksCase> cases = base::test::read_matching_blocks_fixture();
  return cases;
}

const base::test::MatchingBlocksCase* find_case(const std::string& name) {
  for (const auto& c : fixture()) {
    if (c.kind == "chars" && c.name == name) return &c;
  }
  return nullptr;
}

void run_case(benchmark::State& state, const std::string& name) {
  const base::test::MatchingBlocksCase* c = find_case(name);
  if (!c) {
    state.SkipWithError(("no fixture case " + name).c_str());
    return;
  }
  std::size_t blocks = 0;
  for (auto _ : state) {
    const auto out = base::matching_blocks(c->a_text, c->b_text);
    blocks = out.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["blocks"] = static_cast<double>(blocks);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(c->a_text.size() + c->b_text.size()));
}

void BM_MatchingBlocksEditedNote(benchmark::State& state, const char* edits) {
  run_case(state, std::string(edits) + " " + std::to_string(state.range(0)));
}
BENCHMARK_CAPTURE(BM_MatchingBlocksEditedNote, scattered, "scattered")
    ->Arg(8192)
    ->Arg(32768)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchingBlocksEditedNote, every_sentence, "every sentence")
    ->Arg(8192)
    ->Arg(32768)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MatchingBlocksEditedNote, one_letter_in_211, "ruled")
    ->Arg(8192)
    ->Arg(32768)
    ->Unit(benchmark::kMillisecond);

void BM_MatchingBlocksUnrelatedNote(benchmark::State& state) { run_case(state, "unrelated notes 2000"); }
BENCHMARK(BM_MatchingBlocksUnrelatedNote)->Unit(benchmark::kMicrosecond);

}  // namespace
