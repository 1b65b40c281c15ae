// The chunk formatter over one chunk of dictated text (the seeded
// dictations: prose, spoken punctuation and layout, numbers, lists, editing
// commands and dictionary triggers) of 1, 4, 16 and 100 KB, with the
// built-in commands, without and with a personal dictionary of 500 entries.
// Bytes are the chunk's UTF-8 bytes. Target: at least 2 MB/s at every
// size, with the dictionary, the rows level rather than falling with the
// size (a falling row is a cost that grows faster than the text).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "base/utf.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace {

using corvane::commands::CommandProcessor;
using corvane::commands::CommandRegistry;

std::unique_ptr<corvane::RegexFormatter> make_formatter(int dictionary_entries) {
  auto formatter = std::make_unique<corvane::RegexFormatter>(
      std::make_shared<const CommandProcessor>(std::make_shared<const CommandRegistry>(), [] { return true; }));
  if (dictionary_entries > 0) formatter->update_personal_dictionary(corvane::test::dictionary_entries(dictionary_entries));
  return formatter;
}

void BM_ChunkFormatterDictatedText(benchmark::State& state, int dictionary_entries) {
  const auto formatter = make_formatter(dictionary_entries);
  const std::u32string text = corvane::test::dictated_text(static_cast<std::size_t>(state.range(0)) * 1024);
  for (auto _ : state) benchmark::DoNotOptimize(formatter->format_tagged(text));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(base::u32_to_utf8(text).size()));
}
void chunk_sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1)->Arg(4)->Arg(16)->Arg(100)->ArgName("KB")->Unit(benchmark::kMillisecond);
}
BENCHMARK_CAPTURE(BM_ChunkFormatterDictatedText, no_dictionary, 0)->Apply(chunk_sizes);
BENCHMARK_CAPTURE(BM_ChunkFormatterDictatedText, dictionary_500, 500)->Apply(chunk_sizes);

}  // namespace
