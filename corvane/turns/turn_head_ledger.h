#pragma once
// The single casing verdict per turn head: recorded once the head commit's
// hop (or the closed-class word list) settled it, read by the turn's
// reconcile so the final's head gets the same casing, and pruned at each
// new turn. One mutex guards the map for each whole step; the records come
// from whichever thread ran the commit's hop, the prune and the lookups
// from the loop.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

namespace corvane {

inline constexpr std::string_view HEAD_SOURCE_COMMIT_HOP = "commit_hop";
inline constexpr std::string_view HEAD_SOURCE_FUNCTION_WORD = "function_word";

struct TurnHeadDecision {
  std::int64_t turn_order = 0;
  // The head word as the head commit carried it once settled.
  std::u32string head;
  // What settled it; it travels into the reconcile's log line.
  std::string source = std::string(HEAD_SOURCE_COMMIT_HOP);

  // The reconciled text's head is this verdict's word (case-folded), and
  // the text's own lead leaves it open.
  bool covers(std::u32string_view text) const;
  // The text with its head in the verdict's casing.
  std::pair<std::u32string, std::set<std::int64_t>> apply(std::u32string_view text,
                                                          const std::set<std::int64_t>& positions) const;
  bool lowercased() const;

  bool operator==(const TurnHeadDecision&) const = default;
};

class TurnHeadLedger {
 public:
  // The turns a prune keeps before the starting turn: the previous turn's
  // reconcile may still be in flight.
  static constexpr std::int64_t KEPT_TURNS = 8;

  // Replaces an earlier verdict of the same turn; an empty head records
  // nothing.
  void record(TurnHeadDecision decision);
  std::optional<TurnHeadDecision> decision_for(std::optional<std::int64_t> turn_order) const;
  // At the first token of `starting_turn`: drops the turns at or after it
  // (left from a connection whose numbering restarted) and those more than
  // KEPT_TURNS before it.
  void forget(std::int64_t starting_turn);
  // A new session.
  void clear();
  std::size_t size() const;

 private:
  mutable std::mutex mutex_;
  std::map<std::int64_t, TurnHeadDecision> decisions_;
};

}  // namespace corvane
