// The stash's timing and the caret choices of an apply.
#include "app/postedit/background/caret_restore.h"
#include "app/postedit/background/stash.h"
#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

TEST(StashPolicyTest, AReplyWaitsOutTheQuietAfterACommitAndBusyDictation) {
  const PostEditInstant commit{std::chrono::hours(1)};
  struct Case {
    std::chrono::milliseconds since;
    bool pending;
    bool burst;
    bool allow;
    bool held;
  };
  const Case cases[] = {
      {499ms, false, false, true, true},  {500ms, false, false, true, false}, {900ms, false, true, true, false},
      {900ms, false, true, false, true},  {900ms, true, false, true, true},
  };
  for (const Case& c : cases) {
    const StashConditions conditions{
        .dictationJobsPending = c.pending, .burstActive = c.burst, .lastCommitAt = commit, .now = commit + c.since};
    EXPECT_EQ(StashPolicy::held(conditions, c.allow), c.held) << c.since.count();
  }
  StashConditions quiet{.now = commit};
  EXPECT_EQ(StashPolicy::deferDelay(quiet, 30ms), 100ms);
  quiet.pauseState = EnginePauseState::hardPause;
  EXPECT_EQ(StashPolicy::deferDelay(quiet, 30ms), 75ms);
  quiet.pauseState = EnginePauseState::speaking;
  quiet.burstActive = true;
  EXPECT_EQ(StashPolicy::deferDelay(quiet, 30ms), 250ms);
}

TEST(ResponseStashTest, AHeldReplyWaitsUntilEightSecondsThenIsExhausted) {
  ResponseStash<int> stash;
  const PostEditInstant t0{std::chrono::hours(1)};
  EXPECT_FALSE(stash.stash(1, "bpe_1", t0));
  EXPECT_EQ(stash.stash(2, "bpe_2", t0 + 1s), "bpe_1");  // the newer one replaces it, with a fresh life
  EXPECT_EQ(stash.tick(true, t0 + 8s), ResponseStash<int>::Tick::wait);
  EXPECT_EQ(stash.entry()->attempts, 1);
  EXPECT_EQ(stash.tick(true, t0 + 9s), ResponseStash<int>::Tick::exhausted);
  EXPECT_EQ(stash.take()->reply, 2);
  EXPECT_EQ(stash.tick(false, t0 + 9s), ResponseStash<int>::Tick::nothing);
}

class CaretChoiceTest : public PostEditRig {};

TEST_F(CaretChoiceTest, TheCaretWindowReplacesTheReadCaretWithinItsLimits) {
  struct Case {
    std::int64_t w;
    bool textPattern;
    std::int64_t editEnd;
    std::int64_t chosen;
  };
  const std::int64_t n = 500;
  const Case cases[] = {
      {n + 128, false, 100, n + 128}, {n + 129, false, 100, n},  {n - 64, false, 100, n - 64},
      {n - 64, true, 100, n},         {n - 65, false, 100, n},   {n - 65, false, n - 70, n - 65},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.w);
    const FocusedTextInfo read(
        {.text = Text(2000, U'a'), .caret = n, .selectionStart = n, .selectionEnd = n, .textPattern = c.textPattern,
         .isTextField = true});
    EXPECT_EQ(ApplyCaretChoice::chooseBase(*scheduler, read, c.w, c.editEnd, "bpe_1"), c.chosen);
  }
  EXPECT_EQ(count("bpe_apply_caretwindow_forward_rejected"), 1);
  EXPECT_EQ(count("bpe_apply_caretwindow_preceding_edit_rejected"), 1);
}

TEST_F(CaretChoiceTest, TheRestoreModeFollowsSurfaceSelectionAndTail) {
  const FocusedTextInfo win32({.text = U"x", .win32Edit = true, .isTextField = true});
  const FocusedTextInfo textOnly({.text = U"x", .textPattern = true, .isTextField = true});
  EXPECT_EQ(ApplyCaretChoice::chooseMode(*scheduler, false, win32, true, 96, "d"), CaretRestoreMode::forcePredicted);
  EXPECT_EQ(ApplyCaretChoice::chooseMode(*scheduler, false, win32, true, 97, "d"), CaretRestoreMode::preferLive);
  EXPECT_EQ(ApplyCaretChoice::chooseMode(*scheduler, false, textOnly, true, 0, "d"), CaretRestoreMode::preferLive);
  EXPECT_EQ(ApplyCaretChoice::chooseMode(*scheduler, true, win32, true, 0, "d"), CaretRestoreMode::skipRestore);
  EXPECT_EQ(count("bpe_apply_skip_restore"), 1);
}

}  // namespace
}  // namespace app::test
