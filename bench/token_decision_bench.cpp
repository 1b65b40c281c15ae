// The token path's decision over a 40-word buffer, as far as it is built: the
// whole buffer formatted again after the append, the structural-command
// search over the registry's phrases, the boundary test and the decision,
// and for a sentence end the direct commit handed to a sink. Reports the
// 99th percentile of one token's cost (target: below 2 ms).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/direct_commit.h"
#include "corvane/intake/structural_isolation.h"
#include "corvane/intake/token_decisions.h"

namespace {

using namespace corvane;

const std::vector<std::u32string> kWords = {
    U"the",     U"patient", U"reports", U"chest", U"pain",  U"since", U"Tuesday", U"comma",    U"blood",
    U"pressure", U"120",    U"over",    U"80",    U"heart", U"rate",  U"72",      U"no",       U"distress",
    U"50",      U"percent", U"colon",   U"café",  U"4",     U"mg",    U"daily",   U"ezetimibe", U"stable"};

struct BufferSource final : CommitSource {
  std::u32string raw;
  std::u32string formatted;
  std::u32string pending_raw_text() const override { return raw; }
  bool pending_at_turn_end() const override { return false; }
  InjectCommit build_commit(std::optional<BoundaryKind> kind) override {
    InjectCommit commit;
    commit.final_text = formatted;
    commit.boundary_kind = kind.value_or(BoundaryKind::MAX_AGE);
    return commit;
  }
  void reset_buffer_and_holds() override { raw.clear(); }
  std::pair<std::u32string, std::u32string> split_at_last_punctuation(std::u32string_view t) const override {
    return {std::u32string(t), U""};
  }
  std::pair<std::u32string, std::u32string> split_at_word_boundary(std::u32string_view t) const override {
    return {std::u32string(t), U""};
  }
  void prepare_split_commit(std::u32string_view head) override { raw = head; }
  void seed_held_back(std::u32string_view held_back, bool) override { raw = held_back; }
  void restamp_starter_hold_for_held_back(std::u32string_view) override {}
};

struct CountingSink final : CommitSink {
  std::int64_t commits = 0;
  void accept(InjectCommit) override { ++commits; }
};

void BM_TokenToCommitDecision(benchmark::State& state) {
  auto registry = std::make_shared<const commands::CommandRegistry>();
  auto processor = std::make_shared<const commands::CommandProcessor>(registry, [] { return true; });
  const RegexFormatter formatter(processor);
  StructuralCommandIsolator isolator;
  isolator.set_phrases(registry->get_pass_through_structural_phrases());
  BufferSource source;
  CountingSink sink;
  DirectCommitter committer(source, sink, [] {});

  std::mt19937 rng(5);
  std::vector<std::u32string> tokens;
  for (int i = 0; i < 4000; ++i) {
    std::u32string token = U" " + kWords[rng() % kWords.size()];
    if (i % 40 == 39) token += U".";
    tokens.push_back(std::move(token));
  }
  std::vector<double> micros;
  micros.reserve(1 << 16);
  std::size_t next = 0;
  for (auto _ : state) {
    const std::u32string& token = tokens[next++ % tokens.size()];
    const auto started = std::chrono::steady_clock::now();
    // Keep the buffer at about 40 words before the append.
    if (std::count(source.raw.begin(), source.raw.end(), U' ') >= 40) source.raw.clear();
    source.raw += token;
    source.formatted = formatter.format(source.raw);
    const auto split = split_raw_at_structural_command(source.raw, isolator.phrases());
    benchmark::DoNotOptimize(split);
    if (detect_boundary_kind(source.formatted)) {
      SentenceEndFacts facts;
      facts.pause_state = PauseState::SOFT_PAUSE;
      facts.words = 40;
      facts.age_ms = 1500;
      if (decide_sentence_end(facts).action == BoundaryAction::COMMIT) {
        committer.dispatch_or_commit_direct(BoundaryKind::SENTENCE_END);
      }
    } else {
      benchmark::DoNotOptimize(decide_without_boundary(PauseState::SPEAKING, false, false, false));
    }
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count());
  }
  std::sort(micros.begin(), micros.end());
  if (!micros.empty()) {
    state.counters["p50_us"] = micros[micros.size() / 2];
    state.counters["p99_us"] = micros[std::min(micros.size() - 1, micros.size() * 99 / 100)];
  }
  state.counters["commits"] = static_cast<double>(sink.commits);
}
BENCHMARK(BM_TokenToCommitDecision)->Unit(benchmark::kMicrosecond);

}  // namespace
