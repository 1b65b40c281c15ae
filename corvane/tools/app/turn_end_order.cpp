/*
 * Tracks the open turn and the set of ended ones to note commits and ends that come out of order,
 * with finish called last to report a turn still open.
 */
#include "corvane/tools/app/turn_end_order.h"

namespace corvane::tools {

namespace {

std::string label(std::int64_t turn_order) { return "turn " + std::to_string(turn_order); }

}  // namespace

void TurnEndOrder::commit(std::optional<std::int64_t> turn_order) {
  if (!turn_order) return;
  if (ended_.contains(*turn_order)) {
    problems_.push_back("a commit of " + label(*turn_order) + " after its end");
    return;
  }
  if (open_ && *open_ != *turn_order) {
    problems_.push_back("a commit of " + label(*turn_order) + " before the end of " + label(*open_));
  }
  // The new turn takes over even after a problem, so one missing end is not reported again at each
  // later commit.
  open_ = turn_order;
}

void TurnEndOrder::turn_end(std::optional<std::int64_t> turn_order) {
  if (!turn_order) {
    problems_.push_back("a turn end without a turn");
    return;
  }
  if (!ended_.insert(*turn_order).second) {
    problems_.push_back("a second end of " + label(*turn_order));
    return;
  }
  if (open_ == turn_order) open_.reset();
}

void TurnEndOrder::finish() {
  if (open_) problems_.push_back(label(*open_) + " never ended");
  open_.reset();
}

}  // namespace corvane::tools
