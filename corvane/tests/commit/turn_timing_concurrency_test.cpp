// The tracker stamped from its three threads at once: pauses from an audio
// thread, tokens, seals and acknowledgements from the loop, commit stages
// and emits from a commit thread, with a sink that calls back into the
// tracker. Every turn must give exactly one row, and nothing may deadlock
// (the sanitizer build runs it too).
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/json.h"
#include "corvane/commit/turn_timing_tracker.h"

namespace corvane {
namespace {


// A commit handed from the loop to the commit thread.
class CommitQueue {
 public:
  void push(std::string id) {
    {
      const std::lock_guard guard(mutex_);
      ids_.push_back(std::move(id));
    }
    ready_.notify_one();
  }
  void close() {
    {
      const std::lock_guard guard(mutex_);
      closed_ = true;
    }
    ready_.notify_one();
  }
  // False once closed and drained.
  bool pop(std::string& id) {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !ids_.empty(); });
    if (ids_.empty()) return false;
    id = std::move(ids_.front());
    ids_.pop_front();
    return true;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> ids_;
  bool closed_ = false;
};

TEST(TurnTimingConcurrency, EveryTurnGivesExactlyOneRowAcrossThreeThreads) {
  constexpr std::int64_t kTurns = 300;
  constexpr int kCommitsPerTurn = 3;

  TurnTimingTracker tracker(TurnTimingSettings{.session_id = "s_1", .wait_for_acks = true});
  std::mutex rows_mutex;
  std::map<std::int64_t, int> rows_per_turn;
  std::atomic<std::int64_t> sink_calls{0};
  tracker.set_row_sink([&](base::Json row) {
    // Back into the tracker from the thread that finished the turn.
    (void)tracker.has_commit(row["commit_ids"].empty() ? "" : row["commit_ids"][0].get<std::string>());
    tracker.on_reconcile_applied(row["turn_order"].get<std::int64_t>());
    const std::lock_guard guard(rows_mutex);
    ++rows_per_turn[row["turn_order"].get<std::int64_t>()];
    ++sink_calls;
  });

  std::atomic<bool> audio_stop{false};
  std::thread audio([&] {
    std::int64_t ts = 1'000'000;
    const char* states[] = {"soft_pause", "hard_pause", "speaking", "trailing"};
    for (std::size_t i = 0; !audio_stop.load(); ++i) tracker.on_pause(states[i % 4], ts += 10, 400.0);
  });

  CommitQueue emitted_on_commit_thread;
  std::mutex acks_mutex;
  std::vector<std::string> to_ack;
  std::thread commit_thread([&] {
    std::string id;
    while (emitted_on_commit_thread.pop(id)) {
      tracker.on_commit_stage(id, {.spellcheck_ms = 3, .spellcheck_source = "proxy"});
      tracker.on_commit_stage(id, {.postprocess_ms = 1});
      tracker.on_commit_emitted(id, std::nullopt, U"text");
      const std::lock_guard guard(acks_mutex);
      to_ack.push_back(id);
    }
  });

  // The loop: tokens, dispatches, seals and acknowledgements.
  const auto ack_pending = [&] {
    std::vector<std::string> batch;
    {
      const std::lock_guard guard(acks_mutex);
      batch.swap(to_ack);
    }
    for (const std::string& id : batch) tracker.on_commit_acked(id, base::Json{{"injected_ts_ms", 5}});
  };
  for (std::int64_t turn = 0; turn < kTurns; ++turn) {
    tracker.on_token({.turn_order = turn, .has_text = true});
    for (int c = 0; c < kCommitsPerTurn; ++c) {
      const std::string id = "k_" + std::to_string(turn) + "_" + std::to_string(c);
      tracker.on_commit_dispatched(id, "comma", 2, U"text");
      emitted_on_commit_thread.push(id);
    }
    tracker.on_token({.turn_order = turn, .has_text = true, .is_final = true});
    tracker.seal_turn(turn);
    ack_pending();
  }
  emitted_on_commit_thread.close();
  commit_thread.join();
  ack_pending();
  audio_stop = true;
  audio.join();
  tracker.flush_at_stop();

  EXPECT_EQ(sink_calls.load(), kTurns);
  ASSERT_EQ(rows_per_turn.size(), static_cast<std::size_t>(kTurns));
  for (const auto& [turn, count] : rows_per_turn) EXPECT_EQ(count, 1) << "turn " << turn;
}

}  // namespace
}  // namespace corvane
