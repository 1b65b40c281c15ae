// Per-chunk text costs of the chunk formatter, the command processor and the
// thousands grouping:
// a corpus of dictated chunks of 30 to 60 words with spoken commands, and
// one 64 KB chunk, which must keep the same throughput (no cost that grows
// with the square of the text).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/number_grouping.h"
#include "corvane/format/regex_formatter.h"

namespace {

using corvane::commands::CommandProcessor;
using corvane::commands::CommandRegistry;

std::u32string dictated_words(std::mt19937& rng, int count) {
  static const std::vector<std::u32string> words = {
      U"the", U"patient", U"reports", U"chest", U"pain", U"since", U"Tuesday", U"comma", U"blood", U"pressure",
      U"120", U"over", U"80", U"period", U"heart", U"rate", U"72", U"platelets", U"150000", U"MRN",
      U"12345678", U"new line", U"Behçet", U"open quote", U"no", U"distress", U"close quote", U"50", U"percent",
      U"next item", U"number three", U"question mark", U"café", U"4", U"colon", U"30", U"paragraph"};
  std::u32string out;
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += U' ';
    out += words[rng() % words.size()];
  }
  return out;
}

const std::vector<std::u32string>& chunk_corpus() {
  static const std::vector<std::u32string> corpus = [] {
    std::mt19937 rng(7);
    std::vector<std::u32string> chunks;
    for (int i = 0; i < 200; ++i) chunks.push_back(dictated_words(rng, 30 + static_cast<int>(rng() % 31)));
    return chunks;
  }();
  return corpus;
}

const std::u32string& large_chunk() {
  static const std::u32string chunk = [] {
    std::mt19937 rng(11);
    std::u32string text;
    while (text.size() < 64 * 1024) text += dictated_words(rng, 40) + U" ";
    return text;
  }();
  return chunk;
}

std::int64_t total_chars(const std::vector<std::u32string>& texts) {
  std::int64_t n = 0;
  for (const auto& t : texts) n += static_cast<std::int64_t>(t.size());
  return n;
}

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
