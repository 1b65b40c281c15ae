// The steps after an apply over scripted field reads, a scripted caret
// move and the real transcript processor: the rollback of a suspicious
// restore and the resync after a text-pattern mutation.
#include "app/postedit/background/session_sync.h"

#include "app/injection/transcript/transcript_processor.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/injection/fakes/task_runs.h"
#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

// True once the step has run; every fake here answers at once.
QCoro::Task<bool> finished(QCoro::Task<> step) {
  co_await step;
  co_return true;
}

FocusedTextInfo fieldRead(const Text& text, std::int64_t caret, bool textPattern = true) {
  return FocusedTextInfo({.text = text,
                          .caret = caret,
                          .selectionStart = caret,
                          .selectionEnd = caret,
                          .focusKey = U"f",
                          .textPattern = textPattern,
                          .canSetSelection = true,
                          .isTextField = true});
}

class SessionSyncTest : public PostEditRig {
 protected:
  RecordedLogging logging;
  TranscriptProcessor transcript{logging.service};
  std::optional<FocusedTextInfo> reread;
  std::optional<std::string> placeFailure;
  std::vector<std::int64_t> placed;
  PostApplySessionSync sync{{.service = *scheduler,
                             .transcript = &transcript,
                             .sessionRead = [this](std::string) -> QCoro::Task<std::optional<FocusedTextInfo>> {
                               co_return reread;
                             },
                             .syncTail = [](std::string) -> QCoro::Task<Outcome<Unit>> { co_return Unit{}; },
                             .placeCaret = [this](std::int64_t offset) -> QCoro::Task<Outcome<Unit>> {
                               placed.push_back(offset);
                               if (placeFailure) co_return makeFailure<NetworkFailure>(*placeFailure);
                               co_return Unit{};
                             }}};

  static RangeApplyResult appliedOne() {
    RangeApplyResult result;
    result.success = true;
    result.appliedEdits = {RangeEdit{.start = 4, .end = 11, .replacement = U"occurred", .expectedText = U"occured"}};
    return result;
  }
};

TEST_F(SessionSyncTest, ASuspiciousRestoreGoesBackToTheLiveCaretClampedIntoTheRead) {
  const Text text = U"The occured pain.";
  struct Case {
    const char* label;
    std::int64_t liveCaret;
    std::optional<std::string> failure;
    std::int64_t placedAt;
    const char* counter;
  };
  for (const Case& c : {Case{"inside", 6, std::nullopt, 6, "suspicious_restore_rollback_applied"},
                        Case{"past the read", 90, std::nullopt, 17, "suspicious_restore_rollback_applied"},
                        Case{"refused", 6, "no selection", 6, "suspicious_restore_rollback_failed"}}) {
    SCOPED_TRACE(c.label);
    placed.clear();
    placeFailure = c.failure;
    const std::int64_t counted = count(c.counter);
    const FocusedTextInfo before = fieldRead(text, c.liveCaret);
    ASSERT_TRUE(runNow(finished(sync.rollbackSuspiciousRestore(12, before, c.liveCaret, 300))));
    EXPECT_EQ(placed, std::vector<std::int64_t>{c.placedAt});
    EXPECT_EQ(count(c.counter), counted + 1);
  }
  // A field that cannot set its selection is left alone.
  placed.clear();
  FocusedTextInfo fixed = FocusedTextInfo({.text = text, .caret = 6, .focusKey = U"f", .isTextField = true});
  ASSERT_TRUE(runNow(finished(sync.rollbackSuspiciousRestore(12, fixed, 6, 300))));
  EXPECT_TRUE(placed.empty());
}

TEST_F(SessionSyncTest, ATextPatternMutationRebasesTheTranscriptOrDropsItsAlignment) {
  transcript.rebaseSessionContext(fieldRead(U"The occured pain.", 17));
  ASSERT_EQ(transcript.trackedTextBefore(), U"The occured pain.");

  // The re-read finds the field: the transcript follows it.
  reread = fieldRead(U"The occurred pain.", 18);
  const FocusedTextInfo before = fieldRead(U"The occured pain.", 17);
  ASSERT_TRUE(runNow(finished(sync.resyncAfterTextPatternMutation(appliedOne(), before, "x"))));
  EXPECT_EQ(transcript.trackedTextBefore(), U"The occurred pain.");

  // A read without the text pattern, or an apply that wrote nothing: no
  // change.
  reread.reset();
  const FocusedTextInfo valueOnly = fieldRead(U"The occured pain.", 17, false);
  ASSERT_TRUE(runNow(finished(sync.resyncAfterTextPatternMutation(appliedOne(), valueOnly, "x"))));
  ASSERT_TRUE(runNow(finished(sync.resyncAfterTextPatternMutation(RangeApplyResult{}, before, "x"))));
  EXPECT_EQ(transcript.trackedTextBefore(), U"The occurred pain.");

  // No re-read: the tracking is dropped rather than built on stale offsets.
  ASSERT_TRUE(runNow(finished(sync.resyncAfterTextPatternMutation(appliedOne(), before, "apply"))));
  EXPECT_TRUE(transcript.trackedTextBefore().empty());
  EXPECT_FALSE(transcript.aligned());
}

}  // namespace
}  // namespace app::test
