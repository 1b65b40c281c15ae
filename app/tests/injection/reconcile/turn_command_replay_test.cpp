#include "app/injection/reconcile/turn_command_replay.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/dictation/transcript_edit_log.h"
#include "app/injection/range_edit/verified_range_edit_applier.h"
#include "app/injection/turns/turn_bookkeeping.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/injection/execute/execute_rig.h"
#include "app/tests/injection/fakes/scripted_voice_command_port.h"
#include "app/tests/injection/fakes/voice_field_fake.h"
#include "app/tests/voice_actions/fakes/voice_command_stack.h"

namespace app::test {
namespace {

constexpr std::int64_t kTurn = 7;

Macro macro(const char* trigger, const char* text, const char* name = "Macro",
            std::optional<Text> originalText = std::nullopt) {
  return Macro({.name = toText(name), .text = toText(text), .audioTrigger = toText(trigger),
                .originalText = std::move(originalText)});
}

TurnCommand actionCommand() { return TurnCommand({.description = U"action command deleteLastUtterance"}); }

TurnCommand macroCommand(const char* body, const char* before = "", const char* after = "") {
  return TurnCommand({.description = U"macro trigger \"normal exam\"",
                      .textAfterTrigger = toText(after),
                      .macroText = toText(body),
                      .textBeforeTrigger = toText(before)});
}

InjectionResult failedWith(InjectionResultFields fields) {
  fields.success = false;
  return InjectionResult(std::move(fields));
}

// The replay over the fake desktop host: the real range applier, ledger,
// transcript processor and turn bookkeeping; a scripted voice-command port
// (or the interim one, for detection); and an inject that stands in for the
// orchestrator's: each call takes the next scripted answer, which may
// change the field, else types the text at the caret and succeeds.
struct ReplayRig : ExecuteRig {
  using Answer = std::function<InjectionResult(FakeField&, const Text&)>;
  struct InjectCall {
    std::string text;
    std::string boundaryKind;
    std::size_t macroCount = 0;
    // The field when the inject was called.
    std::string field;
  };

  explicit ReplayRig(const char* text = "", std::optional<std::int64_t> caret = std::nullopt,
                     bool realPort = false)
      : ExecuteRig(toText(text), caret), port(realPort ? static_cast<VoiceCommandPort&>(commands.processor) : voice) {}

  QCoro::Task<InjectionResult> inject(Text text, Text boundaryKind, List<Macro> macros) {
    injected.push_back({toUtf8(text), toUtf8(boundaryKind), macros.size(), field.utf8()});
    if (answers.empty()) {
      field.typeAtCaret(text);
      InjectionResult typed({.success = true, .injectedText = text});
      co_return typed;
    }
    const Answer answer = std::move(answers.front());
    answers.pop_front();
    co_return answer(field, text);
  }

  // The field as the reconcile read it: whole, selectable.
  FocusedTextInfo baseline() const {
    FocusedTextInfoFields fields = *field.read(std::nullopt, std::nullopt).operator->();
    fields.canSetSelection = true;
    fields.canReplaceSelection = true;
    return FocusedTextInfo(std::move(fields));
  }
  // The turn's provisional text: the first occurrence of `slice`.
  TurnRangeAnchor anchorOf(const std::string& slice) const {
    const auto at = static_cast<std::int64_t>(field.text().find(toText(slice)));
    return TurnRangeAnchor({.start = at, .end = at + static_cast<std::int64_t>(toText(slice).size()),
                            .liveText = toText(slice)});
  }
  ValueOrAbort<std::int64_t> replayTurn(const std::string& slice, const char* finalText, TurnCommand command,
                                        List<Macro> macros = {}) {
    return runCatching(replay.replayTurnAsCommand(turns, anchorOf(slice), baseline(), std::move(macros),
                                                  toText(finalText), std::move(command), report, kTurn));
  }
  std::int64_t delta(const ValueOrAbort<std::int64_t>& result) const {
    if (!std::holds_alternative<std::int64_t>(result)) throw std::logic_error("the replay threw");
    return std::get<std::int64_t>(result);
  }
  std::optional<std::string> pendingTurn() {
    const std::optional<ReconciledTurn> turn = editLog.takePendingReconciledTurn();
    if (!turn) return std::nullopt;
    EXPECT_EQ(turn->turnOrder, kTurn);
    return turn->text;
  }
  // No warning or error of the orchestrator's tag quotes any of the texts.
  void expectNoTextLogged(const std::vector<std::string>& texts) const {
    for (LogLevel level : {LogLevel::info, LogLevel::warning, LogLevel::severe}) {
      for (const std::string& line : lines(level)) {
        for (const std::string& text : texts) EXPECT_EQ(line.find(text), std::string::npos) << line;
      }
    }
  }
  const LogRecord* lostTextError() {
    for (const LogRecord& record : logging.records()) {
      if (record.object && record.object->code == "turn_reconcile_replay_lost_text") return &record;
    }
    return nullptr;
  }

  FakeScheduler scheduler;
  EditCoordinator coordinator{logging.service, clock};
  VerifiedRangeEditApplier applier{{.automation = automation,
                                    .ledger = ledger,
                                    .coordinator = coordinator,
                                    .logging = logging.service,
                                    .scheduler = scheduler}};
  TranscriptEditLog editLog;
  TurnBookkeeping turns{ledger, logging.service};
  ScriptedVoiceCommandPort voice;
  FakeVoiceField voiceField{field};
  VoiceCommandStack commands{voiceField, automation, ledger, transcript, scheduler, logging.service};
  VoiceCommandPort& port;
  std::deque<Answer> answers;
  std::vector<InjectCall> injected;
  TurnReconcileReport report{TurnReconcileReportFields{.turn = kTurn}};
  TurnCommandReplay replay{{.rangeEdits = applier,
                            .operations = operations,
                            .automation = automation,
                            .transcript = transcript,
                            .editLog = editLog,
                            .voiceCommands = port,
                            .logging = logging.service,
                            .inject = [this](Text text, Text boundaryKind, List<Macro> macros) {
                              return inject(std::move(text), std::move(boundaryKind), std::move(macros));
                            }}};
};

// Where the ledger's window of "Later text" starts now; -1 when it has none.
std::int64_t laterWindowStart(const ReplayRig& rig) {
  for (const RecentEditWindow& window : rig.ledger.windowsSnapshot()) {
    if (window->afterText == U"Later text") return window->start;
  }
  return -1;
}

// Detection over the interim port's matchers and the user's macros.
TEST(DetectTurnCommand, EditingCommandsAndMacroTriggers) {
  const Macro multiLine = macro("normal exam", "Heart regular.\nLungs clear.");
  const Macro inlineMacro = macro(" normal exam  ", "Heart regular, lungs clear.");
  const Macro withPlaceholder = macro("blood pressure", "BP {{value}} mmHg");
  const Macro nameOnly = macro("  ", "old body", "Plan review", U"Review the plan in two weeks.");
  const List<Macro> macros{multiLine, inlineMacro, withPlaceholder, nameOnly};
  struct Case {
    const char* finalText;
    bool withMacros;
    std::optional<std::string> description;
    std::string before, macroText, after;
  };
  const Case cases[] = {
      {"Scratch that.", true, "action command deleteLastUtterance", "", "", ""},
      // Inserting a line break is no editing command, and no trigger.
      {"New line", true, std::nullopt, "", "", ""},
      {"  \t ", true, std::nullopt, "", "", ""},
      // The one-line macro wins over the multi-line one listed first.
      {"Normal exam.", true, "macro trigger \"normal exam\"", "", "Heart regular, lungs clear.", ""},
      {"NORMAL EXAM", true, "macro trigger \"normal exam\"", "", "Heart regular, lungs clear.", ""},
      {"Patient seen today, normal exam, follow up Friday.", true, "macro trigger \"normal exam\"",
       "Patient seen today,", "Heart regular, lungs clear.", "follow up Friday."},
      // Only whole words make a trigger.
      {"Abnormal exam", true, std::nullopt, "", "", ""},
      {"Normal exam", false, std::nullopt, "", "", ""},
      // A macro with placeholders is found when no inline macro matches.
      {"blood pressure", true, "macro trigger \"blood pressure\"", "", "BP {{value}} mmHg", ""},
      // A blank audio trigger falls back to the name; the original text
      // is what the macro inserts.
      {"plan review", true, "macro trigger \"Plan review\"", "", "Review the plan in two weeks.", ""},
  };
  ReplayRig rig("", std::nullopt, true);
  for (const Case& c : cases) {
    const std::optional<TurnCommand> found =
        rig.replay.detectTurnCommand(toText(c.finalText), c.withMacros ? macros : List<Macro>{});
    ASSERT_EQ(found.has_value(), c.description.has_value()) << c.finalText;
    if (!found) continue;
    EXPECT_EQ(toUtf8((*found)->description), *c.description) << c.finalText;
    EXPECT_EQ(toUtf8((*found)->textBeforeTrigger), c.before) << c.finalText;
    EXPECT_EQ(toUtf8((*found)->macroText), c.macroText) << c.finalText;
    EXPECT_EQ(toUtf8((*found)->textAfterTrigger), c.after) << c.finalText;
  }
}

TEST(DetectTurnCommand, AParameterisedMatchIsAnActionAndAnInsertingPhraseIsNot) {
  ReplayRig rig;
  rig.voice.parameterizedMatches.emplace(
      U"copy that", ParameterizedCommandMatch({.commandId = U"copy", .action = VoiceCommandAction::copyText}));
  rig.voice.phraseMatches.emplace(U"comma", VoiceCommand({.action = VoiceCommandAction::insertPunctuation}));
  const std::optional<TurnCommand> copy = rig.replay.detectTurnCommand(U"copy that", {});
  ASSERT_TRUE(copy);
  EXPECT_EQ((*copy)->description, U"action command copyText");
  EXPECT_FALSE(rig.replay.detectTurnCommand(U"comma", {}));
}

TEST(ReplayRecovery, ChoiceAndWhatLanded) {
  using R = TurnReplayRecovery;
  const ExecutedVoiceCommand failedCommand({.succeeded = false});
  const ExecutedVoiceCommand doneCommand({.succeeded = true});
  struct Case {
    const char* label;
    InjectionResult result;
    const char* after;
    bool landed;
    R recovery;
  };
  const Case cases[] = {
      {"nothing", failedWith({}), "", false, R::restoreProvisionalSlice},
      {"a failed command only", failedWith({.commandsExecuted = {failedCommand}}), "", false,
       R::restoreProvisionalSlice},
      {"a command that ran", failedWith({.commandsExecuted = {failedCommand, doneCommand}}), "", true,
       R::keepPartialResult},
      {"the macro, words after it", failedWith({.macroInserted = true}), "then rest", true, R::writeMacroRemainder},
      {"the macro, blank after it", failedWith({.macroInserted = true}), " \n ", true, R::keepPartialResult},
      {"the macro and some text", failedWith({.macroInserted = true, .injectedText = U"then"}), "then rest", true,
       R::keepPartialResult},
      {"text only", failedWith({.injectedText = U"Normal"}), "then rest", true, R::keepPartialResult},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(anythingLanded(c.result), c.landed) << c.label;
    EXPECT_EQ(chooseReplayRecovery(c.result, macroCommand("Body", "", c.after)), c.recovery) << c.label;
  }
  EXPECT_EQ(replayFailureReason(failedWith({.error = U"e", .failureReason = U"r"})), U"r");
  EXPECT_EQ(replayFailureReason(failedWith({.error = U"e"})), U"e");
  EXPECT_EQ(replayFailureReason(failedWith({})), U"unknown");
}

TEST(ReplayRecovery, TheTurnsTranscript) {
  const InjectionResult tail({.success = true, .injectedText = U"follow up Friday"});
  EXPECT_EQ(composeReplayTranscript(actionCommand(), tail), "follow up Friday");
  const InjectionResult macroOnly({.success = true, .macroInserted = true});
  EXPECT_EQ(composeReplayTranscript(macroCommand("Heart regular."), macroOnly), "Heart regular.");
  InjectionResultFields macroAndTail = tail.fields();
  macroAndTail.macroInserted = true;
  EXPECT_EQ(composeReplayTranscript(macroCommand("Heart regular.", "Patient seen today"),
                                    InjectionResult(macroAndTail)),
            "Patient seen today.\nHeart regular. follow up Friday");
  // The trigger was typed as words: only they stand in the field.
  const InjectionResult typedAsWords({.success = true, .injectedText = U"Seen today normal exam."});
  EXPECT_EQ(composeReplayTranscript(macroCommand("Heart regular.", "Seen today"), typedAsWords),
            "Seen today normal exam.");
}

TEST(ReplayTurnAsCommand, AnEditingCommandRemovesTheTypedWordsAndRunsThroughTheInjection) {
  ReplayRig rig("Cough for a week. scratch that", 30);
  rig.transcript.rebaseSessionContext(rig.baseline());
  rig.ledger.recordTurnRange(kTurn, 18, 30, U"scratch that");
  rig.answers.push_back([](FakeField& field, const Text&) {
    field.replace(0, 18, U"");
    return InjectionResult({.success = true, .commandsExecuted = {ExecutedVoiceCommand({.succeeded = true})}});
  });
  const auto result = rig.replayTurn("scratch that", "Scratch that.", actionCommand());
  EXPECT_EQ(rig.delta(result), -12);
  ASSERT_EQ(rig.injected.size(), 1u);
  EXPECT_EQ(rig.injected[0].text, "Scratch that.");
  EXPECT_EQ(rig.injected[0].boundaryKind, "turn_reconcile");
  // The provisional words were gone before the command ran.
  EXPECT_EQ(rig.injected[0].field, "Cough for a week. ");
  EXPECT_EQ(rig.field.utf8(), "");
  EXPECT_EQ(rig.report->outcome, TurnReconcileOutcome::replayedCommand);
  EXPECT_TRUE(rig.turns.isClosed(kTurn));
  EXPECT_EQ(rig.voice.calls.back(), "resetChunkBuffer");
  EXPECT_EQ(rig.pendingTurn(), "");
  // The tracked text lost the removed words.
  EXPECT_EQ(toUtf8(rig.transcript.recentText(100)), "Cough for a week. ");
  rig.expectNoTextLogged({"scratch", "Scratch", "Cough"});
}

// Words of a later turn stand between the slice and the tracked caret: the
// removal must not cut them from the tracked text.
TEST(ReplayTurnAsCommand, ASliceAwayFromTheTrackedCaretDropsTheAlignment) {
  ReplayRig rig("Cough. scratch that. Later turn words", 37);
  rig.transcript.rebaseSessionContext(rig.baseline());
  rig.answers.push_back([](FakeField&, const Text&) { return InjectionResult({.success = true}); });
  const auto result = rig.replayTurn("scratch that.", "Scratch that.", actionCommand());
  EXPECT_EQ(rig.delta(result), -13);
  EXPECT_EQ(rig.field.utf8(), "Cough.  Later turn words");
  EXPECT_FALSE(rig.transcript.aligned());
  EXPECT_EQ(toUtf8(rig.transcript.recentText(100)), "");
}

TEST(ReplayTurnAsCommand, MacroTriggersBecomeTheMacroInTheTurnsTranscript) {
  struct Case {
    const char* field;
    const char* slice;
    const char* finalText;
    const char* before;
    const char* after;
    // What the replayed injection typed besides the macro.
    const char* typedTail;
    const char* transcript;
  };
  const Case cases[] = {
      {"History. normal exam", "normal exam", "Normal exam.", "", "", "", "Heart regular."},
      {"History. seen today normal exam follow up", "seen today normal exam follow up",
       "Seen today normal exam follow up.", "Seen today", "follow up.", "follow up.",
       "Seen today.\nHeart regular. follow up."},
  };
  for (const Case& c : cases) {
    ReplayRig rig(c.field);
    const std::string tail = c.typedTail;
    rig.answers.push_back([tail](FakeField& field, const Text&) {
      field.typeAtCaret(U"Heart regular. " + toText(tail));
      return InjectionResult({.success = true, .macroInserted = true, .injectedText = toText(tail)});
    });
    const List<Macro> macros{macro("normal exam", "Heart regular.")};
    const auto result = rig.replayTurn(c.slice, c.finalText, macroCommand("Heart regular.", c.before, c.after), macros);
    EXPECT_EQ(rig.delta(result), -static_cast<std::int64_t>(std::string(c.slice).size())) << c.finalText;
    ASSERT_EQ(rig.injected.size(), 1u);
    EXPECT_EQ(rig.injected[0].macroCount, 1u);
    EXPECT_EQ(rig.pendingTurn(), c.transcript) << c.finalText;
    EXPECT_EQ(rig.report->outcome, TurnReconcileOutcome::replayedCommand);
  }
}

TEST(ReplayTurnAsCommand, ARemovalThatCannotBeVerifiedTypesNothing) {
  ReplayRig rig("History. scratch that");
  // The host claims every selection and selects nothing, and finds no
  // text to select: no attempt can be verified.
  rig.host.selectionClaimedOnly = true;
  for (int attempt = 0; attempt < 8; ++attempt) rig.host.falseReply("setSelectionByText");
  const auto result = rig.replayTurn("scratch that", "Scratch that.", actionCommand());
  EXPECT_EQ(rig.delta(result), 0);
  EXPECT_EQ(rig.field.utf8(), "History. scratch that");
  EXPECT_TRUE(rig.injected.empty());
  EXPECT_EQ(rig.report->outcome, TurnReconcileOutcome::replayRemovalFailed);
  EXPECT_FALSE(rig.turns.isClosed(kTurn));
  EXPECT_TRUE(rig.logged(LogLevel::warning,
                         "Turn reconcile turn=7: could not remove the misheard command slice: selectionFailed"));
  EXPECT_FALSE(rig.pendingTurn());
}

TEST(ReplayTurnAsCommand, ARemovalWrittenWithItsCaretUnconfirmedPutsTheSliceBack) {
  ReplayRig rig("History. scratch that. Later text", 22);
  rig.ledger.recordEditWindow({.start = 23, .afterText = U"Later text"});
  // The host parks the caret away after the removal, and putting it back
  // leaves a selection, so the caret restore's verification fails.
  rig.host.fail("replaceSelection", {.after = [](FakeField& field) { field.placeCaret(0); }});
  rig.host.fail("setSelection", {.after = [](FakeField& field) { field.select(0, 7); }});
  const auto result = rig.replayTurn("scratch that.", "Scratch that.", actionCommand());
  EXPECT_EQ(rig.report->outcome, TurnReconcileOutcome::replayRemovalFailed);
  EXPECT_TRUE(rig.injected.empty());
  EXPECT_EQ(rig.field.utf8(), "History. scratch that. Later text");
  EXPECT_EQ(rig.delta(result), 0);
  EXPECT_TRUE(rig.logged(LogLevel::warning, "could not remove the misheard command slice: "
                                            "caretRestoreVerificationFailed"));
  EXPECT_TRUE(rig.logged(LogLevel::info, "provisional slice restored (13 chars)"));
  // The ledger learnt of both the removal and the slice typed back.
  EXPECT_EQ(laterWindowStart(rig), 23);
}

TEST(RecoverFailedReplay, NothingLandedPutsTheCaretBackAndRetypesTheSlice) {
  ReplayRig rig("History. scratch that. Later text", 22);
  rig.transcript.rebaseSessionContext(rig.baseline());
  rig.ledger.recordEditWindow({.start = 23, .afterText = U"Later text"});
  // The user clicks elsewhere while the replay fails.
  rig.answers.push_back([](FakeField& field, const Text&) {
    field.placeCaret(3);
    return failedWith({.error = U"injection_failed", .failureReason = U"focus_lost"});
  });
  const auto result = rig.replayTurn("scratch that.", "Scratch that.", actionCommand());
  EXPECT_EQ(rig.delta(result), 0);
  EXPECT_EQ(rig.field.utf8(), "History. scratch that. Later text");
  EXPECT_EQ(rig.field.caret(), 22);
  EXPECT_EQ(rig.report->outcome, TurnReconcileOutcome::replayRecovered);
  // Restored, not sealed: the turn's later commits are still typed.
  EXPECT_FALSE(rig.turns.isClosed(kTurn));
  EXPECT_FALSE(rig.pendingTurn());
  EXPECT_TRUE(rig.logged(LogLevel::warning, "replaying the final (13 chars) failed before anything landed (focus_lost)"));
  EXPECT_TRUE(rig.logged(LogLevel::info, "provisional slice restored (13 chars)"));
  EXPECT_EQ(toUtf8(rig.transcript.recentText(100)), "History. scratch that.");
  // The later window is back where it stood.
  EXPECT_EQ(laterWindowStart(rig), 23);
  rig.expectNoTextLogged({"scratch", "Scratch", "History"});
}

// The slice is already gone from the field and the caret elsewhere, as
// after a removal whose replay landed nothing.
TEST(RecoverFailedReplay, ARestoreThatFailsLogsTheLostText) {
  struct Case {
    const char* method;
    const char* phase;
  };
  const Case cases[] = {{"setSelection", "restore_caret"}, {"insertText", "restore_insert"}};
  for (const Case& c : cases) {
    ReplayRig rig("History. ", 0);
    rig.host.falseReply(c.method);
    const auto result = runCatching(rig.replay.recoverFailedReplay(
        rig.turns, U"scratch that", -12, failedWith({.failureReason = U"focus_lost"}), 9, U"Scratch that.",
        actionCommand(), kTurn));
    EXPECT_EQ(rig.delta(result), -12) << c.method;
    EXPECT_EQ(rig.field.utf8(), "History. ") << c.method;
    const LogRecord* lost = rig.lostTextError();
    ASSERT_NE(lost, nullptr) << c.method;
    EXPECT_EQ(lost->message.rfind("Turn reconcile turn=7: 12 chars of dictated text lost (" + std::string(c.phase) + ": ",
                                  0),
              0u)
        << lost->message;
    EXPECT_EQ(lost->object->context, (LogData{{"phase", c.phase}}));
    ASSERT_EQ(lost->object->data.size(), 3u);
    EXPECT_EQ(lost->object->data[0], (std::pair<std::string, LogValue>{"turn_order", std::int64_t{kTurn}}));
    EXPECT_EQ(lost->object->data[1], (std::pair<std::string, LogValue>{"lost_chars", std::int64_t{12}}));
    EXPECT_EQ(lost->object->data[2].first, "reason");
  }
}

TEST(RecoverFailedReplay, TheWordsAfterALandedMacroAreTypedWithoutMacros) {
  ReplayRig rig("History. ", 9);
  // The remainder holds the trigger again: with no macros it is only text.
  const auto result = runCatching(rig.replay.recoverFailedReplay(
      rig.turns, U"seen normal exam then normal exam", -33,
      failedWith({.macroInserted = true, .failureReason = U"tail_failed"}), 9,
      U"Seen normal exam then normal exam.", macroCommand("Heart regular.", "Seen", "then normal exam."), kTurn));
  EXPECT_EQ(rig.delta(result), -33);
  ASSERT_EQ(rig.injected.size(), 1u);
  EXPECT_EQ(rig.injected[0].text, "then normal exam.");
  EXPECT_EQ(rig.injected[0].macroCount, 0u);
  EXPECT_EQ(rig.field.utf8(), "History. then normal exam.");
  EXPECT_TRUE(rig.turns.isClosed(kTurn));
  EXPECT_EQ(rig.pendingTurn(), "Seen.\nHeart regular. then normal exam.");
  EXPECT_TRUE(rig.logged(LogLevel::warning, "macro landed but the words after its trigger did not (tail_failed)"));
  EXPECT_EQ(rig.lostTextError(), nullptr);
}

TEST(RecoverFailedReplay, ARemainderThatFailsIsLoggedLostAndTheMacroStays) {
  ReplayRig rig("History. ", 9);
  rig.answers.push_back(
      [](FakeField&, const Text&) { return failedWith({.error = U"injection_failed"}); });
  const auto result = runCatching(rig.replay.recoverFailedReplay(
      rig.turns, U"normal exam then rest", -21, failedWith({.macroInserted = true, .failureReason = U"tail_failed"}), 9,
      U"Normal exam then rest.", macroCommand("Heart regular.", "", "then rest."), kTurn));
  EXPECT_EQ(rig.delta(result), -21);
  EXPECT_EQ(rig.pendingTurn(), "Heart regular.");
  const LogRecord* lost = rig.lostTextError();
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->message, "Turn reconcile turn=7: 10 chars of dictated text lost (macro_remainder: injection_failed)");
}

TEST(RecoverFailedReplay, APartialResultIsKeptAndTheFinalLoggedLost) {
  ReplayRig rig("History. ", 9);
  const auto result = runCatching(rig.replay.recoverFailedReplay(
      rig.turns, U"scratch that", -12,
      failedWith({.commandsExecuted = {ExecutedVoiceCommand({.succeeded = true})}, .failureReason = U"late_fail"}),
      9, U"Scratch that.", actionCommand(), kTurn));
  EXPECT_EQ(rig.delta(result), -12);
  EXPECT_TRUE(rig.injected.empty());
  EXPECT_TRUE(rig.turns.isClosed(kTurn));
  EXPECT_EQ(rig.pendingTurn(), "");
  const LogRecord* lost = rig.lostTextError();
  ASSERT_NE(lost, nullptr);
  EXPECT_EQ(lost->message, "Turn reconcile turn=7: 13 chars of dictated text lost (partial_replay: late_fail)");
}

// Every unconfirmed write closes the turn and ends the reconcile with the
// failure (no acknowledgement follows); nothing is retried.
TEST(ReplayTurnAsCommand, AnUnconfirmedWriteClosesTheTurnAndEndsTheReplay) {
  struct Case {
    const char* label;
    std::function<void(ReplayRig&)> arrange;
    std::size_t injections;
  };
  const auto unverifiedReplay = [](ReplayRig& rig) {
    rig.answers.push_back(
        [](FakeField&, const Text&) { return failedWith({.failureReason = U"text_write_unverified"}); });
  };
  const Case cases[] = {
      {"the removal",
       [](ReplayRig& rig) {
         rig.host.platformError("replaceSelection", "TEXT_WRITE_UNVERIFIED", "write could not be confirmed");
       },
       0},
      {"the replay", unverifiedReplay, 1},
      {"the restore",
       [](ReplayRig& rig) {
         rig.answers.push_back([](FakeField&, const Text&) { return failedWith({.failureReason = U"focus_lost"}); });
         rig.host.platformError("insertText", "TEXT_WRITE_UNVERIFIED", "write could not be confirmed");
       },
       1},
      {"the macro remainder",
       [](ReplayRig& rig) {
         rig.answers.push_back([](FakeField& field, const Text&) {
           field.typeAtCaret(U"Heart regular.");
           return failedWith({.macroInserted = true, .failureReason = U"tail_failed"});
         });
         rig.answers.push_back(
             [](FakeField&, const Text&) { return failedWith({.failureReason = U"text_write_unverified"}); });
       },
       2},
  };
  for (const Case& c : cases) {
    ReplayRig rig("History. normal exam then rest");
    rig.ledger.recordEditWindow({.start = 0, .afterText = U"History."});
    c.arrange(rig);
    const auto result = rig.replayTurn("normal exam then rest", "Normal exam then rest.",
                                       macroCommand("Heart regular.", "", "then rest"));
    ASSERT_TRUE(std::holds_alternative<FailurePtr>(result)) << c.label;
    EXPECT_NE(dynamic_cast<const TextWriteUnverifiedFailure*>(std::get<FailurePtr>(result).get()), nullptr)
        << c.label;
    EXPECT_TRUE(rig.turns.isClosed(kTurn)) << c.label;
    EXPECT_EQ(rig.injected.size(), c.injections) << c.label;
    EXPECT_TRUE(rig.ledger.windowsSnapshot().empty()) << c.label;
    EXPECT_FALSE(rig.pendingTurn()) << c.label;
    EXPECT_EQ(rig.lostTextError(), nullptr) << c.label;
  }
}

}  // namespace
}  // namespace app::test
