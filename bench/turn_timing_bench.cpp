// The turn-timing stamps the engine calls inline on every token and every
// commit stage, on a tracker at its held-turn limit: 32 turns, 8 of them
// sealed with their commits emitted and waiting for acknowledgements (so
// the token's overdue scan has work), the others open, 3 commits each.
// Each call is timed on its own; the p99 is reported as a counter (target:
// under 5 µs for both).
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "base/json.h"
#include "bench/support/latency_samples.h"
#include "corvane/commit/turn_timing_tracker.h"

namespace {

using corvane::TurnTimingSettings;
using corvane::TurnTimingTracker;

constexpr std::int64_t kHeldTurns = 32;
constexpr std::int64_t kSealed = 8;
constexpr int kCommitsPerTurn = 3;
constexpr std::int64_t kNow = 1'700'000'000'000;

std::string commit_id(std::int64_t turn, int c) { return "k_" + std::to_string(turn) + "_" + std::to_string(c); }

// Turns 0-7 are sealed and emitted, unacknowledged and inside the grace;
// turns 8-31 are open (the newest one current).
void fill(TurnTimingTracker& tracker) {
  for (std::int64_t turn = 0; turn < kHeldTurns; ++turn) {
    tracker.on_token({.turn_order = turn, .has_text = true, .ts_ms = kNow});
    for (int c = 0; c < kCommitsPerTurn; ++c) {
      tracker.on_commit_dispatched(commit_id(turn, c), "comma", 3, U"left lower lobe", kNow);
    }
    if (turn < kSealed) {
      tracker.on_token({.turn_order = turn, .has_text = true, .is_final = true, .final_text = U"left lower lobe",
                        .ts_ms = kNow});
      tracker.seal_turn(turn);
      for (int c = 0; c < kCommitsPerTurn; ++c) tracker.on_commit_emitted(commit_id(turn, c), kNow);
    }
  }
}

template <class Call>
void timed_calls(benchmark::State& state, Call&& call) {
  corvane::bench::LatencySamples samples_us;
  std::int64_t i = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    call(i++);
    const auto t1 = std::chrono::steady_clock::now();
    samples_us.add(t1 - t0);
  }
  samples_us.report(state);
}

void BM_OnTokenWith32HeldTurns(benchmark::State& state) {
  TurnTimingTracker tracker(TurnTimingSettings{.session_id = "s_1", .on_row = [](base::Json) {},
                                               .wait_for_acks = true});
  fill(tracker);
  timed_calls(state, [&](std::int64_t i) {
    // A partial for one of the open turns, within the grace of the sealed
    // ones: nothing finishes, every held turn is scanned.
    tracker.on_token({.turn_order = kSealed + i % (kHeldTurns - kSealed), .has_text = true, .ts_ms = kNow + 1});
  });
}
BENCHMARK(BM_OnTokenWith32HeldTurns)->Unit(benchmark::kMicrosecond);

void BM_OnCommitStage(benchmark::State& state) {
  TurnTimingTracker tracker(TurnTimingSettings{.session_id = "s_1", .on_row = [](base::Json) {},
                                               .wait_for_acks = true});
  fill(tracker);
  std::vector<std::string> ids;
  for (std::int64_t turn = 0; turn < kHeldTurns; ++turn) {
    for (int c = 0; c < kCommitsPerTurn; ++c) ids.push_back(commit_id(turn, c));
  }
  timed_calls(state, [&](std::int64_t i) {
    tracker.on_commit_stage(ids[static_cast<std::size_t>(i) % ids.size()],
                            {.spellcheck_ms = 12.5, .spellcheck_changed = 1, .spellcheck_source = "proxy"});
  });
}
BENCHMARK(BM_OnCommitStage)->Unit(benchmark::kMicrosecond);

}  // namespace
