/*
 * Marks each outgoing commit with its turn by checking the current turn against two remembered
 * ones, the last claimed and the last stamped.
 */
#include "corvane/turns/commit_turns.h"

#include "base/unicode.h"

namespace corvane {

bool CommitTurns::claim_turn_head(std::optional<std::int64_t> turn_order) {
  if (!turn_order || turn_order == head_dispatched_for_) return false;
  head_dispatched_for_ = turn_order;
  return true;
}

void CommitTurns::stamp(InjectCommit& commit, std::u32string_view head_lookahead) {
  commit.turn_order = current_;
  commit.carries_turn_head = claim_turn_head(current_);
  commit.head_lookahead = std::u32string(base::unicode::strip(head_lookahead));
  commit.continues_turn = current_ && current_ == last_commit_turn_;
  // Updated only after the comparison above, or a turn's first commit would appear to continue
  // itself.
  last_commit_turn_ = current_;
}

void CommitTurns::reset() {
  current_.reset();
  head_dispatched_for_.reset();
  last_commit_turn_.reset();
}

}  // namespace corvane
