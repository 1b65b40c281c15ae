// One commit's road into the field over the fake desktop host: the stages
// and their timing, the check that the caret did not move while the commit
// was planned, the one-shot skip of a leading space across a replan, the
// written window, and commit intake's turn bookkeeping.
#include "app/injection/orchestrator/text_injection_orchestrator.h"

#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/injection/orchestrator/injected_window.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/injection/orchestrator/orchestrator_rig.h"

namespace app {
namespace {

using test::FakeField;
using test::ManualGate;
using test::FakeUiAutomationHost;
using test::OrchestratorRig;
using test::Running;
using test::runNow;
using Stages = std::vector<std::string>;

const Stages kAllStages{"focus_read", "planning", "tail_restore", "native_insert"};

InjectionResult commitWith(OrchestratorRig& rig, Text text, std::vector<std::int64_t> positions,
                           std::optional<std::int64_t> turn, Text id) {
  std::vector<std::int64_t> copy = std::move(positions);
  const std::optional<SessionTurn> inSession = turn ? std::optional(SessionTurn{.order = *turn}) : std::nullopt;
  return runNow(rig.orchestrator.processAndInject(std::move(text), U"hard_pause", std::move(id), {}, inSession,
                                                  List<std::int64_t>(std::move(copy))));
}

// The text of the plan's typed segments.
std::string plannedText(const InjectionPlan& plan) {
  Text out;
  for (const InjectionSegment& segment : plan->segments) {
    if (const auto* text = std::get_if<TextSegment>(&segment)) out += (*text)->text;
  }
  return toUtf8(out);
}

// The user moves the caret right after the read answers.
FakeUiAutomationHost::Fault movesCaretTo(std::int64_t offset) {
  return {.after = [offset](FakeField& field) { field.placeCaret(offset); }};
}

// A commit whose planner waits on the voice-command port, while the user
// moves the caret to `movedTo`.
InjectionResult commitWhileTheCaretMoves(OrchestratorRig& rig, Text text, std::int64_t movedTo) {
  ManualGate planning;
  rig.voice.detectionGate = &planning;
  Running<InjectionResult> typing(
      rig.orchestrator.processAndInject(std::move(text), U"hard_pause", U"c1", {}, std::nullopt, {}));
  EXPECT_TRUE(planning.waiting());
  rig.field.placeCaret(movedTo);
  planning.open();
  rig.voice.detectionGate = nullptr;
  if (!typing.done()) throw std::logic_error("the commit did not end once its planner went on");
  return typing.result();
}

TEST(InjectTest, APlainCommitPassesFourStagesAndLeavesItsWindow) {
  OrchestratorRig rig(U"Heart rate 72");
  const InjectionResult result = rig.commit(U"BP 130/80.");
  ASSERT_TRUE(result->success);
  EXPECT_EQ(rig.field.utf8(), "Heart rate 72 BP 130/80.");
  EXPECT_EQ(OrchestratorRig::stageNames(result), kAllStages);
  ASSERT_EQ(rig.execution.calls.size(), 1u);
  EXPECT_EQ(rig.execution.calls[0].kind, "fast");
  ASSERT_EQ(result->trackedWindows.size(), 1u);
  const RecentEditWindow& window = result->trackedWindows[0];
  EXPECT_EQ(window->start, 13);
  EXPECT_EQ(toUtf8(window->afterText), " BP 130/80.");
  EXPECT_EQ(toUtf8(window->commitId), "c1");
  EXPECT_EQ(toUtf8(window->boundaryKind), "hard_pause");
  EXPECT_TRUE(rig.logged(LogLevel::fine, "source=planning_handoff"));
}

TEST(InjectTest, AnEmptyCommitTouchesNothing) {
  OrchestratorRig rig(U"Heart rate 72");
  const InjectionResult result = rig.commit(U"");
  EXPECT_TRUE(result->success);
  EXPECT_FALSE(result->stageDurations.has_value());
  EXPECT_TRUE(rig.host.calls.empty());
}

TEST(InjectTest, ACaretThatMovesWhileTheCommitIsPlannedIsFollowedOnceAndNeverTwice) {
  struct Case {
    const char* name;
    // The planner waits on the voice-command port while the caret moves;
    // else the plan is made at once and the caret moves right after the
    // planning read.
    bool plannerWaits;
    // The reads' faults in order: the planning read, the one after it, ...
    std::vector<FakeUiAutomationHost::Fault> readFaults;
    bool written;
    std::string field;
  };
  const std::vector<Case> cases{
      {"moved once: planned again and written where the caret went", true, {}, true, "Assessment stable x"},
      {"a plan made at once is read again too", false, {movesCaretTo(10)}, true, "Assessment stable x"},
      {"moved again after the replan: nothing typed", true, {{}, movesCaretTo(5)}, false, "Assessment x"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrchestratorRig rig(U"Assessment x", 12);
    for (const auto& fault : c.readFaults) rig.host.fail("getFocusedTextInfo", fault);
    if (!c.written) rig.transcript.skipLeadingSpaceOnNextChunk();
    const InjectionResult result =
        c.plannerWaits ? commitWhileTheCaretMoves(rig, U"stable", 10) : rig.commit(U"stable");
    EXPECT_EQ(result->success, c.written);
    EXPECT_EQ(rig.field.utf8(), c.field);
    if (c.written) {
      ASSERT_EQ(rig.execution.calls.size(), 1u);
      EXPECT_EQ((*rig.execution.calls[0].focus)->caret, 10);
      EXPECT_EQ(OrchestratorRig::stageNames(result), kAllStages);
      ASSERT_EQ(result->trackedWindows.size(), 1u);
      EXPECT_EQ(result->trackedWindows[0]->start, 10);
    } else {
      EXPECT_TRUE(rig.execution.calls.empty());
      EXPECT_EQ(result->error, Text(U"planning_handoff_moved_twice"));
      EXPECT_EQ(result->failureReason, Text(U"planning_handoff_moved_twice"));
      EXPECT_TRUE(rig.logged(LogLevel::warning, "Planning handoff moved twice; native insertion aborted"));
      // Nothing reached the field: the next commit still skips its space.
      EXPECT_TRUE(rig.transcript.skipsLeadingSpaceOnNextChunk());
    }
  }
}

// The first plan consumes the one-shot skip: a replan that asked the
// transcript processor again would give a commit meant to join the word
// before it a space.
TEST(InjectTest, AReplanKeepsTheSkipOfTheLeadingSpace) {
  OrchestratorRig rig(U"Pulse 72 x", 10);
  rig.transcript.skipLeadingSpaceOnNextChunk();
  const InjectionResult result = commitWhileTheCaretMoves(rig, U"bpm", 8);
  ASSERT_TRUE(result->success);
  ASSERT_EQ(rig.execution.calls.size(), 1u);
  EXPECT_EQ(plannedText(rig.execution.calls[0].plan), "bpm");
  EXPECT_EQ(rig.field.utf8(), "Pulse 72bpm x");
  EXPECT_FALSE(rig.transcript.skipsLeadingSpaceOnNextChunk());
}

TEST(InjectTest, AReadWithoutPreciseOffsetsSkipsTheCaretComparison) {
  OrchestratorRig rig(U"Assessment x", 12);
  rig.host.surface = FakeUiAutomationHost::Surface::browser;
  const InjectionResult result = commitWhileTheCaretMoves(rig, U"stable", 11);
  ASSERT_TRUE(result->success);
  ASSERT_EQ(rig.execution.calls.size(), 1u);
  // The planning read stands: its caret, not the moved one.
  EXPECT_EQ((*rig.execution.calls[0].focus)->caret, 12);
  EXPECT_FALSE(rig.logged(LogLevel::fine, "source=planning_handoff"));
}

TEST(InjectTest, AnActionOnlyPlanRunsWithoutTailRestoreAndLeavesNoWindow) {
  OrchestratorRig rig(U"Heart rate 72");
  rig.voice.detections[U"caps on"] = VoiceCommandDetection(
      {.type = VoiceCommandResultType::action, .trigger = U"caps on", .action = VoiceCommandAction::capsOn});
  const InjectionResult result = rig.commit(U"caps on");
  ASSERT_TRUE(result->success);
  EXPECT_EQ(OrchestratorRig::stageNames(result), (Stages{"focus_read", "planning", "native_insert"}));
  ASSERT_EQ(rig.execution.calls.size(), 1u);
  EXPECT_EQ(rig.execution.calls[0].kind, "plan");
  EXPECT_TRUE(result->trackedWindows.empty());
  EXPECT_TRUE(rig.ledger.windowsSnapshot().empty());
}

// The macro was inserted while planning; what the commit said after it
// still needs the field.
TEST(InjectTest, AMacroCommitTypesItsRestOnlyWhereTheFieldCanBeRead) {
  struct Case {
    const char* name;
    Text after;
    bool fieldReadable;
    bool success;
    std::optional<Text> failure;
    std::size_t executions;
  };
  const std::vector<Case> cases{
      {"rest typed into the refreshed field", U" then stable", true, true, std::nullopt, 1},
      {"rest without a readable field", U" then stable", false, false, Text(U"destination_context_unavailable"), 0},
      {"nothing after the macro", U"", true, true, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrchestratorRig rig(U"Vitals:");
    const Text spoken = U"insert vitals" + c.after;
    rig.voice.detections[spoken] = VoiceCommandDetection({.type = VoiceCommandResultType::macro,
                                                          .trigger = U"vitals",
                                                          .textAfter = c.after});
    if (!c.fieldReadable) rig.host.surface = FakeUiAutomationHost::Surface::none;
    const InjectionResult result = rig.commit(spoken);
    EXPECT_TRUE(result->macroInserted);
    EXPECT_EQ(result->success, c.success);
    EXPECT_EQ(result->failureReason, c.failure);
    EXPECT_EQ(rig.execution.calls.size(), c.executions);
    ASSERT_FALSE(result->replacements.empty());
    EXPECT_EQ(result->replacements[0]->original, spoken);
    EXPECT_EQ(toUtf8(result->replacements[0]->replacement), "vitals");
    if (c.executions > 0) {
      EXPECT_TRUE(rig.execution.calls[0].focus.has_value());
    }
  }
}

TEST(InjectTest, ATimedStageKeepsItsTimeWhenItThrows) {
  OrchestratorRig rig;
  TextInjectionOrchestrator::StageDurations stages;
  const auto failing = []() -> QCoro::Task<int> {
    throw std::runtime_error("read failed");
    co_return 0;
  };
  const auto caught = [&]() -> QCoro::Task<std::string> {
    try {
      co_await rig.orchestrator.timeStage<int>(U"focus_read", stages, failing);
    } catch (const std::runtime_error& error) {
      co_return error.what();
    }
    co_return "";
  };
  EXPECT_EQ(runNow(caught()), "read failed");
  ASSERT_EQ(stages.size(), 1u);
  EXPECT_EQ(toUtf8(stages[0].first), "focus_read");
}

TEST(IntakeTest, TurnsKeepOrLoseTheirReconcileByWhatTheirCommitsDid) {
  OrchestratorRig rig(U"Note:");
  rig.voice.detections[U"scratch that"] =
      VoiceCommandDetection({.type = VoiceCommandResultType::action,
                             .trigger = U"scratch that",
                             .action = VoiceCommandAction::deleteLastWord});
  ASSERT_TRUE(commitWith(rig, U"knee pain", {}, 4, U"c1")->success);
  EXPECT_EQ(rig.orchestrator.turns().commitIds(4), std::vector<Text>{U"c1"});
  ASSERT_TRUE(rig.ledger.turnRange(4).has_value());

  // A spoken comma is typing: the turn stays a reconcile candidate.
  ASSERT_TRUE(commitWith(rig, U"mild, swelling", {4}, 4, U"c2")->success);
  EXPECT_EQ(rig.orchestrator.turns().commitIds(4), (std::vector<Text>{U"c1", U"c2"}));

  // A deletion is not: the turn is disqualified and released.
  ASSERT_TRUE(commitWith(rig, U"scratch that", {}, 4, U"c3")->success);
  EXPECT_TRUE(rig.orchestrator.turns().isDisqualified(4));
  EXPECT_TRUE(rig.orchestrator.turns().commitIds(4).empty());
  EXPECT_FALSE(rig.ledger.turnRange(4).has_value());
  EXPECT_TRUE(rig.logged(LogLevel::info,
                         "Turn 4 disqualified from reconcile: commit c3 executed action command(s) [deleteLastWord]"));

  // A reconciled turn's late commit is acknowledged and never typed.
  rig.orchestrator.turns().closeTurn(5);
  const std::string before = rig.field.utf8();
  const std::size_t calls = rig.execution.calls.size();
  const InjectionResult late = commitWith(rig, U"late words", {}, 5, U"c4");
  EXPECT_TRUE(late->success);
  EXPECT_TRUE(late->injectedText.empty());
  EXPECT_EQ(rig.execution.calls.size(), calls);
  EXPECT_EQ(rig.field.utf8(), before);
  EXPECT_TRUE(rig.logged(LogLevel::info, "Dropping late commit for reconciled turn 5 (commit c4)"));
}

TEST(IntakeTest, AnUnconfirmedWriteDisqualifiesItsTurnAndTheRestIsStillTyped) {
  OrchestratorRig rig(U"Note:");
  rig.execution.unverifiedNext = true;
  const InjectionResult failed = commitWith(rig, U"knee pain", {}, 6, U"c1");
  EXPECT_FALSE(failed->success);
  EXPECT_EQ(failed->failureReason, Text(U"text_write_unverified"));
  EXPECT_TRUE(rig.orchestrator.turns().isDisqualified(6));
  EXPECT_FALSE(rig.orchestrator.turns().isClosed(6));
  ASSERT_TRUE(commitWith(rig, U"mild", {}, 6, U"c2")->success);
  EXPECT_EQ(rig.execution.calls.size(), 2u);
}

// The plan walk wrote part of the commit before a write failed: that part
// stands in the field, so it gets its window, and its turn may no longer
// be replaced by the engine's version of the turn.
TEST(IntakeTest, AWriteThatFailsMidPlanRecordsWhatWasWrittenAndDisqualifiesTheTurn) {
  OrchestratorRig rig(U"Note:");
  ASSERT_TRUE(commitWith(rig, U"knee pain", {}, 7, U"c1")->success);
  rig.execution.failAfterSegments = 1;
  const InjectionResult result = commitWith(rig, U"mild, swelling", {4}, 7, U"c2");
  EXPECT_FALSE(result->success);
  EXPECT_EQ(toUtf8(result->injectedText), " mild");
  ASSERT_EQ(result->trackedWindows.size(), 1u);
  EXPECT_EQ(toUtf8(result->trackedWindows[0]->afterText), " mild");
  EXPECT_EQ(toUtf8(result->trackedWindows[0]->commitId), "c2");
  EXPECT_TRUE(rig.orchestrator.turns().isDisqualified(7));
  EXPECT_TRUE(rig.orchestrator.turns().commitIds(7).empty());
  EXPECT_FALSE(rig.ledger.turnRange(7).has_value());
}

TEST(IntakeTest, EachCommitRunsAsOneCoordinatedEditBehindEarlierOnes) {
  OrchestratorRig rig(U"Note:");
  ManualGate gate;
  auto holding = rig.coordinator.run(U"placeholder[next]", [&gate](EditScope) -> QCoro::Task<Outcome<Unit>> {
    co_await gate.wait();
    co_return Unit{};
  });
  Running<InjectionResult> typing(
      rig.orchestrator.processAndInject(U"knee pain", U"hard_pause", U"", {}, std::nullopt, {}));
  EXPECT_FALSE(typing.done());
  EXPECT_TRUE(rig.host.calls.empty());
  gate.open();
  ASSERT_TRUE(typing.done());
  EXPECT_TRUE(typing.result()->success);
  EXPECT_EQ(rig.field.utf8(), "Note: knee pain");
  bool labelled = false;
  for (const LogRecord& record : rig.logging.sink->records) {
    labelled = labelled || (record.loggerName == "EditCoord" && record.message.starts_with("commit[anon]"));
  }
  EXPECT_TRUE(labelled);
}

FocusedTextInfo axRead(Text text, std::int64_t caret, Text key = U"macos_ax_42") {
  return FocusedTextInfo({.text = std::move(text),
                          .caret = caret,
                          .selectionStart = caret,
                          .selectionEnd = caret,
                          .focusKey = std::move(key),
                          .textPattern = true,
                          .isTextField = true});
}

TEST(InjectedWindowTest, TheAccessibilityDiffPlacesTextWhereALineBreakMoved) {
  struct Case {
    const char* name;
    Text before;
    Text after;
    Text written;
    std::optional<DiffedWindow> window;
  };
  const std::vector<Case> cases{
      {"plain append", U"Hello", U"Hello world", U" world", DiffedWindow{U" world", U"", 5}},
      {"a trailing line break the field keeps", U"Hello\n", U"Hello world\n", U" world",
       DiffedWindow{U" world", U"", 5}},
      {"the written space stayed before the line break", U"Hi\n", U"Hi \nworld", U" world",
       DiffedWindow{U"world", U"", 4}},
      {"the line break was taken in", U"Hi\nX", U"Hi worldX", U" world", DiffedWindow{U" world", U"\n", 2}},
      {"a no-break space counts as a space", U"Hi", U"Hi\u00A0there", U" there", DiffedWindow{U"\u00A0there", U"", 2}},
      {"something else changed", U"Hello", U"Help world", U" world", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto before = static_cast<std::int64_t>(c.before.size());
    const auto after = static_cast<std::int64_t>(c.after.size());
    const std::optional<DiffedWindow> window =
        diffAccessibilityInsertion(axRead(c.before, before), axRead(c.after, after), c.written);
    ASSERT_EQ(window.has_value(), c.window.has_value());
    if (!window) continue;
    EXPECT_EQ(toUtf8(window->after), toUtf8(c.window->after));
    EXPECT_EQ(toUtf8(window->before), toUtf8(c.window->before));
    EXPECT_EQ(window->start, c.window->start);
  }
  // Only accessibility fields take the diff; others place the text by the
  // caret.
  OrchestratorRig rig;
  const auto place = [&rig](Text key) {
    return buildInjectedWindow(rig.ledger, {.before = axRead(U"Hi\n", 3, key),
                                            .commitId = U"c1",
                                            .writtenText = U" world",
                                            .after = axRead(U"Hi \nworld", 9, key)});
  };
  const std::optional<RecentEditWindow> diffed = place(U"macos_ax_42");
  ASSERT_TRUE(diffed.has_value());
  EXPECT_EQ((*diffed)->start, 4);
  EXPECT_EQ(toUtf8((*diffed)->afterText), "world");
  const std::optional<RecentEditWindow> placed = place(U"atspi:1.42/text");
  ASSERT_TRUE(placed.has_value());
  EXPECT_EQ((*placed)->start, 3);
  EXPECT_EQ(toUtf8((*placed)->afterText), " world");
}

// Without a read from before the write, the read after it places the
// written text only where it is sure of field offsets.
TEST(InjectedWindowTest, WithoutAReadBeforeTheReadAfterPlacesTheWriteWhereItsOffsetsHold) {
  const Text field = U"Heart rate 72.\nContinue lisinopril 10 mg daily,";
  const Text written = U"Continue lisinopril 10 mg daily,";
  const auto end = static_cast<std::int64_t>(field.size());
  const auto read = [&](bool windowed, bool precise, bool reachesStart, std::int64_t caret) {
    FocusedTextInfoFields fields = axRead(field, caret, U"atspi:1.42/text").fields();
    fields.windowed = windowed;
    fields.preciseOffsets = precise;
    fields.textWindowClippedStart = reachesStart;
    fields.textWindowClippedEnd = reachesStart;
    return FocusedTextInfo(std::move(fields));
  };
  struct Case {
    const char* name;
    std::optional<FocusedTextInfo> after;
    bool placed;
  };
  const std::vector<Case> cases{
      {"a read of the whole field", read(false, true, false, end), true},
      {"a window of field offsets", read(true, true, false, end), true},
      {"a window of its own offsets cut short at the field's start", read(true, false, true, end), true},
      {"a window of its own offsets that may start anywhere", read(true, false, false, end), false},
      {"the caret is not after the written text", read(false, true, false, end - 1), false},
      {"no read after either", std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    OrchestratorRig rig;
    const std::optional<RecentEditWindow> window =
        buildInjectedWindow(rig.ledger, {.commitId = U"c1", .writtenText = written, .after = c.after});
    ASSERT_EQ(window.has_value(), c.placed);
    if (!window) continue;
    EXPECT_EQ((*window)->start, 15);
    EXPECT_EQ(toUtf8((*window)->afterText), toUtf8(written));
  }
}

}  // namespace
}  // namespace app
