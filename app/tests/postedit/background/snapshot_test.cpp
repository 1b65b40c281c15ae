// A scheduled candidate becoming a snapshot of the field and a request.
#include "app/postedit/background/dispatch.h"

#include "app/tests/postedit/background/post_edit_rig.h"

namespace app::test {
namespace {

class SnapshotTest : public PostEditRig {
 protected:
  // "Filler " pads the field so the caret can stand far after the target.
  Text field = U"The patient is stable and the plan is unchanged today. " + Text(6000, U' ');

  PostEditCandidate candidate(bool relaxed = false) {
    const RecentEditWindow window = write(0, U"The patient is stable and the plan is unchanged today. ", 10s);
    scheduler->bumpWorkVersion();
    PostEditCandidate c = *scheduler->selector().resolveCandidate();
    c.anchorRelaxed = relaxed;
    return c;
  }
  std::optional<PostEditDispatchSnapshot> build(const PostEditCandidate& c, std::int64_t caret,
                                                std::int64_t selectionEnd = -1, const Text& focusKey = U"f") {
    const FocusedTextInfo read({.text = field,
                                .caret = caret,
                                .selectionStart = caret,
                                .selectionEnd = selectionEnd < 0 ? caret : selectionEnd,
                                .focusKey = focusKey,
                                .textPattern = true,
                                .isTextField = true});
    return SnapshotBuilder::build(*scheduler, c, "bpe_1_1", scheduler->workVersion(), read);
  }
};

TEST_F(SnapshotTest, TheCaretMustStandNearTheTarget) {
  struct Case {
    std::int64_t offset;  // from the target's end, or before its start when negative
    bool relaxed;
    bool sent;
  };
  const Case cases[] = {{-8, false, true},   {-9, false, false},    {512, false, true},
                        {513, false, false}, {5120, true, true},    {5121, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + (c.relaxed ? " relaxed" : ""));
    ledger.windows.clear();
    scheduler = makeScheduler();
    const PostEditCandidate cand = candidate(c.relaxed);
    const std::int64_t caret = c.offset < 0 ? cand.start + c.offset : cand.end + c.offset;
    const auto snapshot = build(cand, caret);
    EXPECT_EQ(snapshot.has_value(), c.sent);
    EXPECT_EQ(scheduler->field().lastAnchorOffset, caret);
    if (!c.sent) {
      EXPECT_EQ(scheduler->handledVersion(), scheduler->workVersion());
    }
  }
}

TEST_F(SnapshotTest, TheSnapshotCarriesTheTargetAndItsRequest) {
  const PostEditCandidate cand = candidate();
  const auto snapshot = build(cand, cand.end);
  ASSERT_TRUE(snapshot);
  EXPECT_EQ(snapshot->targetText, U"The patient is stable and the plan is unchanged today.");
  EXPECT_EQ(snapshot->anchorOffset, static_cast<std::int64_t>(snapshot->targetText.size()));
  EXPECT_EQ(snapshot->targetRevision, cand.key);
  EXPECT_EQ(snapshot->targetHash.substr(0, 3), "54:");
  const base::Json payload = CorvaneClient::documentPostEditPayload(requestFor(*snapshot));
  EXPECT_EQ(payload["target_text"], "The patient is stable and the plan is unchanged today.");
  EXPECT_EQ(payload["dispatch_id"], "bpe_1_1");
  EXPECT_FALSE(payload.contains("command_spans"));
  EXPECT_FALSE(payload.contains("system_prompt"));
  EXPECT_FALSE(payload.contains("user_hints"));
  EXPECT_EQ(payload["structure_hints"].size(), 18U);

  // The summary line names every fact of the dispatch, in its order.
  const auto summary = std::find_if(debugLines.begin(), debugLines.end(),
                                    [](const std::string& line) { return line.starts_with("Background candidate "); });
  ASSERT_NE(summary, debugLines.end());
  std::vector<std::string> keys;
  std::string_view rest = std::string_view(*summary).substr(summary->find(": ") + 2);
  while (!rest.empty()) {
    keys.emplace_back(rest.substr(0, rest.find('=')));
    const std::size_t next = rest.find(", ");
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 2);
  }
  const std::vector<std::string> expected = {
      "reason",         "targetLen",       "range",           "allowDuringSpeech", "documentHasPlaceholders",
      "targetHasPlaceholders", "contextMode", "freshRightEdge", "stablePrefix",  "advisoryWidened",
      "boundaryHardened", "punctuationSensitive", "advisoryReasons", "contextBeforeLen", "contextAfterLen",
      "profile",        "textPattern",     "valuePattern",    "win32Edit",         "windows"};
  EXPECT_EQ(keys, expected) << *summary;
  EXPECT_NE(summary->find(", textPattern=true, valuePattern=false, win32Edit=false, windows=rew_1"),
            std::string::npos)
      << *summary;
}

TEST_F(SnapshotTest, ASelectionOrAnotherFieldStopsTheDispatch) {
  const PostEditCandidate cand = candidate();
  EXPECT_FALSE(build(cand, 4, 11));  // "patient" selected
  EXPECT_EQ(scheduler->handledVersion(), scheduler->workVersion());

  ledger.windows.clear();
  scheduler = makeScheduler();
  const PostEditCandidate other = candidate();
  EXPECT_FALSE(build(other, other.end, -1, U"elsewhere"));
  EXPECT_TRUE(scheduler->field().retiredCandidateKeys.contains(other.key));
}

TEST_F(SnapshotTest, APlaceholderSelectionLetsTheDispatchGoOn) {
  field = U"Dear [name], the patient is stable and the plan is unchanged today. " + Text(100, U' ');
  write(0, U"Dear [name], the patient is stable and the plan is unchanged today. ", 10s);
  scheduler->bumpWorkVersion();
  const PostEditCandidate cand = *scheduler->selector().resolveCandidate();
  const auto snapshot = build(cand, 5, 11);
  ASSERT_TRUE(snapshot);
  EXPECT_FALSE(snapshot->content.allowApplyDuringSpeech);
}

}  // namespace
}  // namespace app::test
