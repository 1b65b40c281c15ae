/*
 * Keeps one casing decision per turn in a map behind a mutex and applies it to a later text by
 * passing the head to recase_head. A caller looks the decision up, asks whether it covers the
 * text, and then applies it; applying does not repeat that check. Lookups return copies, which
 * stay valid after the entry is pruned.
 */
#include "corvane/turns/turn_head_ledger.h"

#include <utility>

#include "base/unicode.h"
#include "corvane/turns/seam_words.h"
#include "corvane/turns/turn_head_words.h"
#include "corvane/turns/turn_seam_words.h"

namespace corvane {

bool TurnHeadDecision::covers(std::u32string_view text) const {
  if (head.empty() || head_settled_by_turn_lead(text)) return false;
  // A verdict for "Labs" covers a text opening with "labs" but not one opening with "lab".
  return base::unicode::case_fold(first_word(text)) == base::unicode::case_fold(head);
}

std::pair<std::u32string, std::set<std::int64_t>> TurnHeadDecision::apply(
    std::u32string_view text, const std::set<std::int64_t>& positions) const {
  return recase_head(text, positions, head);
}

bool TurnHeadDecision::lowercased() const { return !head.empty() && base::unicode::is_lower(head.front()); }

void TurnHeadLedger::record(TurnHeadDecision decision) {
  // An empty head leaves an earlier verdict of the same turn in place.
  if (decision.head.empty()) return;
  const std::lock_guard lock(mutex_);
  const std::int64_t turn = decision.turn_order;
  decisions_.insert_or_assign(turn, std::move(decision));
}

std::optional<TurnHeadDecision> TurnHeadLedger::decision_for(std::optional<std::int64_t> turn_order) const {
  if (!turn_order) return std::nullopt;
  const std::lock_guard lock(mutex_);
  const auto found = decisions_.find(*turn_order);
  if (found == decisions_.end()) return std::nullopt;
  return found->second;
}

void TurnHeadLedger::forget(std::int64_t starting_turn) {
  const std::lock_guard lock(mutex_);
  // With a starting turn of 20, turns 12 to 19 stay.
  std::erase_if(decisions_, [starting_turn](const auto& entry) {
    return entry.first >= starting_turn || entry.first < starting_turn - KEPT_TURNS;
  });
}

void TurnHeadLedger::clear() {
  const std::lock_guard lock(mutex_);
  decisions_.clear();
}

std::size_t TurnHeadLedger::size() const {
  const std::lock_guard lock(mutex_);
  return decisions_.size();
}

}  // namespace corvane
