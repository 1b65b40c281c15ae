// The token path's decision over a 40-word buffer: the whole buffer
// formatted again after the append, the structural-command search over the
// registry's phrases, the boundary test and the decision, and for a sentence
// end the direct commit handed to a sink. The second variant appends through
// the real buffer manager (correction, tagged formatting, sentinel pass),
// marks the detector's holds and commits through the manager. The last two
// run the token path itself (TokenIntake over the manager, the seeded
// detector and the scheduler): one token from its entry to its return or
// its commit, and a final token ending a 40-word turn, its end-of-turn flush
// included. Each reports the 99th percentile of one token's cost (target:
// below 2 ms).
#include <benchmark/benchmark.h>

#include <boost/asio/io_context.hpp>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "base/task_group.h"
#include "bench/support/latency_samples.h"
#include "corvane/commands/processor.h"
#include "corvane/commands/registry.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/intake/commit_boundary.h"
#include "corvane/intake/direct_commit.h"
#include "corvane/intake/engine_dispatch_views.h"
#include "corvane/intake/pending_buffer_manager.h"
#include "corvane/intake/structural_isolation.h"
#include "corvane/intake/boundary_vocabulary.h"
#include "corvane/intake/token_decisions.h"
#include "corvane/intake/token_intake.h"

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

// Recognised tokens with a sentence end about every 40 words.
std::vector<std::u32string> token_stream() {
  std::mt19937 rng(5);
  std::vector<std::u32string> tokens;
  for (int i = 0; i < 4000; ++i) {
    std::u32string token = U" " + kWords[rng() % kWords.size()];
    if (i % 40 == 39) token += U".";
    tokens.push_back(std::move(token));
  }
  return tokens;
}

// The decision after the append; a sentence end a soft pause allows commits.
void decide(std::u32string_view formatted, DirectCommitter& committer) {
  if (detect_boundary_kind(formatted)) {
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
}

// Times `one_token` for each iteration and reports the percentiles.
template <typename OneToken>
void time_tokens(benchmark::State& state, OneToken&& one_token) {
  const std::vector<std::u32string> tokens = token_stream();
  corvane::bench::LatencySamples micros;
  std::size_t next = 0;
  for (auto _ : state) {
    const std::u32string& token = tokens[next++ % tokens.size()];
    const auto started = std::chrono::steady_clock::now();
    one_token(token);
    micros.add_since(started);
  }
  micros.report(state);
}

bool about_forty_words(std::u32string_view raw) { return std::count(raw.begin(), raw.end(), U' ') >= 40; }

void BM_TokenToCommitDecision(benchmark::State& state) {
  auto registry = std::make_shared<const commands::CommandRegistry>();
  auto processor = std::make_shared<const commands::CommandProcessor>(registry, [] { return true; });
  const RegexFormatter formatter(processor);
  StructuralCommandIsolator isolator;
  isolator.set_phrases(registry->get_pass_through_structural_phrases());
  BufferSource source;
  CountingSink sink;
  DirectCommitter committer(source, sink, [] {});
  time_tokens(state, [&](const std::u32string& token) {
    // Keep the buffer at about 40 words before the append.
    if (about_forty_words(source.raw)) source.raw.clear();
    source.raw += token;
    source.formatted = formatter.format(source.raw);
    const auto split = split_raw_at_structural_command(source.raw, isolator.phrases());
    benchmark::DoNotOptimize(split);
    decide(source.formatted, committer);
  });
  state.counters["commits"] = static_cast<double>(sink.commits);
}
BENCHMARK(BM_TokenToCommitDecision)->Unit(benchmark::kMicrosecond);

void BM_TokenToCommitDecisionThroughTheBufferManager(benchmark::State& state) {
  auto registry = std::make_shared<const commands::CommandRegistry>();
  auto processor = std::make_shared<const commands::CommandProcessor>(registry, [] { return true; });
  const RegexFormatter formatter(processor);
  StructuralCommandIsolator isolator;
  isolator.set_phrases(registry->get_pass_through_structural_phrases());
  PendingBufferManager manager(formatter);
  manager.set_session_id("bench");
  CommitBoundaryDetector detector(std::make_shared<BoundaryConfig>(),
                                  std::make_shared<commands::CommandPrefixMatcher>(std::vector<std::string>{
                                      "new paragraph", "delete that", "go to the end", "open parenthesis"}));
  ManagerCommitSource source(manager, detector);
  CountingSink sink;
  DirectCommitter committer(source, sink, [] {});
  time_tokens(state, [&](const std::u32string& token) {
    if (about_forty_words(manager.pending().raw_text)) source.reset_buffer_and_holds();
    const FormattedText formatted = manager.append_token(token);
    const std::u32string& raw = manager.pending().raw_text;
    detector.maybe_mark_command_starter(raw);
    detector.maybe_mark_unit_starter(raw);
    detector.maybe_mark_digit_slash(raw);
    const auto split = split_raw_at_structural_command(raw, isolator.phrases());
    benchmark::DoNotOptimize(split);
    decide(formatted.text, committer);
  });
  state.counters["commits"] = static_cast<double>(sink.commits);
}
BENCHMARK(BM_TokenToCommitDecisionThroughTheBufferManager)->Unit(benchmark::kMicrosecond);


// The token path as the engine builds it, on the steady clock; the slot
// tasks run on `io`, which the benchmark polls outside the timed part.
struct TokenPathRig final : TokenIntakeHost {
  TokenPathRig()
      : registry(std::make_shared<const commands::CommandRegistry>()),
        processor(std::make_shared<const commands::CommandProcessor>(registry, [] { return true; })),
        formatter(processor),
        manager(formatter),
        detector(std::make_shared<BoundaryConfig>(), std::make_shared<commands::CommandPrefixMatcher>(),
                 std::make_shared<const commands::UnitPhraseMatcher>(unit_table_phrases())),
        queries(detector),
        view(manager),
        source(manager, detector),
        scheduler(DispatchScheduler::Setup{
            .pending = &view,
            .session = &session,
            .boundary_detector = &queries,
            .tasks = &tasks,
            .dispatch_fn = [this](std::optional<BoundaryKind> kind) { committer->dispatch_or_commit_direct(kind); },
            .word_split_dispatch_fn = [this] { committer->max_age_dispatch_with_word_split(); },
            .clock = steady_dispatch_clock(),
        }) {
    seed_from_registry(detector, *registry, [] { return true; });
    manager.set_session_id("bench");
    committer = std::make_unique<DirectCommitter>(source, sink, [this] { scheduler.cancel_pause_dispatch(); });
    isolator.set_phrases(registry->get_pass_through_structural_phrases());
    intake = std::make_unique<TokenIntake>(TokenIntake::Parts{
        .manager = &manager,
        .detector = &detector,
        .scheduler = &scheduler,
        .committer = committer.get(),
        .isolator = &isolator,
        .session = &session,
        .host = this,
        .modes = [this] { return modes; },
    });
    intake->set_command_words({registry->get_all_command_first_words(), registry->get_action_command_first_words(),
                               registry->get_punctuation_command_first_words()});
  }
  ~TokenPathRig() override {
    tasks.cancel_all();
    io.poll();
  }

  void note_token_arrival() override {}
  void note_token_text(const SttToken&) override {}
  void emit_stt_activity(const SttToken&) override {}
  void turn_timing_on_token(const SttToken&) override {}
  void seal_turn(std::optional<std::int64_t>) override {}
  void note_token_turn(std::int64_t) override {}
  std::optional<std::int64_t> turn_head_dispatched_for() const override { return std::nullopt; }

  boost::asio::io_context io;
  base::TaskGroup tasks{io.get_executor(), "bench", "corvane.bench"};
  Session session;
  std::shared_ptr<const commands::CommandRegistry> registry;
  std::shared_ptr<const commands::CommandProcessor> processor;
  RegexFormatter formatter;
  PendingBufferManager manager;
  CommitBoundaryDetector detector;
  DetectorBoundaryQueries queries;
  ManagerPendingView view;
  ManagerCommitSource source;
  CountingSink sink;
  DispatchScheduler scheduler;
  std::unique_ptr<DirectCommitter> committer;
  StructuralCommandIsolator isolator;
  std::unique_ptr<TokenIntake> intake;
  TokenModes modes;
};

// In a hard pause every token re-arms the pause dispatch, and the sentence
// end about every 40 words commits at once.
void BM_TokenPathTokenToCommitDecision(benchmark::State& state) {
  TokenPathRig rig;
  rig.session.pause_state = PauseState::HARD_PAUSE;
  const std::vector<std::u32string> tokens = token_stream();
  corvane::bench::LatencySamples micros;
  std::size_t next = 0;
  for (auto _ : state) {
    SttToken token;
    token.text = tokens[next++ % tokens.size()];
    const auto started = std::chrono::steady_clock::now();
    rig.intake->on_token(std::move(token));
    micros.add_since(started);
    rig.io.poll();
  }
  micros.report(state);
  state.counters["commits"] = static_cast<double>(rig.sink.commits);
}
BENCHMARK(BM_TokenPathTokenToCommitDecision)->Unit(benchmark::kMicrosecond);

// A 40-word turn is put in the buffer untimed; the provider's final token
// that ends it, the speaker silent, is timed through its decisions, the
// end-of-turn flush of the whole turn and the commit handed to the sink.
void BM_FinalTokenToCommitWithTheTurnFlush(benchmark::State& state) {
  TokenPathRig rig;
  rig.modes.dez_endpointing = true;
  rig.session.pause_state = PauseState::HARD_PAUSE;
  const std::vector<std::u32string> tokens = token_stream();
  corvane::bench::LatencySamples micros;
  std::size_t next = 0;
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < 39; ++i) rig.manager.append_token(tokens[next++ % tokens.size()]);
    SttToken final_token;
    final_token.text = U" stable";
    final_token.is_final = true;
    final_token.turn_order = static_cast<std::int64_t>(next);
    state.ResumeTiming();
    const auto started = std::chrono::steady_clock::now();
    rig.intake->on_token(std::move(final_token));
    micros.add_since(started);
    state.PauseTiming();
    rig.io.poll();
    state.ResumeTiming();
  }
  micros.report(state);
  state.counters["commits"] = static_cast<double>(rig.sink.commits);
}
BENCHMARK(BM_FinalTokenToCommitWithTheTurnFlush)->Unit(benchmark::kMicrosecond);

}  // namespace
