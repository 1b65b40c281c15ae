#include "corvane/turns/turn_start.h"

#include <utility>

namespace corvane {

bool TurnStart::on_token_turn(std::int64_t turn_order, const TurnStartSources& sources) {
  if (turns_.current_turn_order() == turn_order) return false;
  list_snapshot_ = sources.list_snapshot_for_turn_start();
  std::u32string prev = sources.text_before_turn();
  {
    const std::lock_guard lock(prev_text_mutex_);
    prev_text_ = std::move(prev);
  }
  ledger_.forget(turn_order);
  // A carry is registered for the turn that was current, so an earlier one
  // is spent or stale. One numbered above the starting turn was registered
  // before a reconnect numbered the turns from 0 again: kept, it would put
  // its words in front of a different turn's final once the new numbering
  // reaches its number.
  if (carry_prefix_ && carry_prefix_->turn_order != turn_order) carry_prefix_.reset();
  turns_.note_token_turn(turn_order);
  if (last_reconciled_turn_ && *last_reconciled_turn_ != turn_order) last_reconciled_turn_.reset();
  return true;
}

std::optional<ReconcileCarryPrefix> TurnStart::take_carry_prefix(std::int64_t turn_order) {
  if (!carry_prefix_ || carry_prefix_->turn_order != turn_order) return std::nullopt;
  return std::exchange(carry_prefix_, std::nullopt);
}

std::u32string TurnStart::prev_text() const {
  const std::lock_guard lock(prev_text_mutex_);
  return prev_text_;
}

void TurnStart::reset() {
  list_snapshot_.reset();
  {
    const std::lock_guard lock(prev_text_mutex_);
    prev_text_.clear();
  }
  carry_prefix_.reset();
  last_reconciled_turn_.reset();
}

}  // namespace corvane
