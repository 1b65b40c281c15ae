// One recognised token appended to a pending buffer that was filled the way
// the recogniser fills it, token by token, from seeded dictation (prose,
// spoken marks and commands, numbers, lists, dictionary words), until it
// holds 60, 240, 960 or 3,840 words: personal-dictionary correction, the chunk
// formatter and list-sentinel staging. Each of the next 64 tokens is timed
// on its own (the buffer grows by them); then the buffer is filled again,
// untimed. A token's cost should not grow with the buffer: the p50 and p99
// at 960 and 3,840 words stay near those at 60.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/log.h"
#include "bench/support/latency_samples.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/phonetic.h"
#include "corvane/format/phonetic_corrector.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/pending_buffer_manager.h"
#include "corvane/tests/support/dictated_corpus.h"

namespace {

using namespace corvane;

constexpr int kTimedPerFill = 64;

std::vector<std::u32string> token_stream() {
  std::vector<std::u32string> tokens;
  for (const test::SeededDictation& d : test::seeded_dictations(41, 600)) {
    tokens.insert(tokens.end(), d.tokens.begin(), d.tokens.end());
  }
  return tokens;
}

void BM_TokenStreamedIntoBuffer(benchmark::State& state) {
  const auto registry = std::make_shared<const commands::CommandRegistry>();
  const auto processor = std::make_shared<const commands::CommandProcessor>(registry, [] { return false; });
  RegexFormatter formatter(processor);
  formatter.update_personal_dictionary(test::dictionary_entries(100));
  PhoneticIndex index;
  PhoneticCorrector corrector(index, double_metaphone_encoder(), 0.6, true);
  corrector.replace_terms(test::phonetic_terms());
  PendingBufferManager manager(formatter, &corrector, [&formatter](std::u32string_view word) {
    return formatter.would_personal_dict_match(word);
  });

  const std::vector<std::u32string> tokens = token_stream();
  const auto words = static_cast<std::int64_t>(state.range(0));
  std::size_t next = 0;
  auto take = [&]() -> const std::u32string& {
    const std::u32string& token = tokens[next];
    next = (next + 1) % tokens.size();
    return token;
  };
  bench::LatencySamples samples;
  int timed_since_fill = kTimedPerFill;
  std::int64_t chars = 0;
  base::log::set_threshold(base::log::Level::warning);
  for (auto _ : state) {
    if (timed_since_fill == kTimedPerFill) {
      state.PauseTiming();
      manager.reset();
      while (manager.pending().approx_word_count < words) manager.append_token(take());
      timed_since_fill = 0;
      state.ResumeTiming();
    }
    const std::u32string& token = take();
    const auto start = bench::LatencySamples::Clock::now();
    const FormattedText& formatted = manager.append_token(token);
    samples.add_since(start);
    chars += static_cast<std::int64_t>(formatted.text.size());
    ++timed_since_fill;
  }
  base::log::set_threshold(base::log::Level::info);
  benchmark::DoNotOptimize(chars);
  samples.report(state);
}
BENCHMARK(BM_TokenStreamedIntoBuffer)->Arg(60)->Arg(240)->Arg(960)->Arg(3840)->ArgName("words")->Iterations(1024);

}  // namespace
