// The post-edit's small bookkeeping: counters and degraded mode, the
// voice-owned ranges and the replay queue.
#include <gtest/gtest.h>

#include "app/dictation/session_health.h"
#include "app/postedit/background/counters.h"
#include "app/postedit/background/replay_queue.h"
#include "app/postedit/background/voice_owned_ranges.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using Instant = PostEditInstant;

// "scheduled" is incremented first but printed second, so the order comes from sorting the codes
// and not from first use.
TEST(PostEditCountersTest, SummaryIsInCodeOrderOrNone) {
  PostEditCounters counters;
  EXPECT_EQ(counters.summary(), "none");
  for (int i = 0; i < 3; ++i) counters.increment("scheduled");
  counters.increment("applied");
  EXPECT_EQ(counters.summary(), "applied=1, scheduled=3");
  // Reading a code that was never incremented yields 0, so callers need no check for its presence.
  EXPECT_EQ(counters.get("never"), 0);
}

TEST(DegradedModeTest, FiveFailuresWithinThirtySecondsEnterOnceAndASuccessLeaves) {
  DegradedMode mode;
  const Instant t0{};
  // The return value reports the change into degraded mode, not the mode itself. Failures at 0, 1,
  // 2 and 3 s return false, and the fifth at 10 s returns true, once.
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(mode.noteFailure(t0 + std::chrono::seconds(i)));
  EXPECT_TRUE(mode.noteFailure(t0 + 10s));
  EXPECT_FALSE(mode.noteFailure(t0 + 11s));  // a sixth does not enter again
  EXPECT_TRUE(mode.active());
  // Success reports a change in the same way: true when it ends the mode, false when the mode was
  // already off. One success is enough to leave.
  EXPECT_TRUE(mode.noteSuccess());
  EXPECT_FALSE(mode.active());
  EXPECT_FALSE(mode.noteSuccess());

  DegradedMode late;
  // Four failures at the same instant leave the count one short. At 31 s they are outside the 30 s
  // window, so the next failure counts as the first of a new series.
  for (int i = 0; i < 4; ++i) late.noteFailure(t0);
  EXPECT_FALSE(late.noteFailure(t0 + 31s));  // the first four have aged out
  EXPECT_FALSE(late.active());
}

TEST(SessionHealthBpeTest, RequestsFailuresAndUnappliedRepliesAreCounted) {
  SessionHealthNotifier health;
  // A latency of -1 means there is no measurement: the request is counted, but no sample is
  // stored.
  health.recordBpeRequest(-1, true);
  EXPECT_EQ(health.state()->bpeClientRequestCount, 1);
  EXPECT_EQ(health.state()->bpeClientLatencyMs.size(), 0U);
  // A failed request still contributes its latency. The two samples expected at the end are this
  // 40 and the 50 below.
  health.recordBpeRequest(40, false);
  EXPECT_EQ(health.state()->bpeClientFailedCount, 1);
  EXPECT_EQ(health.state()->bpeClientApplyFailedCount, 0);
  ASSERT_NE(health.state()->failureBreakdown.find(U"bpe_request_failed"), nullptr);
  // The second flag says the request succeeded and the third that its reply was not applied, which
  // goes to a separate counter and breakdown code. Leaving out the third argument, as above,
  // records no apply failure.
  health.recordBpeRequest(50, true, false);
  EXPECT_EQ(health.state()->bpeClientApplyFailedCount, 1);
  ASSERT_NE(health.state()->failureBreakdown.find(U"bpe_apply_failed"), nullptr);
  EXPECT_EQ(health.state()->bpeClientLatencyMs.size(), 2U);
}

RecentEditWindow edit(std::int64_t start, const Text& before, const Text& after, RecentEditSource source,
                      const Text& key = U"k") {
  return RecentEditWindow({.start = start, .beforeText = before, .afterText = after, .source = source, .focusKey = key});
}

using Ranges = std::vector<std::pair<std::int64_t, std::int64_t>>;

// Flattens the ranges to start and end pairs, in the order returned, so that a whole list can be
// compared at once.
Ranges of(const VoiceOwnedRanges& ranges, const Text& key = U"k") {
  Ranges out;
  for (const VoiceOwnedRange& r : ranges.rangesFor(key)) out.emplace_back(r.start, r.end);
  return out;
}

TEST(VoiceOwnedRangesTest, EditsMoveTrimAndWidenTheRanges) {
  const Text twenty(20, U'a');
  const Text ten(10, U'b');
  // Ranges follow the net length change of an edit. Typing 5 characters at 10 splits 0-30 into
  // 0-10 and 15-35, since typed text is not owned. Replacing 3 characters with 1 at 2 leaves 0-2,
  // skips the typed 2-3, and pulls the rest back by 2 to 3-28. A post-edit keeps ownership, so
  // growing by 2 just widens the range to 0-32.
  struct Case {
    const char* name;
    RecentEditWindow edit;
    Ranges expected;
  };
  // Each case starts from dictation of 0-20 and 20-30 (one range 0-30).
  const Case cases[] = {
      {"user types inside", edit(10, U"", U"xxxxx", RecentEditSource::contextualEdit), {{0, 10}, {15, 35}}},
      {"post-edit replaces inside", edit(10, U"abcd", U"abcdef", RecentEditSource::backgroundPostEdit), {{0, 32}}},
      {"user replaces inside", edit(2, U"abc", U"x", RecentEditSource::contextualEdit), {{0, 2}, {3, 28}}},
      {"other field untouched", edit(5, U"", U"zz", RecentEditSource::contextualEdit, U"other"), {{0, 30}}},
      {"empty macro records nothing", edit(40, U"", U"", RecentEditSource::macroInsert), {{0, 30}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VoiceOwnedRanges ranges;
    ranges.recordWindow(edit(0, U"", twenty, RecentEditSource::dareduzivCommit));
    ranges.recordWindow(edit(20, U"", ten, RecentEditSource::dareduzivCommit));
    // The two commits touch at 20 and must merge. If they stayed separate, the expected ranges of
    // every case would be wrong, so the test stops here.
    ASSERT_EQ(of(ranges), (Ranges{{0, 30}}));
    ranges.recordWindow(c.edit);
    EXPECT_EQ(of(ranges), c.expected);
  }

  VoiceOwnedRanges moved;
  moved.recordWindow(edit(10, U"", ten, RecentEditSource::dareduzivCommit));
  // The edit lies wholly before the range and nets -2, so 10-20 moves to 8-18 with its length
  // unchanged.
  moved.recordWindow(edit(2, U"abc", U"x", RecentEditSource::contextualEdit));
  EXPECT_EQ(of(moved), (Ranges{{8, 18}}));
}

TEST(VoiceOwnedRangesTest, KeylessWindowsShiftEveryFieldAndRecordNothing) {
  VoiceOwnedRanges ranges;
  ranges.recordWindow(edit(10, U"", U"0123456789", RecentEditSource::dareduzivCommit, U"a"));
  ranges.recordWindow(edit(10, U"", U"0123456789", RecentEditSource::dareduzivCommit, U"b"));
  // Without a key the field is unknown, so the insertion of 2 characters at 0 shifts both fields
  // from 10-20 to 12-22. The inserted text itself is owned by no field, not even under the empty
  // key.
  ranges.recordWindow(edit(0, U"", U"xy", RecentEditSource::dareduzivCommit, U""));
  EXPECT_EQ(of(ranges, U"a"), (Ranges{{12, 22}}));
  EXPECT_EQ(of(ranges, U"b"), (Ranges{{12, 22}}));
  EXPECT_TRUE(ranges.rangesFor(U"").empty());

  // A negative start makes the window unusable: it neither adds a range nor shifts the existing
  // ones.
  ranges.recordWindow(edit(-3, U"", U"junk", RecentEditSource::dareduzivCommit, U"a"));
  EXPECT_EQ(of(ranges, U"a"), (Ranges{{12, 22}}));

  // Clearing is per field, so the ranges of "b" must survive.
  ranges.clearField(U"a");
  EXPECT_TRUE(ranges.rangesFor(U"a").empty());
  EXPECT_EQ(of(ranges, U"b"), (Ranges{{12, 22}}));
}

TEST(VoiceOwnedRangesTest, OverlappingCutsTheRangesToTheSpan) {
  VoiceOwnedRanges ranges;
  ranges.recordWindow(edit(0, U"", Text(30, U'a'), RecentEditSource::dareduzivCommit));
  ranges.recordWindow(edit(35, U"", Text(15, U'a'), RecentEditSource::dareduzivCommit));
  Ranges got;
  // The owned ranges are 0-30 and 35-50. The query 25-40 cuts the first at its left edge and the
  // second at its right, and the unowned 30-35 stays out.
  for (const VoiceOwnedRange& r : ranges.overlapping(25, 40, U"k")) got.emplace_back(r.start, r.end);
  EXPECT_EQ(got, (Ranges{{25, 30}, {35, 40}}));
  // An empty span overlaps nothing, even though 40 lies inside 35-50.
  EXPECT_TRUE(ranges.overlapping(40, 40, U"k").empty());
}

// Field and profile are fixed, so two candidates from this helper count as the same entry when
// range and reason agree, whatever their keys.
PostEditCandidate candidate(std::int64_t start, std::int64_t end, const std::string& key = "c",
                            const std::string& reason = "sealed_sentence") {
  PostEditCandidate c;
  c.key = key;
  c.start = start;
  c.end = end;
  c.reason = reason;
  c.focusKey = U"k";
  c.profile = "other";
  return c;
}

// The queue takes `counters` at construction and its callback appends to `lines`, so both must
// stay declared before it: members are built in declaration order and destroyed in reverse.
class ReplayQueueTest : public ::testing::Test {
 protected:
  PostEditCounters counters;
  std::vector<std::string> lines;
  ReplayQueueManager queue{counters, [this](std::string_view line) { lines.emplace_back(line); }};
  RecentCorrectedRegions corrected;
  Instant t0{std::chrono::hours(1)};
};

TEST_F(ReplayQueueTest, OneEntryPerFieldRangeReasonAndProfile) {
  queue.enqueue(candidate(0, 10, "a"), "superseded_before_dispatch", t0);
  queue.enqueue(candidate(0, 10, "b"), "superseded_before_dispatch", t0);
  EXPECT_EQ(queue.size(), 1U);
  // The first entry wins, so key "a" is returned and "b" is gone. The candidate doesn't come back
  // as it went in: its profile is rewritten and its anchor relaxed.
  const auto next = queue.next(corrected, t0);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->key, "a");
  EXPECT_EQ(next->profile, "sealed_local");
  EXPECT_TRUE(next->anchorRelaxed);
  // Handed out: refused for 1 s.
  queue.enqueue(candidate(0, 10, "a"), "again", t0 + 999ms);
  // The refusal ends at exactly 1000 ms: 999 ms is suppressed and counted, 1000 ms is accepted.
  EXPECT_EQ(counters.get("replay_enqueues_suppressed"), 1);
  queue.enqueue(candidate(0, 10, "a"), "again", t0 + 1000ms);
  EXPECT_EQ(queue.size(), 1U);
}

TEST_F(ReplayQueueTest, TheThirteenthDropsTheOldestWhichStaysOutFor800ms) {
  // The ranges 0-5, 10-15 and so on are all distinct, so none of the 13 entries is merged and the
  // limit of 12 alone forces c0 out.
  for (int i = 0; i < 13; ++i) queue.enqueue(candidate(i * 10, i * 10 + 5, "c" + std::to_string(i)), "tag", t0);
  EXPECT_EQ(queue.size(), 12U);
  // Being pushed out by the limit is counted under the same code as ageing out, since in both
  // cases the entry was never attempted.
  EXPECT_EQ(counters.get("aged_out_without_attempt"), 1);
  queue.enqueue(candidate(0, 5, "c0"), "tag", t0 + 799ms);
  EXPECT_EQ(counters.get("replay_enqueues_suppressed"), 1);
  EXPECT_EQ(queue.next(corrected, t0 + 800ms)->key, "c1");  // oldest first
}

TEST_F(ReplayQueueTest, EntriesAgeOutAfterEighteenSecondsAndCorrectedOnesAreSkipped) {
  queue.enqueue(candidate(0, 10, "old"), "tag", t0);
  queue.enqueue(candidate(100, 200, "covered"), "tag", t0 + 5s);
  queue.enqueue(candidate(300, 310, "fresh"), "tag", t0 + 5s);
  // `add` takes the end before the start, so this region is 130-190 and covers 60 of the 100
  // characters of "covered". It is 2 s old when `next` runs.
  corrected.add(190, 130, {}, t0 + 17s);  // 60 % of the second candidate
  const auto next = queue.next(corrected, t0 + 19s);
  ASSERT_TRUE(next);
  EXPECT_EQ(next->key, "fresh");
  // At 19 s "old" is past the 18 s limit, while the other two are only 14 s old. The corrected
  // entry leaves the queue as well, but does not count as aged out.
  EXPECT_EQ(counters.get("aged_out_without_attempt"), 1);
  EXPECT_FALSE(queue.isNotEmpty());
}

}  // namespace
}  // namespace app
