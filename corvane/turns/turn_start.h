#pragma once
// What the engine freezes when a new recogniser turn starts with turn
// replace on: the list state the turn's list sentinels are replayed from,
// the text the turn's first word follows (the reconcile resolves the
// turn's casing and marks against it), the head verdicts pruned for the
// new turn, a command-hold carry of another turn dropped, and
// the last reconciled turn forgotten once another turn starts. Loop only,
// except the frozen text, which the hop's threads read.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "corvane/commands/list_tracker.h"
#include "corvane/turns/commit_turns.h"
#include "corvane/turns/turn_head_ledger.h"

namespace corvane {

// The words a command hold carried from a held turn into the first commit
// of `turn_order`.
struct ReconcileCarryPrefix {
  std::int64_t turn_order = 0;
  std::u32string words;

  bool operator==(const ReconcileCarryPrefix&) const = default;
};

// What a turn start reads from the engine, at the turn's first token.
class TurnStartSources {
 public:
  virtual ~TurnStartSources() = default;
  virtual ListSnapshot list_snapshot_for_turn_start() const = 0;
  // The caret reading's text before the caret when there is a reading,
  // else the engine's own injected tail.
  virtual std::u32string text_before_turn() const = 0;
};

class TurnStart {
 public:
  TurnStart(CommitTurns& turns, TurnHeadLedger& ledger) : turns_(turns), ledger_(ledger) {}

  // A token of `turn_order`; true when it opened a new turn.
  bool on_token_turn(std::int64_t turn_order, const TurnStartSources& sources);

  const std::optional<ListSnapshot>& list_snapshot() const { return list_snapshot_; }
  // Also read from the hop's threads.
  std::u32string prev_text() const;

  void set_carry_prefix(ReconcileCarryPrefix carry) { carry_prefix_ = std::move(carry); }
  const std::optional<ReconcileCarryPrefix>& carry_prefix() const { return carry_prefix_; }
  // The carry of `turn_order`, used up; none when the carry is another
  // turn's.
  std::optional<ReconcileCarryPrefix> take_carry_prefix(std::int64_t turn_order);

  void set_last_reconciled_turn(std::int64_t turn_order) { last_reconciled_turn_ = turn_order; }
  std::optional<std::int64_t> last_reconciled_turn() const { return last_reconciled_turn_; }

  // A new session: nothing frozen, carried or reconciled.
  void reset();

 private:
  CommitTurns& turns_;
  TurnHeadLedger& ledger_;
  std::optional<ListSnapshot> list_snapshot_;
  mutable std::mutex prev_text_mutex_;
  std::u32string prev_text_;
  std::optional<ReconcileCarryPrefix> carry_prefix_;
  std::optional<std::int64_t> last_reconciled_turn_;
};

}  // namespace corvane
