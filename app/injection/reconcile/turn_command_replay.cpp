/*
 * Recognises a final text that is a command and swaps the turn's typed words for an injection of
 * that text. detectTurnCommand gives the TurnCommand that replayTurnAsCommand takes; the replay
 * removes the slice, injects, and then either seals the turn or hands the failed InjectionResult
 * to recoverFailedReplay. The number passed from task to task is the change in document length,
 * starting with the removal's delta. The tracked transcript is told of each removal and restore
 * right after it happens, so a new step that edits the field has to keep that order.
 */
#include "app/injection/reconcile/turn_command_replay.h"

#include <utility>
#include <vector>

#include "app/core/logging/logging_service.h"
#include "app/dictation/text_field_seams.h"
#include "app/dictation/transcript_edit_log.h"
#include "app/dictation/transcript_segments.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/automation/text_errors.h"
#include "app/injection/execute/injection_operations.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/reconcile/word_diff.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/injection/turns/turn_bookkeeping.h"
#include "app/injection/voice/voice_command_port.h"
#include "app/injection/voice/voice_phrases.h"

namespace app {
namespace {

// An InjectionResult carries its failure as text, so an unconfirmed write is recognised there by
// this exact code; a Failure is recognised by its type in isWriteUnverified.
constexpr std::u32string_view kWriteUnverified = U"text_write_unverified";

std::string number(std::int64_t value) { return std::to_string(value); }
std::string length(const Text& text) { return number(static_cast<std::int64_t>(text.size())); }
std::string turnLabel(std::int64_t turnOrder) { return "Turn reconcile turn=" + number(turnOrder) + ": "; }

bool isWriteUnverified(const Failure& failure) {
  return dynamic_cast<const TextWriteUnverifiedFailure*>(&failure) != nullptr;
}

// The report is changed by rebuilding it: its fields are copied, one is replaced and the caller's
// record is assigned anew, so whatever was filled in before is kept.
void setOutcome(TurnReconcileReport& report, TurnReconcileOutcome outcome) {
  TurnReconcileReportFields fields = report.fields();
  fields.outcome = outcome;
  report = TurnReconcileReport(std::move(fields));
}

std::string applyFailureName(const RangeApplyResult& result) {
  return result.failureReason ? std::string(memberName(*result.failureReason)) : std::string("unknown");
}

}  // namespace

// The order matters to recovery, which compares the answer with kWriteUnverified: an error text is
// seen only when no failure reason is set.
Text replayFailureReason(const InjectionResult& result) {
  if (result->failureReason) return *result->failureReason;
  if (result->error) return *result->error;
  return U"unknown";
}

bool anythingLanded(const InjectionResult& result) {
  if (result->macroInserted || !result->injectedText.empty()) return true;
  // Commands that ran and failed do not count: a result with two failed commands, no text and no
  // macro gives false, which leads to the provisional slice being typed back.
  for (const ExecutedVoiceCommand& command : result->commandsExecuted) {
    if (command->succeeded) return true;
  }
  return false;
}

TurnReplayRecovery chooseReplayRecovery(const InjectionResult& result, const TurnCommand& command) {
  if (!anythingLanded(result)) return TurnReplayRecovery::restoreProvisionalSlice;
  // After a macro with nothing injected, remaining words " thanks" give writeMacroRemainder, while
  // a blank remainder gives keepPartialResult. An action command leaves textAfterTrigger empty, so
  // it can never take this branch.
  if (result->macroInserted && result->injectedText.empty() && !trimSpace(command->textAfterTrigger).empty()) {
    return TurnReplayRecovery::writeMacroRemainder;
  }
  return TurnReplayRecovery::keepPartialResult;
}

std::string composeReplayTranscript(const TurnCommand& command, const InjectionResult& result) {
  // A replay that typed a macro's trigger as words (the injection path did
  // not expand it) put only those words into the field.
  const bool macroExpanded = result->macroInserted;
  // Both texts are empty for an action command, which leaves just the injected text. A macro with
  // an empty body but words before its trigger still takes the join below, so those words are not
  // dropped.
  if ((command->macroText.empty() && command->textBeforeTrigger.empty()) || !macroExpanded) {
    return toUtf8(result->injectedText);
  }
  return joinLeadBodyTail(toUtf8(command->textBeforeTrigger), toUtf8(command->macroText),
                          toUtf8(result->injectedText));
}

TurnCommandReplay::TurnCommandReplay(Dependencies deps) : deps_(std::move(deps)) {}

std::optional<TurnCommand> TurnCommandReplay::detectTurnCommand(const Text& finalText, const List<Macro>& macros) {
  // The trimmed view serves only the test for blank text; the matchers below are given the final
  // text as it came.
  const TextView trimmed = trimSpace(finalText);
  if (trimmed.empty()) return std::nullopt;

  // Actions are looked for before macros, so a text that matches both is replayed as the action.
  std::optional<VoiceCommandAction> action;
  // No command ids are accepted, so only the matcher's own copy candidates
  // can pass.
  const Set<Text> noAcceptedIds;
  const std::optional<Text> noHeldCommand;
  // A parameterized match is accepted whatever its action is and keeps the phrase matcher from
  // being asked. A plain phrase match counts only for an editing action; with another action the
  // search goes on to the macros.
  if (auto parameterized = deps_.voiceCommands.bestParameterizedMatch(finalText, noAcceptedIds, noHeldCommand)) {
    action = (*parameterized)->action;
  } else if (auto phrase = deps_.voiceCommands.findBestPhraseMatch(finalText);
             phrase && isEditingAction((*phrase)->action)) {
    action = (*phrase)->action;
  }
  if (action) return TurnCommand({.description = U"action command " + toText(memberName(*action))});

  // This stands after the action search so that editing commands are still found for a user
  // without macros.
  if (macros.empty()) return std::nullopt;
  // The second pass, with the flag off, runs only when the first finds nothing; merging the two
  // would lose the precedence of the first pass.
  std::optional<MacroTriggerMatch> match = deps_.voiceCommands.matchMacroTrigger(finalText, macros, true, false);
  if (!match) match = deps_.voiceCommands.matchMacroTrigger(finalText, macros, false, false);
  if (!match) return std::nullopt;
  const Macro& macro = (*match)->macro;
  return TurnCommand({.description = U"macro trigger \"" + spokenTrigger(macro) + U"\"",
                      .textAfterTrigger = (*match)->textAfter,
                      .macroText = macroBody(macro),
                      .textBeforeTrigger = (*match)->textBefore});
}

// The task can suspend, so what it needs later is taken by value and lives in the coroutine frame.
// Only `turns` and `report` are references, and both must outlive the task.
QCoro::Task<std::int64_t> TurnCommandReplay::replayTurnAsCommand(TurnBookkeeping& turns, TurnRangeAnchor anchor,
                                                                 FocusedTextInfo read, List<Macro> macros,
                                                                 Text finalText, TurnCommand command,
                                                                 TurnReconcileReport& report, std::int64_t turnOrder) {
  const std::int64_t start = anchor->start;
  const Text liveText = anchor->liveText;
  info(turnLabel(turnOrder) + "final carries " + toUtf8(command->description) +
       " \u2014 removing provisional slice [" + number(start) + "," + number(anchor->end) + ") (" + length(liveText) +
       " chars) and replaying the turn as a command");

  // The edit names no replacement, so it deletes the range; expectedText carries what the anchor
  // read there.
  std::vector<RangeEdit> edits{RangeEdit{.start = start, .end = anchor->end, .expectedText = liveText}};
  RangeApplyOptions options;
  // The caret is given as the slice's end, not as the read reported it, because the injection
  // types at the caret. For a slice [10,25), a caret at 25 comes to stand at 10 once the 15
  // characters are gone.
  options.caret = anchor->end;
  options.caretRestoreMode = CaretRestoreMode::forcePredicted;
  options.source = RecentEditSource::dareduzivCommit;
  Text label = toText("turnReconcile[" + number(turnOrder) + "]:command");
  const RangeApplyResult removal =
      co_await deps_.rangeEdits.applyEdits(std::move(edits), std::move(read), std::move(label), std::move(options));

  // Tested before `success`, since an unconfirmed removal must not be followed by more typing. The
  // turn is closed first because nothing here runs after the throw, and the report keeps the
  // outcome it came with.
  if (removal.writeFailure) {
    turns.closeTurn(turnOrder);
    throw FailureException(removal.writeFailure);
  }
  if (!removal.success) {
    warning(turnLabel(turnOrder) + "could not remove the misheard command slice: " + applyFailureName(removal) +
            " \u2014 provisional text kept");
    setOutcome(report, TurnReconcileOutcome::replayRemovalFailed);
    // With no edit applied the field still holds the slice: the length change is 0 and the turn
    // stays open.
    if (removal.appliedEdits.empty()) co_return 0;
    // The slice was taken out but the caret could not be confirmed at the
    // removal point: replaying there could type the command's text
    // anywhere, so the provisional text goes back instead.
    trackRemoval(liveText, anchor->end);
    co_return co_await restoreProvisionalSlice(turns, liveText, removal.delta, start, turnOrder);
  }

  // The tracked text must lose the slice before the injection adds to it, and before a restore
  // puts the slice back.
  trackRemoval(liveText, anchor->end);
  deps_.voiceCommands.resetChunkBuffer();

  Text boundary(kTurnReconcileBoundary);
  const InjectionResult replayed = co_await deps_.inject(finalText, std::move(boundary), std::move(macros));
  if (replayed->success) {
    turns.closeTurn(turnOrder);
    deps_.editLog.setPendingReconciledTurn({.turnOrder = turnOrder, .text = composeReplayTranscript(command, replayed)});
    setOutcome(report, TurnReconcileOutcome::replayedCommand);
    co_return removal.delta;
  }
  // Set before the recovery is awaited, because the recovery can throw and the report would
  // otherwise miss that the replay had failed.
  setOutcome(report, TurnReconcileOutcome::replayRecovered);
  co_return co_await recoverFailedReplay(turns, liveText, removal.delta, replayed, start, std::move(finalText),
                                         std::move(command), turnOrder);
}

QCoro::Task<std::int64_t> TurnCommandReplay::recoverFailedReplay(TurnBookkeeping& turns, Text liveText,
                                                                 std::int64_t removalDelta, InjectionResult result,
                                                                 std::int64_t start, Text finalText,
                                                                 TurnCommand command, std::int64_t turnOrder) {
  const Text reason = replayFailureReason(result);
  // After an unconfirmed write nobody knows whether the words stand in the field, so restoring
  // could double them and keeping could lose them. The text reason is therefore turned back into a
  // Failure and thrown, before a recovery is chosen.
  if (reason == kWriteUnverified) {
    turns.closeTurn(turnOrder);
    const Outcome<Unit> unverified = textWriteUnverifiedFailure();
    deps_.operations.throwIfWriteUnverified(unverified);
  }

  switch (chooseReplayRecovery(result, command)) {
    case TurnReplayRecovery::keepPartialResult:
      // Part of the final already stands in the field, so typing the provisional words back would
      // mix both versions.
      turns.closeTurn(turnOrder);
      logLostDareduziv(finalText, "partial_replay", reason, turnOrder);
      deps_.editLog.setPendingReconciledTurn({.turnOrder = turnOrder, .text = composeReplayTranscript(command, result)});
      co_return removalDelta;
    case TurnReplayRecovery::restoreProvisionalSlice:
      // The turn is not closed on this path: once its provisional words are back, it is as open as
      // before the replay.
      warning(turnLabel(turnOrder) + "replaying the final (" + length(finalText) +
              " chars) failed before anything landed (" + toUtf8(reason) + ") \u2014 restoring the provisional slice");
      co_return co_await restoreProvisionalSlice(turns, std::move(liveText), removalDelta, start, turnOrder);
    case TurnReplayRecovery::writeMacroRemainder: {
      turns.closeTurn(turnOrder);
      warning(turnLabel(turnOrder) + "macro landed but the words after its trigger did not (" + toUtf8(reason) +
              ") \u2014 writing them as text");
      const Text written = co_await writeMacroRemainder(turns, command->textAfterTrigger, turnOrder);
      // When the remainder could not be written, `written` is empty and the transcript gets only
      // the words before the trigger and the macro text.
      deps_.editLog.setPendingReconciledTurn(
          {.turnOrder = turnOrder,
           .text = joinLeadBodyTail(toUtf8(command->textBeforeTrigger), toUtf8(command->macroText),
                                    toUtf8(written))});
      co_return removalDelta;
    }
  }
  co_return removalDelta;
}

QCoro::Task<Text> TurnCommandReplay::writeMacroRemainder(TurnBookkeeping& turns, Text text, std::int64_t turnOrder) {
  Text boundary(kTurnReconcileBoundary);
  const List<Macro> noMacros;
  // A copy of `text` goes to the injection, because the failure path below still needs it to count
  // the lost characters.
  const InjectionResult written = co_await deps_.inject(text, std::move(boundary), noMacros);
  if (written->success) co_return written->injectedText;
  const Text reason = replayFailureReason(written);
  if (reason == kWriteUnverified) {
    // The words may stand in the field: like every other unconfirmed write
    // of the replay, this one ends the reconcile instead of being reported
    // lost.
    const Outcome<Unit> unverified = textWriteUnverifiedFailure();
    turns.closeTurn(turnOrder);
    deps_.operations.throwIfWriteUnverified(unverified);
  }
  logLostDareduziv(text, "macro_remainder", reason, turnOrder);
  co_return Text();
}

QCoro::Task<std::int64_t> TurnCommandReplay::restoreProvisionalSlice(TurnBookkeeping& turns, Text liveText,
                                                                     std::int64_t delta, std::int64_t start,
                                                                     std::int64_t turnOrder) {
  const std::optional<FocusedTextInfo> read =
      co_await deps_.operations.readFocusedText(caretWindowRequest(kReadWindow, kReadWindow, false));
  // A failed read counts as a caret in the wrong place. A selection also forces the move, since
  // typing over it would replace the selected text.
  if (!read || (*read)->hasSelection() || (*read)->caret != start) {
    const Outcome<Unit> placed = co_await deps_.automation.setSelection(start, start)();
    if (!placed.ok()) {
      // Typing at an unknown caret could put the words anywhere, so they are logged as lost and
      // `delta` is returned with only the removal in it.
      logLostDareduziv(liveText, "restore_caret", placed.failure().message(), turnOrder);
      co_return delta;
    }
  }

  const Outcome<Unit> typed = co_await deps_.automation.insertText(liveText)();
  // The turn has to be closed before the next line, which throws for this failure; other failures
  // pass through it and are logged as lost below.
  if (!typed.ok() && isWriteUnverified(typed.failure())) turns.closeTurn(turnOrder);
  deps_.operations.throwIfWriteUnverified(typed);
  if (!typed.ok()) {
    logLostDareduziv(liveText, "restore_insert", typed.failure().message(), turnOrder);
    co_return delta;
  }

  trackRestore(liveText, start);
  // The removal moved every later window, span and turn range back; the
  // text typed back moves them on again.
  deps_.operations.ledger().recordEditWindow({.start = start,
                                              .afterText = liveText,
                                              .source = RecentEditSource::dareduzivCommit,
                                              .focusKey = read ? (*read)->focusKey : Text(),
                                              .rootWindowHandle = read ? (*read)->rootWindowHandle : std::nullopt,
                                              .boundaryKind = Text(kTurnReconcileBoundary)});
  info(turnLabel(turnOrder) + "provisional slice restored (" + length(liveText) + " chars) \u2014 turn not sealed");
  // Typing back the 15 characters of a removal with delta -15 gives 0, so the document length is
  // as before the replay.
  co_return delta + static_cast<std::int64_t>(liveText.size());
}

void TurnCommandReplay::logLostDareduziv(const Text& text, std::string_view phase, const Text& reason,
                                         std::int64_t turnOrder) {
  // Counted in char32_t units of the text, not in the bytes of its UTF-8 form.
  const auto lost = static_cast<std::int64_t>(text.size());
  LogDetails details;
  details.code = "turn_reconcile_replay_lost_text";
  details.context = LogData{{"phase", std::string(phase)}};
  details.data = LogValues{{"turn_order", turnOrder}, {"lost_chars", lost}, {"reason", toUtf8(reason)}};
  deps_.logging.error(turnLabel(turnOrder) + number(lost) + " chars of dictated text lost (" + std::string(phase) +
                          ": " + toUtf8(reason) + ")",
                      kInjectionLogTag, std::move(details));
}

// The removed length is measured without invisible characters, while `end` stays a document
// offset: a slice of 12 characters, 2 of them invisible, takes 10 from the tracked text.
void TurnCommandReplay::trackRemoval(const Text& liveText, std::int64_t end) {
  deps_.transcript.trackRewriteEndingAt(end, static_cast<std::int64_t>(stripInvisibleCharacters(liveText).size()),
                                        TextView(), kTurnReconcileAwayFromCaret);
}

// The reverse of trackRemoval: nothing is cut before `start` and the slice is added there, so it
// belongs after a confirmed insert only.
void TurnCommandReplay::trackRestore(const Text& liveText, std::int64_t start) {
  deps_.transcript.trackRewriteEndingAt(start, 0, liveText, kTurnReconcileAwayFromCaret);
}

void TurnCommandReplay::info(const std::string& line) const { deps_.logging.info(line, kInjectionLogTag); }
void TurnCommandReplay::warning(const std::string& line) const {
  deps_.logging.warning(line, kInjectionLogTag, LogDetails{});
}

}  // namespace app
