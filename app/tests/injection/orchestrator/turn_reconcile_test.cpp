// A turn's final text against what its commits typed, over the fake desktop
// host: the skips before and after the read, the anchoring of the turn's
// provisional text, the refusals, the write through the verified applier,
// and what an applied, failed or unconfirmed replacement leaves behind (the
// closed turn, the edit log, the tracked text, the outcome line).
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/injection/automation/text_errors.h"
#include "app/tests/injection/orchestrator/orchestrator_rig.h"

namespace app {
namespace {

using test::OrchestratorRig;
using test::runNow;

struct ReconcileRig : OrchestratorRig {
  using OrchestratorRig::OrchestratorRig;

  // Types `words` as one commit of the turn; the tracked text follows the
  // write as the plan walk's own tracking does.
  void typeTurn(std::int64_t turn, Text words, Text id = U"c1") {
    const InjectionResult typed = commit(std::move(words), turn, std::move(id));
    ASSERT_TRUE(typed->success);
    transcript.trackExternalInjection(typed->injectedText);
  }
  // The turn is tracked over [start, end) of the field as it stands, with
  // one commit, as commit intake leaves it.
  void trackTurn(std::int64_t turn, std::int64_t start, std::int64_t end) {
    orchestrator.turns().noteInjection(turn, U"c1", succeededInjection());
    ledger.recordTurnRange(orchestrator.turns().ledgerKey(turn), start, end,
                           field.text().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
  }
  Outcome<std::int64_t> reconcile(Text finalText, std::int64_t turn, bool wordsOnly = false) {
    return runNow(orchestrator.finalizeTurnReplace({}, std::move(finalText), SessionTurn{.order = turn}, wordsOnly));
  }
  std::string outcomeLine() const {
    std::string last;
    for (const std::string& line : lines(LogLevel::info)) {
      if (line.starts_with("Turn reconcile outcome:")) last = line;
    }
    return last;
  }
  std::size_t reads() const { return host.callsOf("getFocusedTextInfo").size(); }
};

// Text the field shows before the turns of a case, 30 characters long.
constexpr char32_t kThirty[] = U"Seen in clinic today, stable. ";

TEST(TurnReconcileTest, AnAppliedFinalReplacesTheTurnClosesItAndTheTrackedTextFollows) {
  ReconcileRig rig(U"Note:");
  ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"knee pain"));
  ASSERT_EQ(rig.field.utf8(), "Note: knee pain");

  const Outcome<std::int64_t> applied = rig.reconcile(U"Knee pain is worse.", 8);
  ASSERT_TRUE(applied.ok()) << toUtf8(applied.failure().message());
  EXPECT_EQ(applied.value(), 10);
  EXPECT_EQ(rig.field.utf8(), "Note: Knee pain is worse.");
  EXPECT_EQ(rig.outcomeLine(),
            "Turn reconcile outcome: turn=8 outcome=applied unrecorded_shift=0 caret_before=15 caret_after=25 "
            "caret_moved=10 text_delta=10 caret_inside_turn=false");
  EXPECT_TRUE(rig.logged(LogLevel::info, "Turn reconcile turn=8: replacing [5,15) existing_chars=10 "
                                         "replacement_chars=20"));
  ASSERT_EQ(rig.rangeEdits.calls.size(), 1u);
  const auto& call = rig.rangeEdits.calls[0];
  EXPECT_EQ(toUtf8(call.label), "turnReconcile[8]");
  EXPECT_EQ(call.options.caret, 15);
  EXPECT_EQ(call.options.caretRestoreMode, CaretRestoreMode::forcePredictedUnlessLiveAdvanced);
  EXPECT_EQ(call.options.source, RecentEditSource::dareduzivCommit);
  EXPECT_EQ(call.options.targetStart, 5);
  EXPECT_EQ(call.options.targetEnd, 15);

  EXPECT_TRUE(rig.orchestrator.turns().isClosed(8));
  EXPECT_FALSE(rig.ledger.turnRange(8));
  EXPECT_EQ(rig.editLog.takePendingReconciledTurn(), (ReconciledTurn{.turnOrder = 8, .text = " Knee pain is worse."}));
  // The turn ended at the tracked caret: the tracked text is the field's.
  EXPECT_TRUE(rig.transcript.aligned());
  EXPECT_EQ(toUtf8(rig.transcript.trackedTextBefore()), "Note: Knee pain is worse.");
  // A late commit of the reconciled turn is not typed.
  EXPECT_TRUE(rig.orchestrator.dropLateCommitForReconciledTurn(SessionTurn{.order = 8}, U"c2"));
}

TEST(TurnReconcileTest, ACommitWrittenWithoutAReadBeforeItIsPlacedByTheReadAfterIt) {
  ReconcileRig rig(U"Heart rate 72.\n");
  // The field does not answer the read before the turn's first commit: the
  // words land at the caret, and only the read after the write shows where.
  rig.host.platformError("getFocusedTextInfo", "timeout");
  const InjectionResult first = rig.commit(U"Continue lisinopril 10 mg daily,", 2, U"c1");
  ASSERT_TRUE(first->success);
  ASSERT_EQ(first->trackedWindows.size(), 1u);
  EXPECT_EQ(first->trackedWindows[0]->start, 15);
  rig.transcript.trackExternalInjection(first->injectedText);
  ASSERT_NO_FATAL_FAILURE(rig.typeTurn(2, U"recheck in 2 weeks", U"c2"));
  ASSERT_EQ(rig.field.utf8(), "Heart rate 72.\nContinue lisinopril 10 mg daily, recheck in 2 weeks");

  // Over the second commit alone, the final would stand beside the first
  // one's words: "10 mg daily, Continue lisinopril 20 mg daily, ...".
  const Outcome<std::int64_t> reconciled =
      rig.reconcile(U"Continue lisinopril 20 mg daily, recheck in 2 weeks.", 2);
  ASSERT_TRUE(reconciled.ok()) << toUtf8(reconciled.failure().message());
  EXPECT_EQ(rig.field.utf8(), "Heart rate 72.\nContinue lisinopril 20 mg daily, recheck in 2 weeks.");
}

TEST(TurnReconcileTest, AWordsOnlyFinalRewritesOnlyItsWordsAndKeepsTheTypedPunctuation) {
  for (const bool wordsOnly : {true, false}) {
    SCOPED_TRACE(wordsOnly);
    ReconcileRig rig(U"Note:");
    ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"Knee pain, mild."));
    const Outcome<std::int64_t> applied = rig.reconcile(U"knee pain severe", 8, wordsOnly);
    ASSERT_TRUE(applied.ok());
    EXPECT_EQ(rig.field.utf8(), wordsOnly ? "Note: Knee pain, severe." : "Note: knee pain severe");
  }
}

TEST(TurnReconcileTest, AReplacedTurnWithLaterTextAfterItInvalidatesTheTrackedText) {
  ReconcileRig rig(U"Note:");
  ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"knee pain", U"c1"));
  ASSERT_NO_FATAL_FAILURE(rig.typeTurn(9, U"stable", U"c2"));
  ASSERT_EQ(toUtf8(rig.transcript.trackedTextBefore()), "Note: knee pain stable");

  const Outcome<std::int64_t> applied = rig.reconcile(U"Knee pain is worse.", 8);
  ASSERT_TRUE(applied.ok());
  EXPECT_EQ(rig.field.utf8(), "Note: Knee pain is worse. stable");
  // Cutting the turn's length off the end of the tracked text would cut
  // the later turn instead; the next commit re-bases on a read.
  EXPECT_FALSE(rig.transcript.aligned());
  EXPECT_TRUE(rig.transcript.trackedTextBefore().empty());
  // The later turn moved with the write.
  ASSERT_TRUE(rig.ledger.turnRange(9));
  EXPECT_EQ(rig.ledger.turnRange(9)->first, 25);
}

// A reconcile that changes nothing in the field: skipped, refused or with
// nothing to write. Each answers 0, leaves the field as it was and the turn
// open (later commits are still typed); all but the disqualified turn are
// released.
struct UnchangedCase {
  const char* name;
  std::function<void(ReconcileRig&)> prepare;
  Text finalText;
  bool wordsOnly;
  // The outcome line after "outcome=".
  const char* outcome;
  bool readsTheField;
  bool closes;
};

class UnchangedReconcileTest : public ::testing::TestWithParam<UnchangedCase> {};

TEST_P(UnchangedReconcileTest, LeavesTheFieldAndAnswersZero) {
  const UnchangedCase& c = GetParam();
  ReconcileRig rig(U"Note:");
  ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"knee pain"));
  c.prepare(rig);
  const std::string before = rig.field.utf8();
  const std::size_t readsBefore = rig.reads();

  const Outcome<std::int64_t> result = rig.reconcile(c.finalText, 8, c.wordsOnly);
  ASSERT_TRUE(result.ok()) << toUtf8(result.failure().message());
  EXPECT_EQ(result.value(), 0);
  EXPECT_EQ(rig.field.utf8(), before);
  // Only the applier's own failure got as far as a write.
  EXPECT_EQ(rig.host.callsOf("replaceSelection").empty(), std::string(c.outcome) != "failed");
  EXPECT_EQ(rig.reads() > readsBefore, c.readsTheField);
  EXPECT_EQ(rig.outcomeLine().substr(0, std::string("Turn reconcile outcome: turn=8 outcome=").size() +
                                            std::string(c.outcome).size()),
            "Turn reconcile outcome: turn=8 outcome=" + std::string(c.outcome));
  EXPECT_FALSE(rig.ledger.turnRange(8));
  EXPECT_EQ(rig.orchestrator.turns().isClosed(8), c.closes);
  EXPECT_FALSE(rig.editLog.takePendingReconciledTurn());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnchangedReconcileTest,
    ::testing::Values(
        UnchangedCase{"disqualified",
                      [](ReconcileRig& rig) {
                        rig.orchestrator.turns().noteInjection(
                            8, U"c2", InjectionResult({.success = true, .macroInserted = true}));
                      },
                      U"Knee pain.", false, "skippedActionTurn", false, false},
        UnchangedCase{"noCommits", [](ReconcileRig& rig) { (void)rig.orchestrator.turns().takeCommitIds(8); },
                      U"Knee pain.", false, "skippedNoCommits", false, false},
        UnchangedCase{"untracked", [](ReconcileRig& rig) { rig.ledger.removeTurn(8); }, U"Knee pain.", false,
                      "skippedUntracked", false, false},
        UnchangedCase{"invalidated",
                      [](ReconcileRig& rig) {
                        // A deletion across the turn's start, reported by the
                        // path that made it.
                        rig.field.replace(3, 7, U"");
                        rig.ledger.rebaseThroughExternalDeletion(4, 3);
                      },
                      U"Knee pain.", false, "skippedInvalidated invalidated_by=externalDeletion", false, false},
        UnchangedCase{"noFocusRead",
                      [](ReconcileRig& rig) { rig.host.surface = test::FakeUiAutomationHost::Surface::none; },
                      U"Knee pain.", false, "skippedNoFocusRead", true, false},
        // The ledger lost the turn's text (a change inside the range it
        // could not follow): nothing shows what stands there now.
        UnchangedCase{"textUnknown",
                      [](ReconcileRig& rig) {
                        rig.ledger.recordTurnRange(8, 6, 10, U"nee ");
                        rig.field.replace(8, 9, U"");
                        rig.ledger.rebaseThroughExternalDeletion(1, 8);
                      },
                      U"Knee pain is worse.", false,
                      "refused refusal=reconcile_refused_span_unanchored", true, false},
        // The same, and the user's own typing in front shifted the note into
        // the tracked range: replaced as it stands, the range would take
        // the colon and the start of the turn's words.
        UnchangedCase{"textUnknownAndShifted",
                      [](ReconcileRig& rig) {
                        rig.ledger.recordTurnRange(8, 6, 10, U"nee ");
                        rig.field.replace(8, 9, U"");
                        rig.ledger.rebaseThroughExternalDeletion(1, 8);
                        rig.field.replace(0, 0, U"L ");
                      },
                      U"Knee pain is worse.", false,
                      "refused refusal=reconcile_refused_span_unanchored", true, false},
        UnchangedCase{"movedTooFar",
                      [](ReconcileRig& rig) {
                        Text far(kThirty);
                        far += U"and nineteen more. ";
                        rig.field.replace(0, 0, far);
                      },
                      U"Knee pain is worse.", false,
                      "refused refusal=reconcile_refused_span_unanchored", true, false},
        UnchangedCase{"emptyFinalWordsOnly", [](ReconcileRig&) {}, U"", true,
                      "refused refusal=words_only_mismatch", true, false},
        UnchangedCase{"sameTextButAZeroWidthSpace", [](ReconcileRig&) {}, U"knee\u200B pain", false, "noOp", true,
                      true},
        UnchangedCase{"applierWroteNothing", [](ReconcileRig& rig) { rig.host.replaceSilentlyIgnored = true; },
                      U"Knee pain is worse.", false, "failed", true, false}),
    [](const ::testing::TestParamInfo<UnchangedCase>& info) { return std::string(info.param.name); });

TEST(TurnReconcileTest, ARangeOutsideTheReadWindowIsSkipped) {
  Text text;
  while (text.size() < 1300) text += U"word ";
  // The caret read takes 512 characters either side: [120, 1144).
  ReconcileRig rig(text, 632);
  rig.trackTurn(8, 100, 150);
  const Outcome<std::int64_t> result = rig.reconcile(U"Other words.", 8);
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(result.value(), 0);
  EXPECT_EQ(rig.outcomeLine(), "Turn reconcile outcome: turn=8 outcome=skippedOutOfWindow caret_before=632");
  EXPECT_TRUE(rig.logged(LogLevel::fine, "range [100,150) outside read window [120,1144)"));
  EXPECT_EQ(rig.field.text(), text);
}

TEST(TurnReconcileTest, ProvisionalTextThatMovedIsReanchoredWithinReach) {
  for (const std::int64_t shift : {30, 48}) {
    SCOPED_TRACE(shift);
    ReconcileRig rig(U"Note:");
    ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"knee pain"));
    // Text the ledger never heard of, in front of the turn.
    rig.field.replace(0, 0, Text(static_cast<std::size_t>(shift), U'-'));
    const Outcome<std::int64_t> applied = rig.reconcile(U"Knee pain is worse.", 8);
    ASSERT_TRUE(applied.ok());
    EXPECT_EQ(applied.value(), 10);
    EXPECT_EQ(rig.field.text(), Text(static_cast<std::size_t>(shift), U'-') + U"Note: Knee pain is worse.");
    EXPECT_TRUE(rig.logged(LogLevel::info, "re-anchored to [" + std::to_string(5 + shift) + "," +
                                               std::to_string(15 + shift) + ") by provisional text (shift=" +
                                               std::to_string(shift) + ")"));
    EXPECT_NE(rig.outcomeLine().find("outcome=applied unrecorded_shift=" + std::to_string(shift)), std::string::npos)
        << rig.outcomeLine();
  }
}

TEST(TurnReconcileTest, OnABrowserSurfaceOnlyTheWordsFromTheFirstDifferenceAreRewritten) {
  struct Case {
    test::FakeUiAutomationHost::Surface surface;
    RangeEdit asked;
    const char* replacing;
  };
  const Case cases[] = {
      {test::FakeUiAutomationHost::Surface::browser, RangeEdit{16, 24, U"mild fever", U"no fever"},
       "replacing [16,24) existing_chars=8 replacement_chars=10 (narrowed from [0,24))"},
      {test::FakeUiAutomationHost::Surface::textPattern,
       RangeEdit{0, 24, U"the patient has mild fever", U"the patient has no fever"},
       "replacing [0,24) existing_chars=24 replacement_chars=26"},
  };
  for (const Case& c : cases) {
    ReconcileRig rig(U"the patient has no fever");
    rig.host.surface = c.surface;
    rig.trackTurn(8, 0, 24);
    const Outcome<std::int64_t> reconciled = rig.reconcile(U"the patient has mild fever", 8);
    ASSERT_TRUE(reconciled.ok());
    ASSERT_EQ(rig.rangeEdits.calls.size(), 1u);
    EXPECT_EQ(rig.rangeEdits.calls[0].edits, std::vector<RangeEdit>{c.asked});
    EXPECT_EQ(rig.rangeEdits.calls[0].options.targetStart, c.asked.start);
    EXPECT_TRUE(rig.logged(LogLevel::info, c.replacing)) << c.replacing;
  }
}

TEST(TurnReconcileTest, TheCaretGoesBackWhereTheUserLeftItOutsideTheTurn) {
  ReconcileRig rig(U"Note:");
  ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"knee pain"));
  rig.field.placeCaret(2);
  const Outcome<std::int64_t> applied = rig.reconcile(U"Knee pain is worse.", 8);
  ASSERT_TRUE(applied.ok());
  ASSERT_EQ(rig.rangeEdits.calls.size(), 1u);
  EXPECT_EQ(rig.rangeEdits.calls[0].options.caret, 2);
  EXPECT_EQ(rig.field.caret(), 2);
  EXPECT_NE(rig.outcomeLine().find("caret_before=2"), std::string::npos) << rig.outcomeLine();
}

TEST(TurnReconcileTest, AWriteWhoseCaretCouldNotBePutBackStillClosesTheTurn) {
  ReconcileRig rig(U"Note:");
  ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"knee pain"));
  rig.rangeEdits.adjust = [](RangeApplyResult& result) {
    result.success = false;
    result.failureReason = VerifiedRangeApplyFailureReason::caretRestoreVerificationFailed;
  };
  const Outcome<std::int64_t> applied = rig.reconcile(U"Knee pain is worse.", 8);
  ASSERT_TRUE(applied.ok());
  EXPECT_EQ(applied.value(), 10);
  EXPECT_EQ(rig.field.utf8(), "Note: Knee pain is worse.");
  EXPECT_TRUE(rig.logged(LogLevel::warning, "Turn reconcile turn=8 applied but caret restore failed "
                                            "(caretRestoreVerificationFailed) \u2014 sealing the turn anyway"));
  EXPECT_NE(rig.outcomeLine().find("outcome=appliedCaretRestoreFailed"), std::string::npos) << rig.outcomeLine();
  EXPECT_TRUE(rig.orchestrator.turns().isClosed(8));
  EXPECT_TRUE(rig.editLog.takePendingReconciledTurn());
}

TEST(TurnReconcileTest, AnUnconfirmedWriteClosesTheTurnAndFailsTheReconcile) {
  ReconcileRig rig(U"Note:");
  ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"knee pain"));
  rig.host.platformError("replaceSelection", "TEXT_WRITE_UNVERIFIED", "write could not be confirmed");
  const Outcome<std::int64_t> result = rig.reconcile(U"Knee pain is worse.", 8);
  ASSERT_FALSE(result.ok());
  EXPECT_NE(dynamic_cast<const TextWriteUnverifiedFailure*>(&result.failure()), nullptr)
      << toUtf8(result.failure().message());
  EXPECT_TRUE(rig.orchestrator.turns().isClosed(8));
  EXPECT_FALSE(rig.ledger.turnRange(8));
  EXPECT_EQ(rig.outcomeLine().substr(0, 47), "Turn reconcile outcome: turn=8 outcome=aborted ");
  EXPECT_FALSE(rig.editLog.takePendingReconciledTurn());
}

TEST(TurnReconcileTest, ABodyThatThrowsIsLoggedReleasesTheTurnAndFailsWithItsLabel) {
  ReconcileRig rig(U"Note:");
  ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"knee pain"));
  rig.rangeEdits.adjust = [](RangeApplyResult&) { throw std::runtime_error("selection vanished"); };
  const Outcome<std::int64_t> result = rig.reconcile(U"Knee pain is worse.", 8);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(toUtf8(result.failure().message()), "turnReconcile[8]: selection vanished");
  EXPECT_TRUE(rig.logged(LogLevel::severe, "finalizeTurnReplace body threw: selection vanished"));
  EXPECT_FALSE(rig.ledger.turnRange(8));
  EXPECT_FALSE(rig.orchestrator.turns().isClosed(8));
  EXPECT_NE(rig.outcomeLine().find("outcome=aborted"), std::string::npos);
}

// A final that is a command: the typed words are removed inside the
// reconcile's own edit and the final replayed; a live slice that shares too
// few words with it is refused first.
TEST(TurnReconcileTest, AFinalThatIsACommandIsReplayedUnlessTheSliceIsUnanchored) {
  {
    ReconcileRig rig(U"Note:");
    ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"the lead that"));
    rig.voice.phraseMatches.emplace(U"delete that", VoiceCommand({.action = VoiceCommandAction::deleteLastWord}));
    const Outcome<std::int64_t> replayed = rig.reconcile(U"delete that", 8);
    ASSERT_TRUE(replayed.ok()) << toUtf8(replayed.failure().message());
    // The removal's change only.
    EXPECT_EQ(replayed.value(), -14);
    ASSERT_EQ(rig.rangeEdits.calls.size(), 1u);
    EXPECT_EQ(toUtf8(rig.rangeEdits.calls[0].label), "turnReconcile[8]:command");
    EXPECT_NE(rig.outcomeLine().find("outcome=replayedCommand"), std::string::npos) << rig.outcomeLine();
    EXPECT_TRUE(rig.orchestrator.turns().isClosed(8));
  }
  {
    ReconcileRig rig(U"Note:");
    ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"the knee is swollen and warm today"));
    rig.voice.phraseMatches.emplace(U"delete that", VoiceCommand({.action = VoiceCommandAction::deleteLastWord}));
    const std::string before = rig.field.utf8();
    const Outcome<std::int64_t> refused = rig.reconcile(U"delete that", 8);
    ASSERT_TRUE(refused.ok());
    EXPECT_EQ(refused.value(), 0);
    EXPECT_EQ(rig.field.utf8(), before);
    EXPECT_TRUE(rig.rangeEdits.calls.empty());
    EXPECT_NE(rig.outcomeLine().find("outcome=refused refusal=reconcile_skipped_unanchored"), std::string::npos)
        << rig.outcomeLine();
  }
}

TEST(TurnReconcileTest, AReconcileFarBehindTheNewestTurnClearsTheTracking) {
  for (const std::int64_t turn : {24, 25}) {
    SCOPED_TRACE(turn);
    ReconcileRig rig(U"Note:");
    ASSERT_NO_FATAL_FAILURE(rig.typeTurn(28, U"knee pain"));
    rig.orchestrator.turns().noteTurnOrder(30);
    const Outcome<std::int64_t> result = rig.reconcile(U"Other words.", turn);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), 0);
    const bool regressed = turn == 24;
    EXPECT_EQ(rig.logged(LogLevel::info, "Turn order regressed 30 -> 24"), regressed);
    EXPECT_EQ(rig.orchestrator.turns().commitIds(28).empty(), regressed);
    EXPECT_EQ(rig.ledger.turnRange(28).has_value(), !regressed);
    EXPECT_EQ(rig.orchestrator.turns().lastTurnOrder(), regressed ? 24 : 30);
  }
}

// An empty or blank final retracts the provisional words of a turn of
// fewer than six words; against six or more it shares too little and is
// refused.
TEST(TurnReconcileTest, AnEmptyFinalRetractsAShortTurnAndIsRefusedForALongOne) {
  for (const Text& final : {Text(), Text(U"  ")}) {
    ReconcileRig rig(U"Note:");
    ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"knee pain"));
    const Outcome<std::int64_t> retracted = rig.reconcile(final, 8);
    ASSERT_TRUE(retracted.ok()) << toUtf8(retracted.failure().message());
    EXPECT_EQ(rig.field.utf8(), "Note: ");
    EXPECT_TRUE(rig.outcomeLine().starts_with("Turn reconcile outcome: turn=8 outcome=applied")) << rig.outcomeLine();
  }
  ReconcileRig rig(U"Note:");
  ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"knee pain worse on the stairs"));
  const Outcome<std::int64_t> refused = rig.reconcile(U"", 8);
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused.value(), 0);
  EXPECT_EQ(rig.field.utf8(), "Note: knee pain worse on the stairs");
  EXPECT_TRUE(
      rig.outcomeLine().starts_with("Turn reconcile outcome: turn=8 outcome=refused refusal=reconcile_skipped_unanchored"))
      << rig.outcomeLine();
}

TEST(TurnReconcileTest, AStalePendingTurnDoesNotOutliveTheNextReconcile) {
  ReconcileRig rig(U"Note:");
  ASSERT_NO_FATAL_FAILURE(rig.typeTurn(8, U"knee pain"));
  rig.editLog.setPendingReconciledTurn({.turnOrder = 3, .text = "left over"});
  rig.editLog.recordDeletionBefore("left over");
  const Outcome<std::int64_t> refused = rig.reconcile(U"", 8, true);
  ASSERT_TRUE(refused.ok());
  EXPECT_FALSE(rig.editLog.takePendingReconciledTurn());
  EXPECT_TRUE(rig.editLog.takeDeletions().empty());
}

}  // namespace
}  // namespace app
