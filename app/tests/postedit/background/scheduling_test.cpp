// Arming, replacing and refusing the one post-edit schedule, and the timer
// body that decides whether its candidate still goes out; on the fake
// clock.
#include "app/postedit/background/scheduling.h"

#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

class SchedulingTest : public PostEditRig {
 protected:
  // A sealed sentence recorded long ago: no quiet delay.
  void settledSentence() {
    // The sentence itself is 0-22; with its trailing space the window ends at 23, where a
    // following one can start.
    write(0, U"The patient is stable. ", 10s);
    scheduler->bumpWorkVersion();
  }
  // Needs an armed schedule, as the due time is dereferenced without a check.
  std::chrono::milliseconds armedDelay() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(*scheduler->scheduledDueAt() - clock.monotonicNow());
  }
};

TEST_F(SchedulingTest, TheDelayFloorFollowsPauseBusynessAndDegradedMode) {
  struct Case {
    const char* name;
    bool pause;
    bool pending;
    bool degraded;
    // The caller's own lower limit; the delay is the larger of this and the floor, so 150 ms wins
    // over the idle 50 ms.
    std::chrono::milliseconds minimum;
    std::chrono::milliseconds expected;
  };
  const Case cases[] = {
      {"idle", false, false, false, 0ms, 50ms},          {"hard pause", true, false, false, 0ms, 100ms},
      {"dictation jobs", false, true, false, 0ms, 150ms}, {"degraded", false, false, true, 0ms, 500ms},
      {"minimum given", false, false, false, 150ms, 150ms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ledger.windows.clear();
    // Pause state, selection failures and the armed timer live in the scheduler, so each case gets
    // a new one. The ledger outlives it and is cleared separately.
    scheduler = makeScheduler();
    settledSentence();
    jobsPending = c.pending;
    if (c.pause) scheduler->onPauseEvent(EnginePauseState::hardPause);
    if (c.degraded) {
      // Five failures are enough to enter degraded mode.
      for (int i = 0; i < 5; ++i) scheduler->noteSelectionFailure();
    }
    scheduler->scheduleDispatch("test", c.minimum);
    ASSERT_TRUE(scheduler->scheduleTimerActive());
    EXPECT_EQ(armedDelay(), c.expected);
  }
  jobsPending = false;
}

TEST_F(SchedulingTest, OnlyAnEarlierDueTimeReplacesTheArmedTimer) {
  settledSentence();
  scheduler->scheduleDispatch("first", 500ms);
  const std::int64_t seq = scheduler->scheduleSeq();
  scheduler->scheduleDispatch("later", 800ms);
  // An unchanged sequence number shows that the later request left the timer alone instead of
  // arming it anew.
  EXPECT_EQ(scheduler->scheduleSeq(), seq);
  EXPECT_EQ(armedDelay(), 500ms);

  // New text makes another sentence candidate; it replaces the armed one,
  // which waits in the replay queue.
  write(23, U"Plan unchanged. ", 10s);
  // Without a minimum the idle floor of 50 ms applies, which is earlier than the 500 ms already
  // armed.
  scheduler->scheduleDispatch("sooner");
  EXPECT_EQ(scheduler->scheduleSeq(), seq + 1);
  EXPECT_EQ(armedDelay(), 50ms);
  EXPECT_EQ(scheduler->replayQueue().size(), 1U);

  // When the timer fires the replay goes first.
  clock.advance(50ms);
  ASSERT_EQ(dispatched.size(), 1U);
  // 22 is where the first sentence ends, so this is the displaced candidate and not the one that
  // starts at 23.
  EXPECT_EQ(dispatched[0].candidate.end, 22);
  EXPECT_TRUE(dispatched[0].candidate.anchorRelaxed);
  EXPECT_EQ(dispatched[0].version, scheduler->workVersion());
  // Runs well past 500 ms, when the first timer would have been due.
  clock.advance(1s);
  EXPECT_EQ(dispatched.size(), 1U);  // the replaced timer never fires
}

TEST_F(SchedulingTest, DirtyReschedulesAreDebouncedFor250ms) {
  settledSentence();
  scheduler->scheduleDispatch("dirty after in-flight dispatch");
  // Removes the armed timer, so that only the debounce can keep the next call from arming one.
  scheduler->cancelScheduledDispatch();
  clock.advance(249ms);
  scheduler->scheduleDispatch("dirty after in-flight dispatch");
  EXPECT_EQ(count("bpe_schedule_debounced_dirty_inflight"), 1);
  EXPECT_FALSE(scheduler->scheduleTimerActive());
  // Now 250 ms after the first call. The refused call at 249 ms did not restart the wait, or this
  // one would be refused too.
  clock.advance(1ms);
  scheduler->scheduleDispatch("dirty after in-flight dispatch");
  EXPECT_TRUE(scheduler->scheduleTimerActive());
}

TEST_F(SchedulingTest, TheFourthIdleFragmentScheduleInAStormIsRefused) {
  write(0, U"and then the", 10s);
  scheduler->bumpWorkVersion();
  jobsPending = true;
  for (int i = 0; i < 4; ++i) {
    // Clears the timer of the round before, so the check below sees only what this round's call
    // armed.
    scheduler->cancelScheduledDispatch();
    scheduler->scheduleDispatch("fragment pending speech", 150ms);
    EXPECT_EQ(scheduler->scheduleTimerActive(), i < 3) << i;
  }
  EXPECT_EQ(count("bpe_schedule_superseded_idle_fragment_storm"), 1);
  clock.advance(1s);  // a new window
  scheduler->cancelScheduledDispatch();
  scheduler->scheduleDispatch("fragment pending speech", 150ms);
  EXPECT_TRUE(scheduler->scheduleTimerActive());
}

TEST_F(SchedulingTest, ALargeApplyHoldsItsRegionFor1500ms) {
  settledSentence();
  // The region 10-60 overlaps the sentence at 0-22, which is enough to hold the whole candidate
  // back.
  scheduler->stampLargeApply(10, 60);
  clock.advance(1s);
  scheduler->scheduleDispatch("test");
  EXPECT_FALSE(scheduler->scheduleTimerActive());
  EXPECT_EQ(count("dispatch_region_cooldown_suppressed"), 1);
  // Brings the time since the apply to 1.6 s, past the hold.
  clock.advance(600ms);
  scheduler->scheduleDispatch("test");
  EXPECT_TRUE(scheduler->scheduleTimerActive());
}

TEST_F(SchedulingTest, WhileADispatchRunsASchedulesOnlyMarksDirty) {
  settledSentence();
  // Nothing ends this dispatch, so it still counts as running when the schedule is asked for.
  scheduler->beginDispatch();
  scheduler->scheduleDispatch("test");
  EXPECT_FALSE(scheduler->scheduleTimerActive());
  EXPECT_TRUE(scheduler->dirtyDuringDispatch());
}

TEST_F(SchedulingTest, NothingToDoCatchesTheVersionsUpAndStopsTheIdlePoll) {
  // The ledger is empty, so the raised version has no text behind it. The schedule call finds no
  // candidate and marks the version as handled.
  scheduler->bumpWorkVersion();
  scheduler->startIdlePoll();
  scheduler->scheduleDispatch("test");
  EXPECT_EQ(scheduler->handledVersion(), scheduler->workVersion());
  clock.advance(1s);
  EXPECT_FALSE(scheduler->idlePollRunning());
}

TEST_F(SchedulingTest, TheTimerBodyIgnoresAStaleSequenceAndMarksDirtyInFlight) {
  settledSentence();
  scheduler->scheduleDispatch("test");
  const PostEditCandidate armed = *scheduler->scheduledCandidate();
  // Calls the timer body directly with the previous sequence number, as a timer that has since
  // been replaced would; it must return before dispatching.
  scheduler->runScheduledDispatch(armed, scheduler->scheduleSeq() - 1);
  EXPECT_TRUE(dispatched.empty());

  scheduler->scheduleDispatch("test");
  // Begun after the timer was armed, so the timer fires into a running dispatch and must leave a
  // dirty mark in place of a second dispatch.
  scheduler->beginDispatch();
  clock.advance(50ms);
  EXPECT_TRUE(dispatched.empty());
  EXPECT_TRUE(scheduler->dirtyDuringDispatch());
}

TEST_F(SchedulingTest, DisablingQuietsEverythingAtTheNextTrigger) {
  settledSentence();
  scheduler->scheduleDispatch("test");
  // Switched off with the timer already armed. Nobody tells the scheduler; it learns of it by
  // asking when the timer fires.
  enabled = false;
  clock.advance(50ms);
  EXPECT_TRUE(dispatched.empty());
  EXPECT_GT(deferCancels, 0);
  EXPECT_FALSE(scheduler->idlePollRunning());
}

TEST_F(SchedulingTest, ACandidateIsAgedForSpeechByItsReason) {
  struct Case {
    const char* reason;
    std::chrono::milliseconds young;
  };
  const Case cases[] = {{"idle_fragment", 2600ms}, {"sealed_sentence", 3000ms}, {"pause_fragment", 1500ms}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    PostEditCandidate candidate;
    // Age is kept per key. A key shared between cases would carry over the time already passed and
    // make the later ones old too early.
    candidate.key = c.reason;
    candidate.reason = c.reason;
    const BackgroundCandidateActivity notTrailing;
    // The first question about a key starts its age at zero. One millisecond short of the limit is
    // still young, and the limit itself counts as aged.
    EXPECT_FALSE(scheduler->isAgedForSpeech(candidate, notTrailing));
    clock.advance(c.young - 1ms);
    EXPECT_FALSE(scheduler->isAgedForSpeech(candidate, notTrailing));
    clock.advance(1ms);
    EXPECT_TRUE(scheduler->isAgedForSpeech(candidate, notTrailing));
  }
}

TEST_F(SchedulingTest, ABusyQueueHoldsAYoungFragmentBackAndLetsAnAgedOneGo) {
  write(0, U"and then the", 10s);
  jobsPending = true;
  commitNewest(U"word");
  // The fragment's quiet window ends 2.5 s after the commit; it is then
  // 2.5 s old, under the 2.6 s an idle fragment waits for during speech.
  clock.advance(2500ms);
  EXPECT_TRUE(dispatched.empty());
  EXPECT_EQ(count("deferred_pending_speech"), 1);
  // Held back is not dropped: a timer is armed again, so the fragment gets another try without new
  // text.
  EXPECT_TRUE(scheduler->scheduleTimerActive());
  // Now 2.65 s old, over the limit, so it goes out although jobs are still pending.
  clock.advance(150ms);
  ASSERT_EQ(dispatched.size(), 1U);
  EXPECT_EQ(dispatched[0].candidate.reason, "idle_fragment");
}

TEST_F(SchedulingTest, AFieldChangeClearsThatFieldsStateOnly) {
  write(0, U"The patient is stable. ");
  // Same offsets in another field; only the focus key keeps the two windows' voice-owned ranges
  // apart.
  write(0, U"Other field text. ", 0ms, RecentEditSource::dareduzivCommit, U"g");
  PostEditCandidate queued;
  queued.key = "q";
  queued.focusKey = U"f";
  scheduler->replayQueue().enqueue(queued, "tag", clock.monotonicNow());
  // Fills the remaining state that the change of field has to clear: degraded mode here and a
  // retired key below.
  for (int i = 0; i < 5; ++i) scheduler->noteSelectionFailure();
  scheduler->retire("old");
  ASSERT_TRUE(scheduler->degradedMode());

  scheduler->trackFocusKey(U"g", std::nullopt);
  EXPECT_FALSE(scheduler->replayQueue().isNotEmpty());
  EXPECT_FALSE(scheduler->degradedMode());
  EXPECT_TRUE(scheduler->field().retiredCandidateKeys.empty());
  // write() had registered ranges for both fields through the scheduler; only those of the field
  // being left are dropped.
  EXPECT_TRUE(voiceOwned.rangesFor(U"f").empty());
  EXPECT_FALSE(voiceOwned.rangesFor(U"g").empty());
  EXPECT_EQ(scheduler->field().trackedFocusKey, U"g");
}

TEST_F(SchedulingTest, ACommitSchedulesWithItsReasonAndStartsTheIdlePoll) {
  struct Case {
    const char32_t* boundary;
    const char32_t* text;
    // Expected when the commit leaves an open end: a "word" boundary with no sentence stop in the
    // text. The point in "2.5" is not a stop, while the one in "Done. Next" is, even in the
    // middle.
    bool tail;
  };
  const Case cases[] = {
      {U"sentence_end", U"no stop", false}, {U"max_age", U"no stop", false}, {U"", U"Done. Next", false},
      {U"", U"Done.", false},               {U"word", U"no stop", true},    {U"word", U"dose 2.5 mg", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toUtf8(c.text));
    debugLines.clear();
    // The ledger grows with each case, so the starts 0, 100, 200 and so on keep the windows from
    // overlapping.
    write(static_cast<std::int64_t>(ledger.windows.size()) * 100, c.text, 10s);
    scheduler->onCommitInjected(U"c1", c.boundary, c.text, true, {ledger.windows.back()});
    EXPECT_TRUE(scheduler->idlePollRunning());
    const bool found = std::any_of(debugLines.begin(), debugLines.end(), [&](const std::string& line) {
      // The comma belongs to the match: without it "commit c1" would also be found in the tail
      // form.
      return line.find(c.tail ? "reason=commit c1 tail," : "reason=commit c1,") != std::string::npos;
    });
    EXPECT_TRUE(found);
    // Drops what this case armed, so the next commit is not measured against an older timer.
    scheduler->cancelScheduledDispatch(true);
  }
}

}  // namespace
}  // namespace app::test
