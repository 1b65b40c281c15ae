/*
 * Counts how a press's cuts turned out and renders the counts as JSON. Outcomes and actions are
 * matched by their text against fixed counters, while per-mark counts go into nested lists of
 * pairs that grow on first use. Both the nested counts and the merging of seam marks by label rely
 * on one find-or-append helper. Rendering copies the values out, so a block can be built while
 * others still count.
 */
#include "corvane/cutmarks/cut_mark_tally.h"

#include <algorithm>

#include "base/json.h"
#include "base/utf.h"
#include "corvane/cutmarks/cut_mark_placement.h"
#include "corvane/cutmarks/cut_mark_verdict.h"

namespace corvane {
namespace {

// A linear search that appends a zero-valued entry for a new key, which keeps first-counted order.
// The returned reference lives only until the next append to the same vector, so use it at once.
template <typename Value>
Value& entry(std::vector<std::pair<std::string, Value>>& entries, std::string_view key) {
  const auto it = std::find_if(entries.begin(), entries.end(), [&](const auto& e) { return e.first == key; });
  if (it != entries.end()) return it->second;
  return entries.emplace_back(std::string(key), Value{}).second;
}

}  // namespace

// An outcome that equals none of these texts changes nothing, so a match passes through uncounted
// here and is counted by its action instead.
void CutMarkTally::count_verdict(const ProxyCutMark& verdict) {
  const std::string_view outcome = verdict.outcome;
  if (outcome == OUTCOME_NO_MARK) ++cut_no_mark;
  if (outcome == OUTCOME_NO_ANCHOR) ++cut_no_anchor;
  if (outcome == OUTCOME_NO_WORDS) ++cut_no_words;
  if (outcome == OUTCOME_UNCOVERED) ++cut_uncovered;
  if (outcome == OUTCOME_LITERAL_MARK) ++cut_literal_mark;
}

void CutMarkTally::count_action(std::string_view action) {
  if (action == ACTION_KEPT) ++cut_kept;
  if (action == ACTION_REPLACED) ++cut_replaced;
  if (action == ACTION_INSERTED) ++cut_inserted;
  if (action == ACTION_ALREADY_VOICED) ++cut_already_voiced;
  if (action == ACTION_UNPLACEABLE) ++cut_unplaceable;
}

// The inner call finds or adds the label's list, the outer one the action within it. A comma kept
// twice and replaced once ends as comma: kept 2, replaced 1.
void CutMarkTally::count_matched_mark(std::u32string_view mark, std::string_view action) {
  ++entry(entry(matched_marks, mark_label(mark)), action);
}

base::Json CutMarkTally::as_dict() const {
  base::Json out = base::Json::object();
  out["cut_turns"] = cut_turns;
  out["cut_kept"] = cut_kept;
  out["cut_replaced"] = cut_replaced;
  out["cut_inserted"] = cut_inserted;
  out["cut_already_voiced"] = cut_already_voiced;
  out["cut_unplaceable"] = cut_unplaceable;
  out["cut_no_mark"] = cut_no_mark;
  out["cut_no_anchor"] = cut_no_anchor;
  out["cut_no_words"] = cut_no_words;
  out["cut_uncovered"] = cut_uncovered;
  out["cut_literal_mark"] = cut_literal_mark;
  out["cut_no_verdict"] = cut_no_verdict;
  out["connecting_offered"] = connecting_offered;
  out["connecting_staged"] = connecting_staged;
  out["connecting_no_evidence"] = connecting_no_evidence;
  out["connecting_not_resumed"] = connecting_not_resumed;
  out["reconcile_kept"] = reconcile_kept;
  out["reconcile_replaced"] = reconcile_replaced;
  out["reconcile_inserted"] = reconcile_inserted;
  out["reconcile_unplaceable"] = reconcile_unplaceable;
  base::Json marks = base::Json::object();
  for (const auto& [label, actions] : matched_marks) {
    base::Json counts = base::Json::object();
    for (const auto& [action, count] : actions) counts[action] = count;
    marks[label] = std::move(counts);
  }
  out["matched_marks"] = std::move(marks);
  return out;
}

// Different marks can share a label: two unlisted marks counted 2 and 3 times come out as one
// "other" of 5. Summing first is needed because a plain assignment per mark would keep only the
// last count.
base::Json counts_by_label(const SeamMarkCounts& counts_by_mark) {
  std::vector<std::pair<std::string, std::int64_t>> summed;
  for (const auto& [mark, count] : counts_by_mark) entry(summed, mark_label(base::utf8_to_u32(mark))) += count;
  base::Json out = base::Json::object();
  for (const auto& [label, count] : summed) out[label] = count;
  return out;
}

// A missing tally is rendered as a fresh one, so the block has the same keys with zeros; missing
// seam counts give an empty object.
base::Json CutMarkPressStats::as_dict() const {
  base::Json out = tally ? tally->as_dict() : CutMarkTally().as_dict();
  out["seam_mark_prepended"] = seam_mark_prepended ? counts_by_label(*seam_mark_prepended) : base::Json::object();
  return out;
}

}  // namespace corvane
