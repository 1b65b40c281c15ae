// The whole background pass over a field the test edits while the request
// is out: schedule, snapshot, scripted engine reply, contiguity, guards and
// a scripted verified applier.
#include "app/postedit/background/apply_job.h"

#include "app/tests/postedit/background/canned_reply_port.h"
#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

// Writes each edit only where its expected text stands.
class ScriptedApplier final : public RangeEditApplication {
 public:
  explicit ScriptedApplier(Text& field) : field_(field) {}
  QCoro::Task<RangeApplyResult> applyEdits(std::vector<RangeEdit> edits, FocusedTextInfo, Text,
                                           RangeApplyOptions options) override {
    RangeApplyResult result;
    ++calls;
    if (failWith) {
      result.failureReason = failWith;
      co_return result;
    }
    std::sort(edits.begin(), edits.end(), [](const RangeEdit& a, const RangeEdit& b) { return a.start > b.start; });
    for (const RangeEdit& edit : edits) {
      if (field_.compare(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(edit.end - edit.start),
                         edit.expectedText) != 0) {
        result.failureReason = VerifiedRangeApplyFailureReason::staleExpectedText;
        co_return result;
      }
    }
    for (const RangeEdit& edit : edits) {
      field_.replace(static_cast<std::size_t>(edit.start), static_cast<std::size_t>(edit.end - edit.start),
                     edit.replacement);
      result.delta += static_cast<std::int64_t>(edit.replacement.size()) - (edit.end - edit.start);
    }
    result.success = true;
    result.appliedEdits = edits;
    result.caret = options.caret ? std::optional(*options.caret + result.delta) : std::nullopt;
    co_return result;
  }

  // Every apply fails so.
  std::optional<VerifiedRangeApplyFailureReason> failWith;
  int calls = 0;

 private:
  Text& field_;
};

class BackgroundPassTest : public PostEditRig {
 protected:
  Text field = U"The patient said the pain occured after stairs. It resolved with rest.";
  std::int64_t caret = static_cast<std::int64_t>(field.size());
  CannedReplyPort port{clock};
  ScriptedApplier applier{field};
  DetachedTasks tasks;
  std::vector<PostEditCorrections> pairs;

  QCoro::Task<std::optional<FocusedTextInfo>> readField() {
    co_return FocusedTextInfo({.text = field,
                               .caret = caret,
                               .selectionStart = caret,
                               .selectionEnd = caret,
                               .focusKey = U"f",
                               .textPattern = true,
                               .isTextField = true});
  }
  PostEditApplyJob job{{.service = *scheduler,
                        .applier = applier,
                        .readTarget = [this](const PostEditDispatchSnapshot&) { return readField(); },
                        .publishPairs = [this](const PostEditCorrections& p) { pairs.push_back(p); }}};
  PostEditDispatcher dispatcher{{.service = *scheduler,
                                 .port = port,
                                 .tasks = tasks,
                                 .readTarget = [this](const PostEditCandidate&) { return readField(); },
                                 .apply = [this](PostEditApplyRequest r) { return job.apply(std::move(r)); }}};

  void SetUp() override {
    onDispatch = [this](const PostEditCandidate& c, std::int64_t v) { dispatcher.start(c, v); };
    port.rules = {{"occured", "occurred"}};
  }
  // Dictation of the field, then the request goes out; returns once the
  // request is waiting for its reply.
  void dictateAndSend() {
    write(0, field, 10s);
    commitNewest();
    clock.advance(600ms);
    ASSERT_EQ(port.calls, 1);
  }
};

TEST_F(BackgroundPassTest, TheMisspellingIsCorrectedAndThePairPublished) {
  dictateAndSend();
  clock.advance(2s);
  EXPECT_EQ(field, U"The patient said the pain occurred after stairs. It resolved with rest.");
  ASSERT_EQ(pairs.size(), 1U);
  EXPECT_EQ(pairs[0][0], std::pair(std::string("occured"), std::string("occurred")));
  EXPECT_EQ(count("applied"), 1);
}

TEST_F(BackgroundPassTest, TwoSpacesTypedBeforeTheWordStillChangeTheRightCharacters) {
  dictateAndSend();
  field.insert(20, U" ");  // "the  pain"
  clock.advance(2s);
  EXPECT_EQ(field, U"The patient said the  pain occurred after stairs. It resolved with rest.");
}

TEST_F(BackgroundPassTest, TextTypedBeforeTheTargetMovesWhatIsMarkedCorrected) {
  dictateAndSend();
  field.insert(0, U"Addendum: ");  // ten characters
  caret += 10;
  clock.advance(2s);
  EXPECT_EQ(field, U"Addendum: The patient said the pain occurred after stairs. It resolved with rest.");
  const auto regions = scheduler->correctedRegions().sorted(clock.monotonicNow());
  ASSERT_FALSE(regions.empty());
  EXPECT_EQ(regions.back().start, 10);
}

TEST_F(BackgroundPassTest, AnEditOverTheUsersCommaIsDroppedAndTheFieldKept) {
  port.rules = {{"pain occured", "pain occurred"}};
  dictateAndSend();
  field.insert(24, U",");  // "the pain, occured"
  const Text typed = field;
  clock.advance(2s);
  EXPECT_EQ(field, typed);
  EXPECT_EQ(count("edit_unmapped_after_normalization"), 1);
}

// A write the field did not confirm may have landed in part: the pass is
// given up at once, never retried over text it can no longer vouch for.
// Any other failure is retried after 500 ms and 1000 ms.
struct FailedApply {
  VerifiedRangeApplyFailureReason reason;
  const char* dropped;  // the counter of a discarded result; null: retried
};

class FailedApplyTest : public BackgroundPassTest, public ::testing::WithParamInterface<FailedApply> {};

TEST_P(FailedApplyTest, OnlyAWriteThatMayHaveLandedIsNeverRetried) {
  const FailedApply& c = GetParam();
  applier.failWith = c.reason;
  dictateAndSend();
  const std::string key = dispatched.back().candidate.key;
  for (int i = 0; i < 30; ++i) clock.advance(500ms);
  if (c.dropped == nullptr) {
    EXPECT_EQ(applier.calls, 3);
    return;
  }
  EXPECT_EQ(applier.calls, 1);
  EXPECT_EQ(port.calls, 1);
  EXPECT_EQ(count(c.dropped), 1);
  EXPECT_EQ(scheduler->handledVersion(), scheduler->workVersion());
  EXPECT_TRUE(scheduler->field().retiredCandidateKeys.contains(key));
  const std::string line = "Discarding background post-edit result after unverified mutation (reason=" +
                           std::string(memberName(c.reason)) + ", ";
  EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&line](const std::string& w) { return w.starts_with(line); }));
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, FailedApplyTest,
    ::testing::Values(FailedApply{VerifiedRangeApplyFailureReason::writeUnverified, "dropped_text_write_unverified"},
                      FailedApply{VerifiedRangeApplyFailureReason::caretRestoreVerificationFailed,
                                  "dropped_caret_restore_verification"},
                      FailedApply{VerifiedRangeApplyFailureReason::replaceSelectionFailed, nullptr}),
    [](const ::testing::TestParamInfo<FailedApply>& info) { return std::string(memberName(info.param.reason)); });

}  // namespace
}  // namespace app::test
