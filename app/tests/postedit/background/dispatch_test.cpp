// How a dispatch ends: back-off, the circuit breaker, the deterministic
// refresh and the backlog search; on the fake clock with a dispatch the
// test scripts.
#include "app/postedit/background/dispatch.h"

#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

class DispatchTest : public PostEditRig {};

TEST_F(DispatchTest, ADispatchThatEndsAnyOtherWayResetsTheFailureRun) {
  write(0, U"The patient is stable. ", 10s);
  scheduler->bumpWorkVersion();
  const PostEditCandidate candidate = *scheduler->selector().resolveCandidate();
  const auto end = [&](DispatchEnd how) {
    scheduler->beginDispatch();
    DispatchEnding::finish(*scheduler, candidate, scheduler->handledVersion(), how);
    scheduler->cancelScheduledDispatch();
  };
  const DispatchEnd failed{.replyHadEdits = true,
                           .outcome = PostEditApplyOutcome::applyFailed,
                           .applyFailureReason = "replaceSelectionFailed"};
  end(failed);
  end(failed);
  EXPECT_EQ(scheduler->failureStreak().count, 2);
  // A request that failed gave no reply.
  end({});
  EXPECT_EQ(scheduler->failureStreak().count, 0);
  end(failed);
  EXPECT_EQ(scheduler->failureStreak().count, 1);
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
