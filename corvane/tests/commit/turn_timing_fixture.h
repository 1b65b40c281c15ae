#pragma once
// A tracker on a hand-moved clock whose rows are collected, and one-line
// drivers for the stamps the tests repeat.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/commit/turn_timing_tracker.h"

namespace corvane::test {

struct TurnTimingFixture {
  explicit TurnTimingFixture(bool wait_for_acks = false, double ack_grace_ms = 2000.0) {
    tracker = std::make_unique<TurnTimingTracker>(TurnTimingSettings{
        .session_id = "s_1",
        .on_row = [this](base::Json row) { rows.push_back(std::move(row)); },
        .clock = [this] { return now; },
        .wait_for_acks = wait_for_acks,
        .ack_grace_ms = ack_grace_ms,
    });
  }

  void partial(std::int64_t turn, std::int64_t connection = 0) {
    tracker->on_token({.turn_order = turn, .has_text = true, .connection = connection});
  }
  void final_token(std::int64_t turn, std::int64_t connection = 0) {
    tracker->on_token({.turn_order = turn, .has_text = true, .is_final = true, .connection = connection});
  }
  // A turn that opens, takes one commit and is sealed.
  void turn_with_commit(std::int64_t turn, const std::string& commit_id) {
    partial(turn);
    tracker->on_commit_dispatched(commit_id, "comma", 2);
    final_token(turn);
    tracker->seal_turn(turn);
  }

  // The `turn_order` of each row delivered so far, in delivery order.
  std::vector<std::int64_t> row_turns() const {
    std::vector<std::int64_t> turns;
    for (const base::Json& row : rows) turns.push_back(row["turn_order"].get<std::int64_t>());
    return turns;
  }
  const base::Json& row_of(std::int64_t turn) const {
    for (const base::Json& row : rows) {
      if (row["turn_order"] == turn) return row;
    }
    static const base::Json kNone;
    return kNone;
  }

  std::int64_t now = 10'000;
  std::vector<base::Json> rows;
  std::unique_ptr<TurnTimingTracker> tracker;
};

}  // namespace corvane::test
