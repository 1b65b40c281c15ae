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

}  // namespace
}  // namespace app::test
