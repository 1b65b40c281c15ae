#pragma once
// Whether each recogniser turn's end (its inject.turn_reconcile, a seal
// included) came where the app relies on it: after every commit of the
// turn and before any commit of the next. The app closes a turn's range at
// its end, so a commit after it or a next turn's commit before it would be
// typed outside the range the reconcile replaces.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace corvane::tools {

class TurnEndOrder {
 public:
  // Commits without a turn are outside any range and not checked.
  void commit(std::optional<std::int64_t> turn_order);
  void turn_end(std::optional<std::int64_t> turn_order);
  // Every turn that typed something has ended.
  void finish();

  // What came out of place, in arrival order; empty when all was in order.
  const std::vector<std::string>& problems() const { return problems_; }
  std::size_t turns_ended() const { return ended_.size(); }

 private:
  std::optional<std::int64_t> open_;
  std::set<std::int64_t> ended_;
  std::vector<std::string> problems_;
};

}  // namespace corvane::tools
