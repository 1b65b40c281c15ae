// The decisions of applying a reply and what a successful apply records.
#include "app/postedit/background/apply.h"

#include "app/postedit/background/contiguity.h"
#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

DocumentPostEditSpan span(std::int64_t start, std::int64_t end, const Text& replacement) {
  return DocumentPostEditSpan({.start = start, .end = end, .replacementText = replacement});
}

// A reply over a 100-character target whose net absolute delta is `delta`.
ApplyMetrics metricsFor(std::int64_t tail, std::int64_t delta) {
  // The replacement is |delta| characters of 'x'. When delta is negative only its sign matters,
  // because that branch passes an empty replacement instead.
  const Text grown(static_cast<std::size_t>(std::llabs(delta)), U'x');
  // A delta of zero or more becomes one pure insertion at 0, and a negative one deletes from the
  // front, so -8 becomes span(0, 8, U"") and nets -8.
  const std::vector<DocumentPostEditSpan> edits =
      delta >= 0 ? std::vector{span(0, 0, grown)} : std::vector{span(0, -delta, U"")};
  // The live length is given as 1000 + tail against 1000, so `tail` is how far the text has grown
  // since. With a target of 100 characters the delta reads directly as a percentage: 31 gives a
  // ratio of 0.31.
  return ApplyDecisions::metrics(1000 + tail, 0, 1000, 100, edits);
}

// Both conditions are needed. At exactly 0.3 a tail of 100 and a latency of 5000 still don't make
// the restructure large. Above 0.3 it takes a tail of at least 24 or a latency over 3000; 23 and
// 3000 together are not enough.
TEST(ApplyDecisionsTest, ALargeRestructureIsARatioAbove0Point3WithARiskFactor) {
  struct Case {
    std::int64_t delta;
    std::int64_t tail;
    std::int64_t latency;
    bool large;
  };
  const Case cases[] = {
      {30, 100, 5000, false},  // exactly 0.3
      {31, 23, 3000, false},   // neither factor
      {31, 24, 0, true},       // tail advance
      {31, 0, 3001, true},     // latency
  };
  for (const Case& c : cases) {
    const ApplyMetrics m = metricsFor(c.tail, c.delta);
    EXPECT_EQ(ApplyDecisions::isLargeRestructure(m, true, false, c.latency), c.large) << c.delta << " " << c.tail;
  }
  // With tail and latency both 0, the third argument is what supplies the risk factor here, so it
  // is enough by itself once the ratio is above 0.3.
  EXPECT_TRUE(ApplyDecisions::isLargeRestructure(metricsFor(0, 31), true, true, 0));
}

// A tail of up to 200 counts as no advance, 201 to 512 may proceed, and 513 is replayed. Inside
// the middle band a shrink of 8 characters or a disallowed apply also stops the edit; when
// disallowed, an idle fragment is dropped while a sealed sentence is kept for replay.
TEST(ApplyDecisionsTest, TailAdvanceRows) {
  using T = ApplyDecisions::TailAdvance;
  struct Case {
    std::int64_t tail;
    std::int64_t delta;
    std::string reason;
    bool allow;
    T expected;
  };
  const Case cases[] = {
      {200, 0, "sealed_sentence", true, T::none},
      {201, 0, "sealed_sentence", true, T::proceed},
      {201, 0, "idle_fragment", false, T::dropIdleFragment},
      {201, 0, "sealed_sentence", false, T::replaySealed},
      {512, 0, "sealed_sentence", true, T::proceed},
      {513, 0, "sealed_sentence", true, T::replaySealed},
      {201, -7, "sealed_sentence", true, T::proceed},
      {201, -8, "sealed_sentence", true, T::replaySealed},
  };
  for (const Case& c : cases) {
    const ApplyMetrics m = metricsFor(c.tail, c.delta);
    EXPECT_EQ(ApplyDecisions::tailAdvance(m, true, c.reason, c.allow), c.expected) << c.tail << " " << c.delta;
  }
  // The limit is the same 512 as in the rows above: the tail that counts as catastrophic is the
  // one that turns `proceed` into `replaySealed`.
  EXPECT_FALSE(ApplyDecisions::catastrophic(metricsFor(512, 0)));
  EXPECT_TRUE(ApplyDecisions::catastrophic(metricsFor(513, 0)));
}

TEST(ApplyDecisionsTest, ContextChecksAndTheOpenRightEdge) {
  // The number of leading spaces may differ, and the live text may run on past the expected
  // context.
  EXPECT_TRUE(ApplyDecisions::contextAfterMatches(U" and then", U"  and then more"));
  EXPECT_FALSE(ApplyDecisions::contextAfterMatches(U" and then", U" but now"));
  // A context of nothing but whitespace is still a constraint: other whitespace satisfies it, a
  // word does not.
  EXPECT_TRUE(ApplyDecisions::contextAfterMatches(U"   ", U" \n"));
  EXPECT_FALSE(ApplyDecisions::contextAfterMatches(U"   ", U"words"));
  // Text before the target is compared from its end backwards, with trailing whitespace ignored.
  // The live side may be the shorter one, as here where "History " is absent.
  EXPECT_TRUE(ApplyDecisions::contextBeforeMatches(U"History of present illness. ", U"of present illness.\r\n"));
  EXPECT_FALSE(ApplyDecisions::contextBeforeMatches(U"was seen today. ", U"typed something else"));
  // The span 3-10 is the word "occured", which ends the target. Its replacement closes the
  // sentence with a full stop although " more words" now follows, hence the conflict. With nothing
  // after the target, the same edit passes below.
  const auto conflict = ApplyDecisions::openRightEdgeConflict(true, U"", U" more words", U"it occured",
                                                              {span(3, 10, U"occurred.")});
  ASSERT_TRUE(conflict);
  EXPECT_EQ(conflict->oldText, U"occured");
  EXPECT_FALSE(ApplyDecisions::openRightEdgeConflict(true, U"", U"", U"it occured", {span(3, 10, U"occurred.")}));
}

class AppliedRecordTest : public PostEditRig {};

// The snapshot's range 0-17 grew by one: the region and the high-water mark
// end at 18, and with the live caret at 27 the corridor runs from 0 - 128
// to 27 + 128.
TEST_F(AppliedRecordTest, AnApplyMarksTheSnapshotsRangeMovedByItsDelta) {
  // The bump puts the work version ahead, so that the later check on handledVersion shows that
  // recording the apply catches up with it.
  scheduler->bumpWorkVersion();
  const AppliedRange range = appliedRange(0, 17, 1, 1.0 / 17.0, 27);
  recordSuccessfulApply(*scheduler, scheduler->workVersion(), range, {U"rew_1"});
  const auto regions = scheduler->correctedRegions().sorted(clock.monotonicNow());
  ASSERT_EQ(regions.size(), 1U);
  EXPECT_EQ(regions[0].start, 0);
  EXPECT_EQ(regions[0].end, 18);
  EXPECT_EQ(scheduler->field().highWaterMark, 18);
  EXPECT_EQ(scheduler->handledVersion(), scheduler->workVersion());
  // Both ends of the corridor are inclusive, and the lower one is not clamped at 0: -128 and 155
  // are plausible, -129 and 156 are not.
  for (const auto& [caret, plausible] : {std::pair{-128, true}, std::pair{-129, false}, std::pair{155, true},
                                         std::pair{156, false}}) {
    EXPECT_EQ(range.restoredCaretPlausible(caret), plausible) << caret;
  }
}

TEST_F(AppliedRecordTest, ALargeApplyIsStampedForTheCooldown) {
  scheduler->bumpWorkVersion();
  // A ratio of 0.1 is enough for the stamp here, although isLargeRestructure asks for more than
  // 0.3. The delta of 15 moves the end from 40 to 55, which is why the cooldown is queried for
  // 0-55.
  recordSuccessfulApply(*scheduler, 1, appliedRange(0, 40, 15, 0.1, 40), {});
  EXPECT_EQ(count("bpe_large_apply_region_stamped"), 1);
  EXPECT_TRUE(scheduler->isLargeApplyCooldown(0, 55));
}

}  // namespace
}  // namespace app::test
