/*
 * Drives the in-memory text field through dictated commits, turn replacement, range edits,
 * windowed reads and key presses, and checks the text left behind. The tests go through FieldRig,
 * whose orchestrator, applier and automation work on one field, so what one of them types the
 * others find there. Most calls are run to their end with runTask. The gate test starts its
 * coroutine directly instead, because it has to look at the field while the call is still held.
 */
#include "app/tests/dictation/fakes/field_fakes.h"

#include <array>
#include <initializer_list>

#include <gtest/gtest.h>

#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

// The field comes first because members are built in the order they are declared and the three
// fakes are handed it. It is also destroyed last.
struct FieldRig {
  FakeField field;
  FakeInjectionOrchestration orchestrator{field};
  FakeRangeEditApplier applier{field};
  FakeTextAutomation automation{field};

  // Without a turn the commit belongs to no session turn and a later final cannot name it. The
  // default id is shared by many commits in these tests, and they are all typed: a repeated id
  // does not make the fake drop one.
  InjectionResult inject(const char* text, std::optional<std::int64_t> turn = std::nullopt, const char* id = "c") {
    const std::optional<SessionTurn> inSession = turn ? std::optional(SessionTurn{.order = *turn}) : std::nullopt;
    return runTask(orchestrator.processAndInject(toText(text), U"pause", toText(id), {}, inSession, {}));
  }
};

TEST(FieldFakesTest, CommitsAreTypedWithSpacingAndCaretCommands) {
  struct Case {
    const char* name;
    const char* before;
    std::initializer_list<const char*> commits;
    const char* after;
  };
  // "Next line" depends on where the caret is. On the last line it adds a break, as in
  // "Pain\nswelling"; with a line below it only moves down. In the "Subjective" case the caret
  // goes to the start, then to the end of line one, where "cough" gets its space, then down to the
  // end of "Plan:", where "rest" gets one too.
  const std::array cases{
      Case{"spaces between commits", "", {"Hello there.", "How are you?"}, "Hello there. How are you?"},
      Case{"no space before closing punctuation", "", {"Pain", ", mild"}, "Pain, mild"},
      Case{"no space after a line break", "Plan:\n", {"rest"}, "Plan:\nrest"},
      Case{"next line starts a line at the end", "", {"Pain next line swelling"}, "Pain\nswelling"},
      Case{"next line moves down",
           "Subjective:\nPlan:",
           {"go to beginning", "go to end of line", "cough next line go to end of line", "rest"},
           "Subjective: cough\nPlan: rest"},
      Case{"new paragraph inserts its text", "", {"One. New paragraph two."}, "One.\n\ntwo."},
      Case{"line breaks in a commit stay", "Pressure", {"\n\nPlan"}, "Pressure\n\nPlan"},
      Case{"leading blanks go at the start of a line", "Plan:\n", {" 1. Repeat"}, "Plan:\n1. Repeat"},
      Case{"the short passage",
           "",
           {" Heart rate 72, BP 130/80. ", "next line", " Continue lisinopril 10 mg daily."},
           "Heart rate 72, BP 130/80.\nContinue lisinopril 10 mg daily."},
  };
  for (const auto& c : cases) {
    // A new rig for each case keeps the caret and the typed turns of one case out of the next.
    FieldRig rig;
    // Reset without a caret position leaves the caret at the end of the text, which the cases that
    // append to "Pain" or "Plan:\n" rely on.
    rig.field.reset(toText(c.before));
    for (const char* commit : c.commits) EXPECT_TRUE(rig.inject(commit)->success) << c.name;
    EXPECT_EQ(rig.field.utf8(), c.after) << c.name;
  }
}

// Commits "a" and "b" both belong to turn 1, so a single final replaces the two of them, and turn
// 2 after them must survive.
TEST(FieldFakesTest, ReconciledTurnReplacesWhatItTyped) {
  FieldRig rig;
  rig.field.reset(U"Note:");
  rig.inject("the patient", 1, "a");
  rig.inject("has pain", 1, "b");
  rig.inject("today.", 2, "c");
  const auto change =
      runTask(rig.orchestrator.finalizeTurnReplace({}, U"The patient has pain", SessionTurn{.order = 1}, false));
  ASSERT_TRUE(change.ok());
  // A skipped turn also gives 0, so this value alone does not prove a replacement; the field text
  // below does.
  EXPECT_EQ(change.value(), 0);
  EXPECT_EQ(rig.field.utf8(), "Note: The patient has pain today.");
  const auto turn = rig.orchestrator.transcriptEditLog().takePendingReconciledTurn();
  ASSERT_TRUE(turn);
  EXPECT_EQ(turn->turnOrder, 1);
  // The log holds the final's own words, without the space that separates the turn from "Note:" in
  // the field.
  EXPECT_EQ(turn->text, "The patient has pain");

  // The later turn moved with the edit and can still be replaced.
  ASSERT_TRUE(runTask(rig.orchestrator.finalizeTurnReplace({}, U"Today!", SessionTurn{.order = 2}, false)).ok());
  EXPECT_EQ(rig.field.utf8(), "Note: The patient has pain Today!");
  // Turn 1 already has its final, so a commit arriving for it under a new id is dropped. Turn 3
  // has had none, so its commit is let through.
  EXPECT_TRUE(rig.orchestrator.dropLateCommitForReconciledTurn(SessionTurn{.order = 1}, U"d"));
  EXPECT_FALSE(rig.orchestrator.dropLateCommitForReconciledTurn(SessionTurn{.order = 3}, U"e"));
}

// The engine's final carries the commit's leading blank; typed at a line's
// start the turn has none, and the final is laid the same way.
TEST(FieldFakesTest, AFinalAtALinesStartKeepsTheTurnsSpacing) {
  // "Next line" is typed under turn 1, so the line break is outside turn 2 and stays when turn 2
  // is replaced. Turn 2 then begins at the line's start, where the blank before "continue" was not
  // typed, and it spans both commits "c" and "d".
  FieldRig rig;
  rig.inject("Heart rate 72.", 0, "a");
  rig.inject("next line", 1, "b");
  rig.inject(" continue lisinopril 10 mg daily,", 2, "c");
  rig.inject(" recheck in 2 weeks.", 2, "d");
  const auto change =
      runTask(rig.orchestrator.finalizeTurnReplace({}, U" Continue lisinopril 20 mg daily, recheck in 2 weeks.",
                                                   SessionTurn{.order = 2}, false));
  ASSERT_TRUE(change.ok());
  EXPECT_EQ(change.value(), 0);
  EXPECT_EQ(rig.field.utf8(), "Heart rate 72.\nContinue lisinopril 20 mg daily, recheck in 2 weeks.");
}

// Three ways to be skipped: turn 1 contains a caret command, turn 2 is sealed, and turn 7 never
// typed anything. A skip is a success with 0, not a failure, and leaves the field as it was.
TEST(FieldFakesTest, TurnsThatCannotBeReplacedAreSkipped) {
  FieldRig rig;
  rig.inject("pain go to end", 1);
  rig.inject("swelling", 2);
  rig.orchestrator.sealTurn(SessionTurn{.order = 2});
  for (std::int64_t turn : {1, 2, 7}) {
    const auto change =
        runTask(rig.orchestrator.finalizeTurnReplace({}, U"other", SessionTurn{.order = turn}, false));
    ASSERT_TRUE(change.ok()) << turn;
    EXPECT_EQ(change.value(), 0) << turn;
  }
  EXPECT_EQ(rig.field.utf8(), "pain swelling");
  // Turn 2 is still sealed and was skipped with success a moment ago, so the scripted failure wins
  // over the skip.
  rig.orchestrator.failNextReconcileWith = "replace failed";
  EXPECT_FALSE(runTask(rig.orchestrator.finalizeTurnReplace({}, U"x", SessionTurn{.order = 2}, false)).ok());
}

TEST(FieldFakesTest, ApplierChecksExpectedTextAndReportsTheLiveField) {
  FieldRig rig;
  rig.field.reset(U"Plan: {{plan}} Follow-up: {{when}}", 0);
  const auto info = *runTask(rig.automation.getFocusedTextInfo(std::nullopt, std::nullopt));
  // Both ranges are offsets into the text as it was read: "{{plan}}" is 6 to 14 and "{{when}}" 26
  // to 34. The first edit shortens the text by 4, yet the second range is not adjusted by the
  // caller.
  const auto result = runTask(rig.applier.applyEdits(
      {RangeEdit{6, 14, U"rest", U"{{plan}}"}, RangeEdit{26, 34, U"two weeks", U"{{when}}"}}, info, U"Flow field fill",
      RangeApplyOptions{.source = RecentEditSource::contextualEdit}));
  ASSERT_TRUE(result.success);
  EXPECT_EQ(rig.field.utf8(), "Plan: rest Follow-up: two weeks");
  // "rest" for eight characters is -4 and "two weeks" for eight is +1, together -3.
  EXPECT_EQ(result.delta, -3);
  ASSERT_TRUE(result.refreshedInfo);
  EXPECT_EQ((*result.refreshedInfo)->text, rig.field.text());

  // The user typed meanwhile: the edit computed on the old read is refused.
  rig.field.replace(6, 6, U"x");
  // After the "x" goes in at 6, the range 6 to 10 reads "xres" and no longer the expected "rest".
  const auto stale = runTask(rig.applier.applyEdits({RangeEdit{6, 10, U"sleep", U"rest"}}, *result.refreshedInfo, U"Flow undo", {}));
  EXPECT_FALSE(stale.success);
  EXPECT_EQ(stale.failureReason, VerifiedRangeApplyFailureReason::staleExpectedText);
  EXPECT_EQ(rig.field.utf8(), "Plan: xrest Follow-up: two weeks");
  // Nothing to apply is the empty failure, as the real applier gives it.
  EXPECT_FALSE(runTask(rig.applier.applyEdits({}, info, U"Flow undo", {})).success);
  // The empty request failed but is still in the list of calls.
  EXPECT_EQ(rig.field.calls.back(), "apply Flow undo 0 edits");
}

TEST(FieldFakesTest, WindowedReadsCarryDocumentOffsets) {
  FieldRig rig;
  rig.field.reset(U"0123456789", 5);
  // Two characters before caret 5 and three after it give offsets 3 up to 8. The caret is still
  // reported as 5, its place in the document, not 2, its place in the slice.
  const auto window = *runTask(rig.automation.getFocusedTextInfo(2, 3));
  EXPECT_EQ(window->text, U"34567");
  EXPECT_TRUE(window->windowed);
  EXPECT_EQ(window->textSliceStartOffset, 3);
  EXPECT_EQ(window->caret, 5);
  // Clipped means that the request ran past the document's edge, not that text was left out: 5 - 2
  // fits, while 100 each way overshoots both ends.
  EXPECT_FALSE(window->textWindowClippedStart);
  const auto wide = *runTask(rig.automation.getFocusedTextInfo(100, 100));
  EXPECT_TRUE(wide->textWindowClippedStart && wide->textWindowClippedEnd);
  rig.automation.readFails = true;
  EXPECT_FALSE(runTask(rig.automation.getFocusedTextInfo(std::nullopt, std::nullopt)));
  // The failed read is listed as well, and a read without limits is logged as a plain "read".
  EXPECT_EQ(rig.field.calls, (std::vector<std::string>{"read 2/3", "read 100/100", "read"}));
}

TEST(FieldFakesTest, KeysCaretAndUndo) {
  FieldRig rig;
  rig.inject("before");
  rig.inject("start flow");
  // Undo takes back the last commit only, so "before" from the first one remains.
  ASSERT_TRUE(runTask(rig.automation.simulateKeyPress(virtual_key::kZ, true, false, false)).ok());
  EXPECT_EQ(rig.field.utf8(), "before");
  ASSERT_TRUE(runTask(rig.automation.simulateKeyPressBatch(virtual_key::kBackspace, 2, false, false)).ok());
  EXPECT_EQ(rig.field.utf8(), "befo");
  ASSERT_TRUE(runTask(rig.automation.moveCaretTo(0)).ok());
  ASSERT_TRUE(runTask(rig.automation.insertText(U">")).ok());
  EXPECT_EQ(rig.field.utf8(), ">befo");
  rig.automation.writesFail = true;
  // A refused write reports a failure with its message and must leave the text untouched.
  const auto refused = runTask(rig.automation.insertText(U"x"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(toUtf8(refused.failure().message()), "Insert text returned false");
  EXPECT_EQ(rig.field.utf8(), ">befo");
}

TEST(FieldFakesTest, GateHoldsCallsUntilOpened) {
  FieldRig rig;
  ManualGate gate;
  rig.orchestrator.gate = &gate;
  bool done = false;
  // The closure outlives the coroutine, which reads its captures.
  auto typeLate = [&]() -> QCoro::Task<> {
    co_await rig.orchestrator.processAndInject(U"late", U"pause", U"c1", {}, std::nullopt, {});
    done = true;
  };
  // The coroutine runs at once up to the gate, so the checks below see a call that has begun but
  // typed nothing.
  auto pending = typeLate();
  EXPECT_TRUE(gate.waiting());
  EXPECT_FALSE(done);
  EXPECT_TRUE(rig.field.text().empty());
  // Opening the gate resumes the waiting call before open returns, so done can be checked without
  // running an event loop.
  gate.open();
  EXPECT_TRUE(done);
  EXPECT_EQ(rig.field.utf8(), "late");
  EXPECT_EQ(rig.orchestrator.injectedCommitIds, (std::vector<Text>{U"c1"}));
}

}  // namespace
}  // namespace app::test
