// One recognised token through the pending buffer and the boundary
// detector, as the token intake runs it: append_token on a buffer that then
// holds 60 (or 960) words (personal-dictionary correction, the chunk formatter over
// the whole buffer with the built-in commands, list-sentinel staging), then
// the three hold markers and the intake's queries (complete command, any
// hold, soft-punctuation eligibility, streaming word count). Each token is
// timed on its own; the p99 is reported as a counter (target: under 500 µs,
// inside the 2 ms decision budget; a token's cost should grow with the
// token, not with the buffer). Filling the buffer back to one word short
// between tokens is not timed.
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/log.h"
#include "bench/support/latency_samples.h"
#include "corvane/commands/prefix_matcher.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/phonetic.h"
#include "corvane/format/phonetic_corrector.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/boundary_vocabulary.h"
#include "corvane/intake/commit_boundary.h"
#include "corvane/intake/pending_buffer_manager.h"

namespace {

using namespace corvane;

const std::vector<std::u32string>& dictation_words() {
  static const std::vector<std::u32string> words = {
      U"the",     U"patient", U"reports", U"chest",   U"pain",   U"since",   U"Tuesday", U"comma",  U"blood",
      U"pressure", U"120",    U"over",    U"80",      U"period", U"heart",   U"rate",    U"72",     U"mm",
      U"hg",      U"samar",   U"denies",  U"fever",   U"and",    U"chills",  U"new",     U"line",   U"next",
      U"item",    U"number",  U"three",   U"degrees", U"metformin", U"500",  U"milligrams", U"daily", U"go",
      U"to",      U"stable",  U"open",    U"paren",   U"see",    U"above",   U"close",   U"paren"};
  return words;
}

std::u32string words_text(std::mt19937& rng, int count) {
  std::u32string text;
  for (int i = 0; i < count; ++i) {
    if (!text.empty()) text += U' ';
    text += dictation_words()[rng() % dictation_words().size()];
  }
  return text;
}

void BM_TokenThroughBufferAndDetector(benchmark::State& state) {
  const auto registry = std::make_shared<const commands::CommandRegistry>();
  const auto processor = std::make_shared<const commands::CommandProcessor>(registry, [] { return false; });
  const RegexFormatter formatter(processor);
  PhoneticIndex index;
  PhoneticCorrector corrector(index, double_metaphone_encoder(), 0.6, true);
  std::vector<std::string> terms = {"Samar", "Metformin", "Atorvastatin", "Lisinopril"};
  for (int i = 0; i < 46; ++i) terms.push_back("Term" + std::to_string(i));
  corrector.replace_terms(terms);
  PendingBufferManager manager(formatter, &corrector, [](std::u32string_view) { return false; });

  const auto config = std::make_shared<BoundaryConfig>();
  CommitBoundaryDetector detector(config, std::make_shared<commands::CommandPrefixMatcher>(registry->get_multi_word_phrases()),
                                  std::make_shared<const commands::UnitPhraseMatcher>(unit_table_phrases()));
  detector.seed_command_starter_phrases({"go to", "insert template"});
  detector.set_command_first_words({"select", "delete"});
  detector.configure_list_continuation_gate({U"next item", U"next bullet", U"next dash"}, [] { return false; });

  std::mt19937 rng(5);
  std::vector<std::u32string> prefixes;
  for (int i = 0; i < 32; ++i) prefixes.push_back(words_text(rng, static_cast<int>(state.range(0)) - 1));
  std::vector<std::u32string> tokens;
  for (const std::u32string& word : dictation_words()) tokens.push_back(U" " + word);

  corvane::bench::LatencySamples micros;
  std::size_t i = 0;
  std::int64_t answers = 0;
  base::log::set_threshold(base::log::Level::warning);
  for (auto _ : state) {
    manager.reset();
    manager.replace_raw_text(prefixes[i % prefixes.size()]);
    const std::u32string& token = tokens[i % tokens.size()];
    ++i;
    const auto start = corvane::bench::LatencySamples::Clock::now();
    const FormattedText formatted = manager.append_token(token);
    const std::u32string& raw = manager.pending().raw_text;
    detector.maybe_mark_command_starter(raw);
    detector.maybe_mark_unit_starter(raw);
    detector.maybe_mark_digit_slash(raw);
    const std::int64_t words = manager.pending().approx_word_count;
    answers += detector.matches_complete_command(raw);
    answers += detector.is_any_hold_active_for(raw);
    answers += detector.is_soft_punct_eligible(formatted.text, words, true, raw);
    answers += detector.can_stream_commit_on_word_count(words, raw);
    micros.add_since(start);
  }
  base::log::set_threshold(base::log::Level::info);
  benchmark::DoNotOptimize(answers);
  micros.report(state);
}
BENCHMARK(BM_TokenThroughBufferAndDetector)->Arg(60)->Arg(960)->ArgName("words");

// The detector's part alone on the same 60-word buffers.
void BM_DetectorMarksAndQueries(benchmark::State& state) {
  const auto registry = std::make_shared<const commands::CommandRegistry>();
  CommitBoundaryDetector detector(std::make_shared<BoundaryConfig>(),
                                  std::make_shared<commands::CommandPrefixMatcher>(registry->get_multi_word_phrases()),
                                  std::make_shared<const commands::UnitPhraseMatcher>(unit_table_phrases()));
  detector.seed_command_starter_phrases({"go to", "insert template"});
  std::mt19937 rng(9);
  std::vector<std::u32string> buffers;
  for (int i = 0; i < 32; ++i) buffers.push_back(words_text(rng, 60));
  std::size_t i = 0;
  std::int64_t answers = 0;
  for (auto _ : state) {
    const std::u32string& raw = buffers[i++ % buffers.size()];
    detector.maybe_mark_command_starter(raw);
    detector.maybe_mark_unit_starter(raw);
    detector.maybe_mark_digit_slash(raw);
    answers += detector.matches_complete_command(raw);
    answers += detector.is_any_hold_active_for(raw);
    answers += detector.can_stream_commit_on_word_count(60, raw);
  }
  benchmark::DoNotOptimize(answers);
}
BENCHMARK(BM_DetectorMarksAndQueries);

}  // namespace
