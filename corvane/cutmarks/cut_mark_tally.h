#pragma once
// One press's counters about the cuts that end its recognition turns: the
// shadow's verdict at each cut, what each turn-end commit did with a
// matched mark, how connecting marks fared on the next commit, and what the
// turn reconcile did with a remembered mark. A tally is never zeroed: each
// press counts into a new one, and whoever still holds the old one (the
// stopped press's statistics block, the superseded cut judge) keeps
// counting into it. Event loop only; no lock.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/records/models.h"

namespace corvane {

struct CutMarkTally {
  std::int64_t cut_turns = 0;
  std::int64_t cut_kept = 0;
  std::int64_t cut_replaced = 0;
  std::int64_t cut_inserted = 0;
  std::int64_t cut_already_voiced = 0;
  std::int64_t cut_unplaceable = 0;
  std::int64_t cut_no_mark = 0;
  std::int64_t cut_no_anchor = 0;
  std::int64_t cut_no_words = 0;
  std::int64_t cut_uncovered = 0;
  std::int64_t cut_literal_mark = 0;
  std::int64_t cut_no_verdict = 0;
  std::int64_t connecting_offered = 0;
  std::int64_t connecting_staged = 0;
  std::int64_t connecting_no_evidence = 0;
  std::int64_t connecting_not_resumed = 0;
  std::int64_t reconcile_kept = 0;
  std::int64_t reconcile_replaced = 0;
  std::int64_t reconcile_inserted = 0;
  std::int64_t reconcile_unplaceable = 0;
  // Label -> action -> count, each level in first-counted order.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::int64_t>>>> matched_marks = {};

  // One count under the verdict's outcome; "match" has no counter.
  void count_verdict(const ProxyCutMark& verdict);
  // One count under a placement action; "none" counts nowhere.
  void count_action(std::string_view action);
  void count_matched_mark(std::u32string_view mark, std::string_view action);
  // A snapshot, fields in order, that later counting leaves unchanged.
  base::Json as_dict() const;

  bool operator==(const CutMarkTally&) const = default;
};

// The post-processor's counts of commits led with a carried connecting
// mark, keyed by the mark (UTF-8), marks in the order first counted.
using SeamMarkCounts = std::vector<std::pair<std::string, std::int64_t>>;

// The same counts keyed by each mark's label; marks sharing a label are
// summed, labels in the order they first occur.
base::Json counts_by_label(const SeamMarkCounts& counts_by_mark);

// The "cut_marks" block of a stopped press: the very objects its
// coordinator and post-processor counted into, turned into a map only when
// the press's statistics go out.
struct CutMarkPressStats {
  std::shared_ptr<const CutMarkTally> tally = {};
  std::shared_ptr<const SeamMarkCounts> seam_mark_prepended = {};

  base::Json as_dict() const;
};

}  // namespace corvane
