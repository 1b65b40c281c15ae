// The chunk formatter with the built-in command registry and a personal
// dictionary of 500 entries, over dictated chunks of 30 to 60 words and over
// one 64 KB chunk; and the dictionary pass alone at 50 and 5,000 entries,
// whose cost per chunk must not follow the dictionary's size.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "base/json.h"
#include "base/utf.h"
#include "bench/dictated_corpus.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/personal_dictionary.h"
#include "corvane/format/regex_formatter.h"

namespace {

using corvane::commands::CommandProcessor;
using corvane::commands::CommandRegistry;

const std::vector<std::u32string>& dictated_vocabulary() {
  static const std::vector<std::u32string> words = {
      U"the", U"patient", U"reports", U"chest", U"pain", U"since", U"Tuesday", U"comma", U"blood", U"pressure",
      U"120", U"over", U"80", U"period", U"heart", U"rate", U"72", U"gerd", U"egfr", U"MRN", U"12345678",
      U"new line", U"tylenal", U"open quote", U"no", U"distress", U"close quote", U"50", U"dih", U"percent",
      U"next item", U"ct", U"question mark", U"a1c", U"4", U"colon", U"30", U"paragraph", U"D. I. H", U"azure"};
  return words;
}

const std::vector<std::u32string>& chunk_corpus() {
  static const std::vector<std::u32string> corpus = corvane::bench::chunk_corpus(dictated_vocabulary());
  return corpus;
}

const std::u32string& large_chunk() {
  static const std::u32string chunk = corvane::bench::large_chunk(dictated_vocabulary());
  return chunk;
}

// A handful of entries the corpus speaks, the rest made-up terms of one to
// three words, some of them spelled-out candidates.
base::Json dictionary_entries(int count) {
  base::Json entries = base::Json::array({
      {{"misspelled", "dih"}, {"correct", "Dad Island Hospital CT"}},
      {{"misspelled", "ct"}, {"correct", "CT scan"}},
      {{"misspelled", "gerd"}, {"correct", "GERD"}},
      {{"misspelled", "egfr"}, {"correct", "eGFR"}, {"preferred_display", "eGFR"}},
      {{"misspelled", "a1c"}, {"correct", "HbA1c"}, {"preferred_display", "HbA1c"}},
      {{"misspelled", "azure"}, {"correct", "Lazure"}},
      {{"misspelled", "tylenal"}, {"correct", "Tylenol"}},
  });
  std::mt19937 rng(3);
  auto word = [&rng] {
    std::string w;
    const int length = 2 + static_cast<int>(rng() % 8);
    for (int i = 0; i < length; ++i) w += static_cast<char>('a' + rng() % 26);
    return w;
  };
  while (static_cast<int>(entries.size()) < count) {
    std::string trigger = word();
    for (unsigned extra = rng() % 3; extra > 0; --extra) trigger += " " + word();
    entries.push_back({{"misspelled", trigger}, {"correct", "X" + trigger}});
  }
  return entries;
}

using corvane::bench::total_chars;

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
  state.SetBytesProcessed(state.iterations() * total_chars(corpus));
}
BENCHMARK(BM_FormatTaggedWithDictionaryCorpus)->Unit(benchmark::kMillisecond);

void BM_FormatTaggedWithDictionaryLargeChunk(benchmark::State& state) {
  const auto& chunk = large_chunk();
  for (auto _ : state) benchmark::DoNotOptimize(formatter().format_tagged(chunk));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(chunk.size()));
}
BENCHMARK(BM_FormatTaggedWithDictionaryLargeChunk)->Unit(benchmark::kMillisecond);

void BM_PersonalDictionaryCorpus(benchmark::State& state) {
  const auto dict = corvane::PersonalDictionary::compile(dictionary_entries(static_cast<int>(state.range(0))));
  const auto& corpus = chunk_corpus();
  for (auto _ : state) {
    for (const auto& chunk : corpus) benchmark::DoNotOptimize(dict->apply(chunk));
  }
  state.SetBytesProcessed(state.iterations() * total_chars(corpus));
}
BENCHMARK(BM_PersonalDictionaryCorpus)->Arg(50)->Arg(5000)->Unit(benchmark::kMillisecond);

}  // namespace
