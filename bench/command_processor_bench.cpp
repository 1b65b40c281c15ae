// Per-chunk text costs of the chunk formatter, the command processor and the
// thousands grouping:
// a corpus of dictated chunks of 30 to 60 words with spoken commands, and
// one 64 KB chunk, which must keep the same throughput (no cost that grows
// with the square of the text).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/number_grouping.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace {

using corvane::commands::CommandProcessor;
using corvane::commands::CommandRegistry;

const std::vector<std::u32string>& chunk_corpus() {
  static const std::vector<std::u32string> corpus = corvane::test::chunk_corpus(corvane::test::command_vocabulary());
  return corpus;
}

const std::u32string& large_chunk() {
  static const std::u32string chunk = corvane::test::large_chunk(corvane::test::command_vocabulary());
  return chunk;
}

using corvane::test::total_chars;

const CommandProcessor& processor() {
  static const CommandProcessor instance(std::make_shared<const CommandRegistry>(), [] { return true; });
  return instance;
}

void BM_ProcessTaggedCorpus(benchmark::State& state) {
  const auto& corpus = chunk_corpus();
  for (auto _ : state) {
    for (const auto& chunk : corpus) benchmark::DoNotOptimize(processor().process_tagged(chunk));
  }
  state.SetBytesProcessed(state.iterations() * total_chars(corpus));
}
BENCHMARK(BM_ProcessTaggedCorpus)->Unit(benchmark::kMillisecond);

void BM_ProcessTaggedLargeChunk(benchmark::State& state) {
  const auto& chunk = large_chunk();
  for (auto _ : state) benchmark::DoNotOptimize(processor().process_tagged(chunk));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
}
BENCHMARK(BM_ProcessTaggedLargeChunk)->Unit(benchmark::kMillisecond);

const corvane::RegexFormatter& formatter() {
  static const corvane::RegexFormatter instance(
      std::make_shared<const CommandProcessor>(std::make_shared<const CommandRegistry>(), [] { return true; }));
  return instance;
}

void BM_FormatTaggedCorpus(benchmark::State& state) {
  const auto& corpus = chunk_corpus();
  for (auto _ : state) {
    for (const auto& chunk : corpus) benchmark::DoNotOptimize(formatter().format_tagged(chunk));
  }
  state.SetBytesProcessed(state.iterations() * total_chars(corpus));
}
BENCHMARK(BM_FormatTaggedCorpus)->Unit(benchmark::kMillisecond);

void BM_FormatTaggedLargeChunk(benchmark::State& state) {
  const auto& chunk = large_chunk();
  for (auto _ : state) benchmark::DoNotOptimize(formatter().format_tagged(chunk));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
}
BENCHMARK(BM_FormatTaggedLargeChunk)->Unit(benchmark::kMillisecond);

void BM_ThousandsGroupingCorpus(benchmark::State& state) {
  const auto& corpus = chunk_corpus();
  for (auto _ : state) {
    for (const auto& chunk : corpus) benchmark::DoNotOptimize(corvane::format_thousands_separators(chunk, U"MRN"));
  }
  state.SetBytesProcessed(state.iterations() * total_chars(corpus));
}
BENCHMARK(BM_ThousandsGroupingCorpus)->Unit(benchmark::kMillisecond);

void BM_ThousandsGroupingLargeChunk(benchmark::State& state) {
  const auto& chunk = large_chunk();
  for (auto _ : state) benchmark::DoNotOptimize(corvane::format_thousands_separators(chunk));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
}
BENCHMARK(BM_ThousandsGroupingLargeChunk)->Unit(benchmark::kMillisecond);

}  // namespace
