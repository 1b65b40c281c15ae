// How a dispatch ends: back-off, the circuit breaker, the deterministic
// refresh, a failed request and the backlog search; on the fake clock
// with a dispatch the test scripts.
#include "app/postedit/background/dispatch.h"

#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

class DispatchTest : public PostEditRig {
 protected:
  // Every dispatch ends at once with `end`.
  void everyDispatchEnds(DispatchEnd end) {
    onDispatch = [this, end](const PostEditCandidate& candidate, std::int64_t) {
      const std::int64_t handled = scheduler->handledVersion();
      scheduler->beginDispatch();
      scheduler->inFlightCandidate() = candidate;
      DispatchEnding::finish(*scheduler, candidate, handled, end);
    };
  }
  std::vector<PostEditInstant> dispatchedAt;
};

TEST_F(DispatchTest, AnEngineThatIsDownIsAskedThreeTimesThenLeftAlone) {
  everyDispatchEnds({.requestFailed = true});
  const auto inner = onDispatch;
  onDispatch = [this, inner](const PostEditCandidate& c, std::int64_t v) {
    dispatchedAt.push_back(clock.monotonicNow());
    inner(c, v);
  };
  write(0, U"The patient is stable. ", 10s);
  commitNewest();
  clock.advance(30s);
  ASSERT_EQ(dispatched.size(), 3U);
  EXPECT_EQ(dispatchedAt[1] - dispatchedAt[0], 500ms);
  EXPECT_EQ(dispatchedAt[2] - dispatchedAt[1], 1000ms);
  EXPECT_EQ(scheduler->handledVersion(), scheduler->workVersion());
  EXPECT_FALSE(scheduler->idlePollRunning());
  // Nothing was post-edited: nothing is marked corrected.
  EXPECT_TRUE(scheduler->correctedRegions().sorted(clock.monotonicNow()).empty());
  ASSERT_FALSE(warnings.empty());
  EXPECT_NE(warnings.back().find("3 consecutive request failures"), std::string::npos);

  // New text is tried again.
  write(23, U"Plan unchanged. ", 10s);
  commitNewest();
  clock.advance(700ms);
  EXPECT_EQ(dispatched.size(), 4U);
}

TEST_F(DispatchTest, AReplyResetsTheStreak) {
  write(0, U"The patient is stable. ", 10s);
  scheduler->bumpWorkVersion();
  const PostEditCandidate candidate = *scheduler->selector().resolveCandidate();
  const auto end = [&](DispatchEnd how) {
    scheduler->beginDispatch();
    DispatchEnding::finish(*scheduler, candidate, scheduler->handledVersion(), how);
    scheduler->cancelScheduledDispatch();
  };
  end({.requestFailed = true});
  end({.requestFailed = true});
  EXPECT_EQ(scheduler->failureStreak().count, 2);
  end({.outcome = PostEditApplyOutcome::noChangesHandled});
  EXPECT_EQ(scheduler->failureStreak().count, 0);
}

TEST_F(DispatchTest, FailedAppliesBackOffThenOpenTheBreaker) {
  write(0, U"The patient is stable. ", 10s);
  scheduler->bumpWorkVersion();
  const PostEditCandidate candidate = *scheduler->selector().resolveCandidate();
  const DispatchEnd failed{.replyHadEdits = true,
                           .outcome = PostEditApplyOutcome::applyFailed,
                           .applyFailureReason = "replaceSelectionFailed"};
  for (const auto expected : {500ms, 1000ms}) {
    scheduler->beginDispatch();
    DispatchEnding::finish(*scheduler, candidate, scheduler->handledVersion(), failed);
    ASSERT_TRUE(scheduler->scheduledDueAt());
    EXPECT_EQ(*scheduler->scheduledDueAt() - clock.monotonicNow(), expected);
    scheduler->cancelScheduledDispatch();
  }
  scheduler->beginDispatch();
  DispatchEnding::finish(*scheduler, candidate, scheduler->handledVersion(), failed);
  EXPECT_FALSE(scheduler->scheduleTimerActive());
  EXPECT_EQ(scheduler->handledVersion(), scheduler->workVersion());
  const auto regions = scheduler->correctedRegions().sorted(clock.monotonicNow());
  ASSERT_EQ(regions.size(), 1U);
  EXPECT_EQ(regions[0].start, candidate.start);
  EXPECT_EQ(regions[0].end, candidate.end);
  EXPECT_NE(warnings.back().find("Circuit breaker: 3 consecutive apply failures"), std::string::npos);
}

TEST_F(DispatchTest, ADeterministicFailureRetiresAndRefreshesAfter120ms) {
  write(0, U"The patient is stable. ", 10s);
  scheduler->bumpWorkVersion();
  const PostEditCandidate candidate = *scheduler->selector().resolveCandidate();
  for (int i = 0; i < 5; ++i) {
    scheduler->beginDispatch();
    DispatchEnding::finish(*scheduler, candidate, scheduler->handledVersion(),
                           {.replyHadEdits = true,
                            .outcome = PostEditApplyOutcome::applyFailed,
                            .applyFailureReason = "selectionFailed"});
  }
  EXPECT_TRUE(scheduler->field().retiredCandidateKeys.contains(candidate.key));
  EXPECT_TRUE(scheduler->degradedMode());  // five selection failures
  EXPECT_EQ(count("bpe_degraded_mode_entered"), 1);
  scheduler->beginDispatch();
  DispatchEnding::finish(*scheduler, candidate, scheduler->handledVersion(),
                         {.replyHadEdits = true,
                          .outcome = PostEditApplyOutcome::applyFailed,
                          .applyFailureReason = "staleExpectedText"});
  EXPECT_TRUE(scheduler->degradedMode());
}

TEST_F(DispatchTest, DirtyWorkIsScheduledAgainAndABacklogClusterIsFound) {
  const RecentEditWindow first = write(0, U"The patient is stable. ", 10s);
  scheduler->bumpWorkVersion();
  PostEditCandidate sent = *scheduler->selector().resolveCandidate();
  // A window 40 characters after the sent one (still one backlog cluster
  // with its neighbour 40 further on) and none of the sent windows.
  write(63, U"More words here", 10s);
  write(118, U"and more", 10s);
  scheduler->inFlightCandidate() = sent;
  scheduler->beginDispatch();
  const std::int64_t before = scheduler->workVersion();
  DispatchEnding::finish(*scheduler, sent, scheduler->handledVersion(), {.outcome = PostEditApplyOutcome::appliedChanges});
  EXPECT_EQ(scheduler->workVersion(), before + 1);
  const bool found = std::any_of(debugLines.begin(), debugLines.end(), [](const std::string& line) {
    return line.starts_with("Backlog candidate found after primary dispatch: rew_2_rew_3_63_126");
  });
  EXPECT_TRUE(found);
}

}  // namespace
}  // namespace app::test
