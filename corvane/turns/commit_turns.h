#pragma once
// The turn fields of the live commits while turn replace is on: the
// recogniser turn receiving tokens, the claim of each turn's head commit
// (the first commit dispatched in it, whose first word is the turn's head
// word) and the turn of the previous commit, so that the app can record
// which commits make up a turn. Loop only; no lock.
#include <cstdint>
#include <optional>
#include <string_view>

#include "corvane/records/models.h"

namespace corvane {

class CommitTurns {
 public:
  // A token of `turn_order` arrived.
  void note_token_turn(std::int64_t turn_order) { current_ = turn_order; }
  std::optional<std::int64_t> current_turn_order() const { return current_; }
  // The turn whose head commit was dispatched last.
  std::optional<std::int64_t> head_dispatched_for() const { return head_dispatched_for_; }

  // True for the first claim in `turn_order`; an absent turn claims
  // nothing and leaves the marker as it is.
  bool claim_turn_head(std::optional<std::int64_t> turn_order);
  // The commit's turn order, head claim, look-ahead (without surrounding
  // whitespace) and whether it continues the previous commit's turn.
  void stamp(InjectCommit& commit, std::u32string_view head_lookahead);

  // A new session: no turn is current, claimed or last.
  void reset();

 private:
  std::optional<std::int64_t> current_;
  std::optional<std::int64_t> head_dispatched_for_;
  std::optional<std::int64_t> last_commit_turn_;
};

}  // namespace corvane
