/*
 * Checks how cut-mark results are counted and rendered as JSON. Counts enter a CutMarkTally
 * through its count methods or by direct increments, seam marks are appended to a shared list, and
 * CutMarkPressStats reads both through shared pointers. as_dict copies the values of that moment,
 * while the block goes on following the live objects. Many expectations compare dumped text, so
 * key order is part of the contract.
 */
#include "corvane/cutmarks/cut_mark_tally.h"

#include <gtest/gtest.h>

#include <memory>

#include "base/json.h"

namespace corvane {
namespace {

TEST(CutMarkTally, FreshPressBlockIsTwentyZerosAndTwoEmptyObjects) {
  const CutMarkPressStats block{std::make_shared<CutMarkTally>(), std::make_shared<SeamMarkCounts>()};
  EXPECT_EQ(block.as_dict().dump(),
            R"({"cut_turns":0,"cut_kept":0,"cut_replaced":0,"cut_inserted":0,"cut_already_voiced":0,)"
            R"("cut_unplaceable":0,"cut_no_mark":0,"cut_no_anchor":0,"cut_no_words":0,"cut_uncovered":0,)"
            R"("cut_literal_mark":0,"cut_no_verdict":0,"connecting_offered":0,"connecting_staged":0,)"
            R"("connecting_no_evidence":0,"connecting_not_resumed":0,"reconcile_kept":0,"reconcile_replaced":0,)"
            R"("reconcile_inserted":0,"reconcile_unplaceable":0,"matched_marks":{},"seam_mark_prepended":{}})");
}

TEST(CutMarkTally, MatchedMarksAreKeyedByLabelThenAction) {
  CutMarkTally tally;
  tally.count_matched_mark(U".", "inserted");
  tally.count_matched_mark(U".", "inserted");
  tally.count_matched_mark(U".", "kept");
  tally.count_matched_mark(U",", "unplaceable");
  tally.count_matched_mark(U"x", "kept");
  // Labels and actions appear in the order first counted: the period comes before the comma, and
  // its two insertions before its one "kept". A mark with no label of its own, such as "x", goes
  // under "other".
  EXPECT_EQ(tally.as_dict()["matched_marks"].dump(),
            R"({"period":{"inserted":2,"kept":1},"comma":{"unplaceable":1},"other":{"kept":1}})");
}

TEST(CutMarkTally, NoneAndMatchCountNowhere) {
  CutMarkTally tally;
  tally.count_action("none");
  // A "match" verdict adds nothing by itself; what became of its mark is counted through
  // count_action and count_matched_mark.
  tally.count_verdict(ProxyCutMark{"match", U".", 0.9, "exact", 10, true});
  EXPECT_EQ(tally, CutMarkTally());
  tally.count_verdict(ProxyCutMark{"uncovered"});
  tally.count_action("already_voiced");
  EXPECT_EQ(tally.cut_uncovered, 1);
  EXPECT_EQ(tally.cut_already_voiced, 1);
}

TEST(CutMarkTally, SeamMarksAreSummedByLabel) {
  EXPECT_EQ(counts_by_label({{",", 2}, {"\u2014", 1}}).dump(), R"({"comma":2,"em_dash":1})");
  // Labels in the order their marks were first counted, not sorted.
  EXPECT_EQ(counts_by_label({{"\u2014", 1}, {",", 2}}).dump(), R"({"em_dash":1,"comma":2})");
  // Neither mark has its own label, so their counts are added: 1 + 2 = 3.
  EXPECT_EQ(counts_by_label({{"x", 1}, {"y", 2}}).dump(), R"({"other":3})");
}

TEST(CutMarkTally, SnapshotStaysWhileTheLiveBlockShowsLaterCounts) {
  auto tally = std::make_shared<CutMarkTally>();
  auto seams = std::make_shared<SeamMarkCounts>();
  const CutMarkPressStats block{tally, seams};
  tally->count_matched_mark(U".", "kept");
  // Both snapshots are taken before the later counts. If as_dict handed out references to live
  // data, the first three expectations below would fail.
  const base::Json snapshot = tally->as_dict();
  const base::Json block_snapshot = block.as_dict();

  // A late final judged into the same tally after the snapshot.
  ++tally->cut_turns;
  tally->count_action("inserted");
  tally->count_matched_mark(U".", "inserted");
  seams->emplace_back(",", 1);

  EXPECT_EQ(snapshot["cut_turns"], 0);
  EXPECT_EQ(snapshot["matched_marks"].dump(), R"({"period":{"kept":1}})");
  EXPECT_EQ(block_snapshot["seam_mark_prepended"].dump(), "{}");
  const base::Json later = block.as_dict();
  EXPECT_EQ(later["cut_turns"], 1);
  EXPECT_EQ(later["cut_inserted"], 1);
  EXPECT_EQ(later["matched_marks"].dump(), R"({"period":{"kept":1,"inserted":1}})");
  EXPECT_EQ(later["seam_mark_prepended"].dump(), R"({"comma":1})");
}

}  // namespace
}  // namespace corvane
