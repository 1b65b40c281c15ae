// The service's bounded reads and the target-range read's attempts, over
// a scripted native read on the fake clock.
#include "app/postedit/background/range_reader.h"

#include "app/core/time/detached_tasks.h"
#include "app/dictation/engine_clock_scheduler.h"
#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

class RangeReaderTest : public PostEditRig {
 protected:
  EngineClockScheduler timers{clock};
  // Every request that reached the native read, including those whose answer came too late; its
  // size is the number of attempts made.
  std::vector<FocusedTextReadRequest> asked;
  // Each attempt's answer in turn; the last repeats.
  std::vector<std::optional<FocusedTextInfo>> answers;
  std::chrono::milliseconds delay{0};
  // The callbacks use members declared further down, which works because they run only once a test
  // starts a read, when the whole fixture exists.
  TargetRangeReader reader{*scheduler, timers,
                           [this](FocusedTextReadRequest request) -> QCoro::Task<std::optional<FocusedTextInfo>> {
                             // Recorded before the delay, so a read that times out still counts as
                             // asked.
                             asked.push_back(request);
                             if (delay.count() > 0) co_await sleepFor(clock, delay);
                             // Picks the answer by the number of requests so far: with one answer
                             // and three requests the index is min(3, 1) - 1 = 0. A test must set
                             // at least one answer, as an empty list would make the unsigned index
                             // wrap around.
                             const std::size_t i = std::min(asked.size(), answers.size()) - 1;
                             co_return std::optional<FocusedTextInfo>(answers[i]);
                           },
                           [this](const Text& focusKey, std::int64_t fieldEnd) { shorter.emplace_back(focusKey, fieldEnd); }};
  // What the reader said of fields found ending before the range.
  std::vector<std::pair<Text, std::int64_t>> shorter;

  // A windowed read that covers base up to base + length: slice(500, 10) spans 500-510 and so
  // misses a range of 100-200.
  static FocusedTextInfo slice(std::int64_t base, std::int64_t length) {
    return FocusedTextInfo({.text = Text(static_cast<std::size_t>(length), U'a'),
                            .textPattern = true,
                            .isTextField = true,
                            .windowed = true,
                            .textSliceStartOffset = base});
  }
  // Drives a read to its end by moving the fake clock in 10 ms steps, for at most 1 s. The outer
  // optional says whether the task finished, the inner one is its answer; a task still running
  // after that second comes back as nullopt, just like a failed read. Task and result sit in
  // shared pointers because the task is move-only and a late finisher must still have somewhere to
  // write.
  std::optional<FocusedTextInfo> run(QCoro::Task<std::optional<FocusedTextInfo>> task) {
    auto result = std::make_shared<std::optional<std::optional<FocusedTextInfo>>>();
    tasks.spawn([task = std::make_shared<QCoro::Task<std::optional<FocusedTextInfo>>>(std::move(task)),
                 result]() -> QCoro::Task<> { *result = co_await std::move(*task); });
    for (int i = 0; i < 100 && !result->has_value(); ++i) clock.advance(10ms);
    return result->value_or(std::nullopt);
  }
  // Declared last and so destroyed first, while the reader, the clock and the answers that a
  // spawned coroutine uses still exist.
  DetachedTasks tasks;
};

TEST_F(RangeReaderTest, WithoutAnAnchorTheSecondAttemptIsTheUnanchoredRetry) {
  FocusedTextInfoFields selected = slice(0, 2000).fields();
  // Caret and selection start differ, which shows where the logged cachedCaret comes from: it is
  // 150, the selection start.
  selected.caret = 160;
  selected.selectionStart = 150;
  selected.selectionEnd = 160;
  selected.focusKey = U"gedit:note";
  // The first answer begins at 500, past the range, and forces the retry; the second covers 0-2000
  // and ends it.
  answers = {slice(500, 10), FocusedTextInfo(selected)};
  const auto read = run(reader.readTargetRange(100, 200, {}));
  ASSERT_TRUE(read);
  ASSERT_EQ(asked.size(), 2U);
  // 1024 characters before the range, 512 after: the request's context
  // and its smallest window.
  for (const FocusedTextReadRequest& request : asked) {
    EXPECT_EQ(request->kind, FocusedTextReadKind::targetWindow);
    EXPECT_EQ(request->contextChars, 1024);
    EXPECT_EQ(request->minWindowChars, 512);
  }
  EXPECT_EQ(asked[0]->maxWindowChars, 8192);
  // The retry doubles the largest window it will accept.
  EXPECT_EQ(asked[1]->maxWindowChars, 16384);
  EXPECT_FALSE(asked[1]->anchorText.has_value());
  EXPECT_EQ(count("bpe_no_anchor_retry_hit"), 1);
  // Asked again at once: the cache answers.
  debugLines.clear();
  EXPECT_TRUE(run(reader.readTargetRange(100, 200, {})));
  EXPECT_EQ(asked.size(), 2U);
  EXPECT_EQ(count("bpe_read_rate_limited"), 1);
  EXPECT_EQ(debugLines, std::vector<std::string>{
                            "BPE range read: rate-limited cache hit (range=100-200, cachedCaret=150, focusKey=gedit:note)"});
}

TEST_F(RangeReaderTest, AnAnchoredMissRetriesWithTheAnchorThenWithout) {
  answers = {slice(500, 10)};
  // The text is 27 characters long, so the window covers exactly the range 100-127 read below and
  // can supply the anchor.
  const RecentEditWindow window = write(100, U"the patient is stable today");
  EXPECT_FALSE(run(reader.readTargetRange(100, 127, {window})));
  // The single answer misses each time, so all three attempts are used up before the reader gives
  // in.
  ASSERT_EQ(asked.size(), 3U);
  EXPECT_TRUE(asked[1]->anchorText.has_value());
  EXPECT_FALSE(asked[2]->anchorText.has_value());
  EXPECT_EQ(count("bpe_target_window_miss_final"), 1);
  EXPECT_NE(std::find(debugLines.begin(), debugLines.end(),
                      "Target window missed requested range after anchor/unanchored retries (slice=500-510, "
                      "range=100-127, reasonHint=start_shifted)"),
            debugLines.end());
}

// The field, emptied and dictated into again, holds 81 characters; a range
// the ledger still places at 0-123 misses, and the reader says where the
// field ends. A miss for any other reason says nothing.
TEST_F(RangeReaderTest, AMissAtTheFieldsEndSaysWhereTheFieldEnds) {
  FocusedTextInfoFields cut = slice(0, 81).fields();
  cut.focusKey = U"view";
  // Marks the slice as cut at its end. With base 0 and 81 characters the reader reports 81, short
  // of the 123 it was asked for.
  cut.textWindowClippedEnd = true;
  answers = {FocusedTextInfo(cut)};
  EXPECT_FALSE(run(reader.readTargetRange(0, 123, {write(0, U"The patient has a history")})));
  EXPECT_EQ(shorter, (std::vector<std::pair<Text, std::int64_t>>{{U"view", 81}}));
  EXPECT_EQ(count("bpe_target_window_miss_stale_hint"), 1);

  // This slice lies wholly after the range and carries no clipped end, so the list keeps its one
  // entry from above.
  answers = {slice(500, 10)};
  EXPECT_FALSE(run(reader.readTargetRange(100, 200, {}, true)));
  EXPECT_EQ(shorter.size(), 1U);
}

TEST_F(RangeReaderTest, ASlowReadTimesOutAndAnOvertakenOneGivesNothing) {
  answers = {FocusedTextInfo({.text = U"x", .isTextField = true})};
  // Longer than the limit for a snapshot read, so run() gets the timeout's empty answer before the
  // field's.
  delay = 500ms;
  EXPECT_FALSE(run(reader.boundedRead("build_snapshot", [this] { return reader.readTargetRange(0, 1, {}); })));
  EXPECT_EQ(count("focused_read_timeout"), 1);

  delay = 100ms;
  auto first = std::make_shared<std::optional<std::optional<FocusedTextInfo>>>();
  // Starts the first read and leaves it asleep: nothing moves the clock until run() below, by
  // which time the second read has overtaken it.
  tasks.spawn([this, first]() -> QCoro::Task<> {
    auto reading = reader.boundedRead("build_snapshot", [this] { return reader.readTargetRange(0, 1, {}, true); });
    *first = co_await reading;
  });
  const auto second =
      run(reader.boundedRead("apply_response", [this] { return reader.readTargetRange(0, 1, {}, true); }));
  EXPECT_TRUE(second);
  // The overtaken read must finish, and finish empty; a value here would mean stale text reached
  // its caller.
  ASSERT_TRUE(first->has_value());
  EXPECT_FALSE(first->value().has_value());
  EXPECT_EQ(count("focused_read_cancelled_stale"), 1);
}

}  // namespace
}  // namespace app::test
