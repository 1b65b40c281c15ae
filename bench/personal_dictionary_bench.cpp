// The chunk formatter with the built-in command registry and a personal
// dictionary of 500 entries, over dictated chunks of 30 to 60 words and over
// one 64 KB chunk; and the dictionary pass alone at 50 and 5,000 entries,
// whose cost per chunk must not follow the dictionary's size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/personal_dictionary.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace {

using corvane::commands::CommandProcessor;
using corvane::commands::CommandRegistry;

// Built on the first call and kept for the whole run, so both corpus benchmarks, at either
// dictionary size, read the same chunks.
const std::vector<std::u32string>& chunk_corpus() {
  static const std::vector<std::u32string> corpus = corvane::test::chunk_corpus(corvane::test::dictionary_vocabulary());
  return corpus;
}

const std::u32string& large_chunk() {
  static const std::u32string chunk = corvane::test::large_chunk(corvane::test::dictionary_vocabulary());
  return chunk;
}

using corvane::test::dictionary_entries;
using corvane::test::total_chars;

// One formatter serves both formatting benchmarks; the first call builds it and loads the 500
// entries. It is held by pointer and never deleted, so no destructor runs for it at exit.
const corvane::RegexFormatter& formatter() {
  static const corvane::RegexFormatter* instance = [] {
    auto* f = new corvane::RegexFormatter(
        std::make_shared<const CommandProcessor>(std::make_shared<const CommandRegistry>(), [] { return true; }));
    f->update_personal_dictionary(dictionary_entries(500));
    return f;
  }();
  return *instance;
}

void BM_FormatTaggedWithDictionaryCorpus(benchmark::State& state) {
  const auto& corpus = chunk_corpus();
  for (auto _ : state) {
    for (const auto& chunk : corpus) benchmark::DoNotOptimize(formatter().format_tagged(chunk));
  }
  // One iteration is a pass over the whole corpus, hence the corpus total as the factor.
  state.SetBytesProcessed(state.iterations() * total_chars(corpus));
}
BENCHMARK(BM_FormatTaggedWithDictionaryCorpus)->Unit(benchmark::kMillisecond);

void BM_FormatTaggedWithDictionaryLargeChunk(benchmark::State& state) {
  const auto& chunk = large_chunk();
  for (auto _ : state) benchmark::DoNotOptimize(formatter().format_tagged(chunk));
  // size() counts char32_t units, so the rate the library prints as bytes per second is characters
  // per second here; the text takes four times that in memory.
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
}
BENCHMARK(BM_FormatTaggedWithDictionaryLargeChunk)->Unit(benchmark::kMillisecond);

void BM_PersonalDictionaryCorpus(benchmark::State& state) {
  // Compiled before the loop, so the loop measures apply alone. The chunks stay the same while the
  // entries go from 50 to 5,000, which leaves the dictionary as the only input that differs
  // between the two results.
  const auto dict = corvane::PersonalDictionary::compile(dictionary_entries(static_cast<int>(state.range(0))));
  const auto& corpus = chunk_corpus();
  for (auto _ : state) {
    for (const auto& chunk : corpus) benchmark::DoNotOptimize(dict->apply(chunk));
  }
  state.SetBytesProcessed(state.iterations() * total_chars(corpus));
}
BENCHMARK(BM_PersonalDictionaryCorpus)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
