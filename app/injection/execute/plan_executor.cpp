#include "app/injection/execute/plan_executor.h"

#include <algorithm>
#include <type_traits>
#include <utility>
#include <variant>

#include "app/core/logging/logging_service.h"
#include "app/core/time/bounded_wait.h"
#include "app/dictation/transcript_edit_log.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/execute/field_edit_reads.h"
#include "app/injection/execute/injection_operations.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/transcript/ecma_text.h"
#include "app/injection/transcript/text_context.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/injection/voice/voice_command_port.h"
#include "app/injection/voice/voice_phrases.h"
#include "app/store/enums/enum_table.h"
#include "base/unicode.h"

namespace app {

namespace {

std::string chars(TextView text) { return std::to_string(text.size()) + " chars"; }
std::string flag(bool on) { return on ? "true" : "false"; }

// A command's mark for a log line: punctuation as it is, any other
// replacement by its length.
std::string markLabel(const Text& replacement) {
  if (isPunctuationOnly(replacement)) return toUtf8(replacement);
  return chars(replacement);
}

bool isBreakCommand(const Text& trigger) {
  const std::string lower = toUtf8(base::unicode::to_lower(trigger));
  return lower.find("paragraph") != std::string::npos || lower.find("line") != std::string::npos ||
         lower.find("section") != std::string::npos;
}

bool hasVisibleText(TextView text) { return !trimSpace(text).empty(); }

VoiceCommandAction punctuationKind(const Text& trigger) {
  return parseNavigationUnit(trigger) ? VoiceCommandAction::insertNewline : VoiceCommandAction::insertPunctuation;
}

std::string actionName(VoiceCommandAction action) { return std::string(memberName(action)); }

bool takesBeforeSnapshot(VoiceCommandAction action) {
  return action == VoiceCommandAction::deleteLastUtterance || action == VoiceCommandAction::deleteLastDictatedWord ||
         action == VoiceCommandAction::selectPreviousWord || action == VoiceCommandAction::selectNextWord;
}

// The actions whose change to the field's text no other record of the
// commit carries: the transcript learns it from the field read around
// them. ("scratch that" and "delete last word" have their own, as do the
// breaks and marks typed.)
bool changesTextUntracked(VoiceCommandAction action) {
  switch (action) {
    case VoiceCommandAction::deleteSelection:
    case VoiceCommandAction::deleteLastSentence:
    case VoiceCommandAction::deleteLastWord:
    case VoiceCommandAction::deleteNextWord:
    case VoiceCommandAction::deleteCurrentLine:
    case VoiceCommandAction::deleteCurrentParagraph:
    case VoiceCommandAction::deleteLastOccurrence:
    case VoiceCommandAction::undo:
    case VoiceCommandAction::pasteClipboard:
      return true;
    default:
      return false;
  }
}

// The reads around such an action: wide enough that a note's whole text
// usually comes back, so that the change lines up from the field's end.
FocusedTextReadRequest fieldEditWindow() { return caretWindowRequest(4096, 4096); }

bool deletesLastDictation(VoiceCommandAction action) {
  return action == VoiceCommandAction::deleteLastUtterance || action == VoiceCommandAction::deleteLastDictatedWord;
}

VoiceCommandArgs withCaret(const std::optional<VoiceCommandArgs>& parameters, std::int64_t caret) {
  VoiceCommandArgsFields fields = parameters ? parameters->fields() : VoiceCommandArgsFields{};
  fields.preInsertionCaretPosition = caret;
  return VoiceCommandArgs(std::move(fields));
}

}  // namespace

struct PlanExecutor::Execution {
  Text pending;
  Text written;
  std::vector<CommandTextSpan> commandSpans;
  std::vector<ProtectedSpan> protectedSpans;
  std::vector<TextReplacement> replacements;
  std::vector<ExecutedVoiceCommand> commands;
  std::vector<Text> warnings;
  bool trimNext = false;
  bool wroteAnything = false;
  std::optional<FocusedTextInfo> current;
  std::optional<FocusedTextInfo> cached;
  std::optional<Text> pendingDestinationFailure;
  // The plan's commit.
  Text commitId;

  // The current read, else the cached one.
  const std::optional<FocusedTextInfo>& liveRead() const { return current ? current : cached; }
};

PlanExecutor::PlanExecutor(Dependencies deps)
    : deps_(std::move(deps)), seams_({.operations = deps_.operations, .trackedMacro = deps_.trackedMacro}) {}

QCoro::Task<InjectionResult> PlanExecutor::executePlan(InjectionPlan plan, Text commitId,
                                                       std::optional<FocusedTextInfo> focus,
                                                       bool preplanLastWasNewline) {
  if (plan->segments.empty()) co_return succeededInjection({}, plan->warnings);
  if (plan->error) co_return failedInjection(toText(memberName(*plan->error)));
  debug("Executing plan with " + std::to_string(plan->segments.size()) + " segments");

  Execution run;
  run.replacements.assign(plan->replacements.begin(), plan->replacements.end());
  run.warnings.assign(plan->warnings.begin(), plan->warnings.end());
  run.trimNext = preplanLastWasNewline;
  run.current = focus;
  run.cached = std::move(focus);
  run.commitId = commitId;

  const std::size_t count = plan->segments.size();
  bool discardPending = false;
  for (std::size_t i = 0; i < count; ++i) {
    const InjectionSegment& segment = plan->segments[i];
    Step step;
    if (const auto* text = std::get_if<TextSegment>(&segment)) {
      debug("Segment[" + std::to_string(i) + "] TextSegment: " + chars((*text)->text) + " (method=insertText)");
      TextView piece = (*text)->text;
      if (run.trimNext) piece = trimLeadingSpace(piece);
      run.pending += piece;
      run.trimNext = false;
      continue;
    }
    if (const auto* deferred = std::get_if<DeferredTextSegment>(&segment)) {
      step = co_await runDeferredText(run, *deferred);
    } else if (const auto* mark = std::get_if<PunctuationSegment>(&segment)) {
      step = co_await runPunctuation(run, *mark, i);
    } else {
      step = co_await runAction(run, std::get<ActionSegment>(segment), i, count);
    }
    if (step.result) co_return std::move(*step.result);
    if (step.endWalk) {
      discardPending = true;
      break;
    }
  }
  if (discardPending) {
    run.pending.clear();
  } else if (std::optional<InjectionResult> failed = co_await finalFlush(run, plan)) {
    co_return std::move(*failed);
  }
  co_return co_await finish(run, std::move(commitId));
}

QCoro::Task<PlanExecutor::Step> PlanExecutor::runDeferredText(Execution& run, const DeferredTextSegment& segment) {
  if (run.pendingDestinationFailure) {
    const Text failure = *run.pendingDestinationFailure;
    InjectionResult failed = co_await failedWithWritten(run, failure, failure);
    co_return Step{.result = std::move(failed), .endWalk = false};
  }
  TranscriptProcessor& transcript = deps_.operations.transcript();
  TextContext context = hasUsableTextContext(run.current)
                            ? textContextFromFocusedText(*run.current)
                            : transcript.trackedTextContext(run.current && (*run.current)->hasSelection());
  const ProcessedTranscript processed =
      co_await transcript.processChunk(segment->text, std::move(context), deps_.syncSliceMode());
  TextView piece = processed->processed;
  if (run.trimNext) piece = trimLeadingSpace(piece);
  run.pending += piece;
  run.trimNext = false;
  co_return Step{};
}

QCoro::Task<PlanExecutor::Step> PlanExecutor::runPunctuation(Execution& run, const PunctuationSegment& segment,
                                                             std::size_t index) {
  const Text& trigger = segment->trigger;
  const Text& replacement = segment->replacement;
  debug("Segment[" + std::to_string(index) + "] PunctuationSegment: trigger=\"" + toUtf8(trigger) +
        "\", replacement=\"" + markLabel(replacement) + "\" (method=executePunctuationCommand)");
  const bool breakCommand = isBreakCommand(trigger);
  TranscriptProcessor& transcript = deps_.operations.transcript();
  if (!run.pending.empty()) {
    Flush flushed = co_await flushPending(run);
    if (flushed.failed) co_return Step{.result = std::move(flushed.failed), .endWalk = false};
    if (flushed.written && breakCommand) co_await sleepFor(deps_.scheduler, kBreakSettle);
    if (flushed.preparedEmpty && !breakCommand) co_return Step{};
  }

  if (segment->lookbackDeleteCount > 0) {
    debug("Deleting " + std::to_string(segment->lookbackDeleteCount) +
          " chars for cross-chunk command: " + toUtf8(trigger));
    const Outcome<DeletedSpan> deleted =
        co_await deps_.voice.deleteLookbackText(segment->lookbackDeleteCount, segment->lookbackText);
    deps_.operations.throwIfWriteUnverified(deleted);
    if (!deleted.ok()) {
      warning("Failed to delete lookback text for: " + toUtf8(trigger) + " (" +
              toUtf8(deleted.failure().message()) + ")");
    } else {
      transcript.trackExternalDeletion(segment->lookbackDeleteCount);
      if (segment->lookbackText && !segment->lookbackText->empty()) {
        deps_.editLog.recordDeletionBefore(toUtf8(*segment->lookbackText));
      }
    }
    run.cached.reset();
  }

  if (replacement == U"(" || replacement == U"[" || replacement == U"{") {
    const std::optional<FocusedTextInfo> read = co_await cachedRead(run);
    if (co_await seams_.insertSpaceBeforeOpeningBracket(replacement, read)) run.cached.reset();
  }
  if (co_await seams_.deleteSeparatorBeforeClosingBracket(replacement, run.cached) > 0) run.cached.reset();
  const PunctuationDecision decision = co_await seams_.decidePunctuation(replacement, run.cached);
  debug("Punctuation decision: \"" + toUtf8(trigger) + "\" -> \"" + markLabel(replacement) + "\" (lastChar=\"" +
        (decision.lastChar ? seamCharLabel(*decision.lastChar) : std::string()) +
        "\", action=" + std::string(punctuationActionName(decision.action)) + ")");

  const auto recordMark = [&run, &segment] {
    const std::int64_t start = static_cast<std::int64_t>(run.written.size());
    run.written += segment->replacement;
    run.commandSpans.push_back(CommandTextSpan(
        {.start = start, .end = static_cast<std::int64_t>(run.written.size()), .trigger = segment->trigger}));
  };
  switch (decision.action) {
    case PunctuationAction::skip:
      transcript.trackExternalInjection(replacement);
      co_return Step{};
    case PunctuationAction::replace:
      run.commands.push_back(
          ExecutedVoiceCommand({.trigger = trigger, .action = punctuationKind(trigger), .succeeded = true}));
      recordMark();
      run.trimNext = breakCommand;
      // The mark before the caret changed: the field is no longer as any
      // earlier report left it.
      run.wroteAnything = true;
      run.cached.reset();
      co_return Step{};
    case PunctuationAction::insert:
      break;
  }
  const Text& tracked = transcript.trackedTextBefore();
  const std::optional<char32_t> last = tracked.empty() ? std::nullopt : std::optional<char32_t>(tracked.back());
  const Outcome<bool> typed = co_await deps_.voice.executePunctuationTrigger(trigger, last, replacement, run.cached);
  deps_.operations.throwIfWriteUnverified(typed);
  run.cached.reset();
  const bool succeeded = typed.ok() && typed.value();
  run.commands.push_back(
      ExecutedVoiceCommand({.trigger = trigger, .action = punctuationKind(trigger), .succeeded = succeeded}));
  if (succeeded) {
    transcript.trackExternalInjection(replacement);
    recordMark();
    run.trimNext = breakCommand;
    run.wroteAnything = true;
    run.current.reset();
  } else {
    warning("Punctuation command failed: " + toUtf8(trigger) + " (" +
            (hasVisibleText(replacement) ? "punctuation_failed" : "punctuation_missing_mark") + ")");
  }
  co_return Step{};
}

QCoro::Task<PlanExecutor::Step> PlanExecutor::runAction(Execution& run, const ActionSegment& segment,
                                                        std::size_t index, std::size_t count) {
  const VoiceCommandAction action = segment->action;
  debug("Segment[" + std::to_string(index) + "] ActionSegment: action=" + actionName(action) +
        " (method=executeAction)");
  const FocusedTextReadRequest snapshotWindow = caretWindowRequest(1024, 1024, false);
  std::optional<FocusedTextInfo> before;
  if (takesBeforeSnapshot(action) && !run.pending.empty()) {
    before = co_await deps_.operations.readFocusedText(snapshotWindow);
  }
  if (!run.pending.empty()) {
    Flush flushed = co_await flushPending(run);
    if (flushed.failed) co_return Step{.result = std::move(flushed.failed), .endWalk = false};
  }
  if (deletesLastDictation(action) && before) {
    // The text just written becomes the last utterance the action finds.
    const std::optional<FocusedTextInfo> after = co_await deps_.operations.readFocusedText(snapshotWindow);
    deps_.operations.ledger().recordSnapshotDiff(after, *before);
  }

  TranscriptProcessor& transcript = deps_.operations.transcript();
  if (segment->lookbackDeleteCount > 0) {
    const std::int64_t deleted =
        co_await deleteActionLookback(action, segment->lookbackDeleteCount, segment->lookbackText);
    if (deleted > 0) {
      transcript.trackExternalDeletion(deleted);
      run.cached.reset();
    }
  }

  std::optional<VoiceCommandArgs> parameters = segment->parameters;
  if ((action == VoiceCommandAction::selectPreviousWord || action == VoiceCommandAction::selectNextWord) && before) {
    parameters = withCaret(parameters, (*before)->hasSelection() ? (*before)->selectionEnd : (*before)->caret);
  } else if (action == VoiceCommandAction::moveCaretNextLine) {
    parameters = withCaret(parameters, transcript.globalCaret());
  }

  std::optional<FocusedTextInfo> beforeEdit;
  if (changesTextUntracked(action)) beforeEdit = co_await deps_.operations.readFocusedText(fieldEditWindow());
  const Outcome<VoiceActionOutcome> outcome = co_await deps_.voice.executeAction(action, std::move(parameters));
  deps_.operations.throwIfWriteUnverified(outcome);
  run.cached.reset();
  const bool succeeded = outcome.ok() && outcome.value()->succeeded;
  if (succeeded && beforeEdit) {
    if (const std::optional<FocusedTextInfo> afterEdit = co_await deps_.operations.readFocusedText(fieldEditWindow())) {
      if (std::optional<FieldEdit> edit = fieldEditBetween(*beforeEdit, *afterEdit)) {
        deps_.editLog.recordFieldEdit(std::move(*edit));
      }
    }
  }
  run.commands.push_back(
      ExecutedVoiceCommand({.trigger = toText(actionName(action)), .action = action, .succeeded = succeeded}));
  if (succeeded && outcome.value()->typedBreak) {
    // The break is in the field between the written pieces; the session's
    // transcript puts it back there.
    deps_.editLog.recordTypedBreak({.at = run.written.size(), .text = toUtf8(*outcome.value()->typedBreak)});
  }
  if (succeeded && action == VoiceCommandAction::deleteLastDictatedWord) {
    if (std::optional<Text> word = deps_.voice.takeLastDeletedWord()) {
      deps_.editLog.recordDeletionAfter(toUtf8(*word));
    }
  }
  if (actionNeedsDestination(action)) {
    if (succeeded) {
      // A read after the plan's last segment holds all of the commit: it is
      // the engine's watermark, so that what the engine sent after this
      // commit stays bridged in its context.
      Text covered = index + 1 == count ? run.commitId : Text();
      std::optional<FocusedTextInfo> read =
          co_await deps_.operations.refreshDestinationContext(true, std::move(covered));
      if (read) {
        run.pendingDestinationFailure.reset();
      } else {
        run.pendingDestinationFailure = Text(U"destination_context_unavailable");
      }
      run.current = read;
      run.cached = std::move(read);
      run.wroteAnything = false;
    } else {
      run.pendingDestinationFailure = Text(U"destination_action_failed");
    }
  }
  if (!succeeded) {
    warning("Action command failed: " + actionName(action));
    std::optional<Text> actionWarning =
        outcome.ok() ? outcome.value()->warning : std::optional<Text>(outcome.failure().message());
    if (actionWarning) run.warnings.push_back(std::move(*actionWarning));
  }
  if (succeeded && action == VoiceCommandAction::contextualEditMode) {
    const std::size_t remaining = count - index - 1;
    if (remaining > 0) {
      deps_.operations.logging().info("Session mode switch (contextualEditMode): leaving " +
                                          std::to_string(remaining) + " trailing segment(s) to the mode pipeline",
                                      kInjectionLogTag);
    }
    co_return Step{.result = std::nullopt, .endWalk = true};
  }
  co_return Step{};
}

QCoro::Task<PlanExecutor::Flush> PlanExecutor::flushPending(Execution& run) {
  Text text = std::exchange(run.pending, Text());
  const SeamPreparation prepared = co_await seams_.prepareSeamText(std::move(text), run.liveRead());
  if (prepared.liveChanged) {
    run.cached.reset();
    run.wroteAnything = true;
  }
  Flush flushed;
  if (prepared.text.empty()) {
    flushed.preparedEmpty = true;
    co_return flushed;
  }
  flushed.failed = co_await writePrepared(run, prepared.text);
  flushed.written = !flushed.failed;
  co_return flushed;
}

QCoro::Task<std::optional<InjectionResult>> PlanExecutor::finalFlush(Execution& run, const InjectionPlan& plan) {
  if (run.pending.empty()) co_return std::nullopt;
  Text text = std::exchange(run.pending, Text());
  if (!run.commands.empty() && text.front() == U' ') {
    std::optional<FocusedTextInfo> read = run.current;
    if (!read) read = co_await deps_.operations.readFocusedText(caretWindowRequest(16, 16));
    if (read) {
      const std::int64_t caret = (*read)->hasSelection() ? (*read)->selectionStart : (*read)->caret;
      const std::int64_t local = caret - (*read)->sliceBase();
      if (local >= 1 && local <= static_cast<std::int64_t>((*read)->text.size())) {
        const char32_t before = (*read)->text[static_cast<std::size_t>(local - 1)];
        if (before == U' ' || before == U'\t') {
          text.erase(0, 1);
          debug(std::string("Trimmed leading space after voice command navigation (charBefore=") +
                (before == U'\t' ? "\\t" : "space") + ")");
        }
      }
    }
  }
  if (plan->isMacro && startsWithAttachingPunctuation(text)) {
    co_await seams_.removeSpaceBeforePunctuation(run.liveRead());
  }
  if (deps_.operations.transcript().allCaps()) text = base::unicode::to_upper(text);
  const SeamPreparation prepared = co_await seams_.prepareSeamText(std::move(text), run.liveRead());
  if (prepared.liveChanged) run.wroteAnything = true;
  if (prepared.text.empty()) {
    debug("Skipped final buffered text after duplicate punctuation normalization");
    co_return std::nullopt;
  }
  co_return co_await writePrepared(run, prepared.text);
}

QCoro::Task<std::optional<InjectionResult>> PlanExecutor::writePrepared(Execution& run, Text prepared) {
  const Outcome<Unit> inserted = co_await deps_.operations.automation().insertText(prepared)();
  deps_.operations.throwIfWriteUnverified(inserted);
  if (!inserted.ok()) {
    logInsertFailure(inserted.failure(), "insertText");
    // What the plan wrote before this write stands in the field: the result
    // carries it, so that the orchestrator records its window and treats
    // the turn as changed by hand, instead of losing the typed text.
    InjectionResult failed = co_await failedWithWritten(run, inserted.failure().message(), std::nullopt);
    co_return failed;
  }
  deps_.operations.transcript().trackExternalInjection(prepared);
  const std::int64_t start = static_cast<std::int64_t>(run.written.size());
  run.written += prepared;
  if (deps_.operations.transcript().allCaps()) {
    run.protectedSpans.push_back(ProtectedSpan(
        {.start = start, .end = static_cast<std::int64_t>(run.written.size()), .kind = Text(U"caps_mode")}));
  }
  run.cached.reset();
  run.wroteAnything = true;
  run.current.reset();
  co_return std::nullopt;
}

QCoro::Task<InjectionResult> PlanExecutor::finish(Execution& run, Text commitId) {
  debug("Plan executed successfully");
  std::optional<FocusedTextInfo> postInsert;
  if (run.wroteAnything) {
    const bool editedBeyondText = std::any_of(run.commands.begin(), run.commands.end(), [](const auto& command) {
      return command->action != VoiceCommandAction::insertPunctuation &&
             command->action != VoiceCommandAction::insertNewline;
    });
    if (editedBeyondText) {
      deps_.operations.forgetLastConfirmedCommitId();
      commitId.clear();
    }
    postInsert = co_await deps_.operations.reportCaretContext(std::move(commitId), run.written);
  }
  InjectionResultFields fields = succeededInjection(List<TextReplacement>(std::move(run.replacements)),
                                                    List<Text>(std::move(run.warnings)))
                                     .fields();
  fields.commandsExecuted = List<ExecutedVoiceCommand>(std::move(run.commands));
  fields.injectedText = std::move(run.written);
  fields.commandSpans = List<CommandTextSpan>(std::move(run.commandSpans));
  fields.protectedSpans = List<ProtectedSpan>(std::move(run.protectedSpans));
  if (postInsert) fields.postInsertInfo = Shared<FocusedTextInfo>::make(std::move(*postInsert));
  co_return InjectionResult(std::move(fields));
}

QCoro::Task<InjectionResult> PlanExecutor::failedWithWritten(const Execution& run, Text error,
                                                            std::optional<Text> failureReason) {
  InjectionResultFields fields = failedInjection(std::move(error), std::move(failureReason)).fields();
  fields.replacements = List<TextReplacement>(std::vector<TextReplacement>(run.replacements));
  fields.commandsExecuted = List<ExecutedVoiceCommand>(std::vector<ExecutedVoiceCommand>(run.commands));
  fields.warnings = List<Text>(std::vector<Text>(run.warnings));
  fields.injectedText = run.written;
  fields.commandSpans = List<CommandTextSpan>(std::vector<CommandTextSpan>(run.commandSpans));
  fields.protectedSpans = List<ProtectedSpan>(std::vector<ProtectedSpan>(run.protectedSpans));
  if (!run.written.empty()) {
    // The field as the partial write left it, for the window of what went in.
    std::optional<FocusedTextInfo> read = co_await deps_.operations.readFocusedText(
        caretWindowRequest(InjectionOperations::kContextCharsBefore, InjectionOperations::kContextCharsAfter));
    if (read) fields.postInsertInfo = Shared<FocusedTextInfo>::make(std::move(*read));
  }
  co_return InjectionResult(std::move(fields));
}

QCoro::Task<std::optional<FocusedTextInfo>> PlanExecutor::cachedRead(Execution& run) {
  if (!run.cached) {
    run.cached = co_await deps_.operations.readFocusedText(caretWindowRequest(kRuleWindowChars, kRuleWindowChars));
  }
  // A copy: QCoro moves an lvalue it is handed, which would empty the cache.
  co_return std::optional<FocusedTextInfo>(run.cached);
}

QCoro::Task<std::int64_t> PlanExecutor::deleteActionLookback(VoiceCommandAction action, std::int64_t count,
                                                             std::optional<Text> lookbackText) {
  if (count <= 0) co_return 0;
  debug("Deleting " + std::to_string(count) + " chars for action command: " + actionName(action));
  const Outcome<DeletedSpan> deleted = co_await deps_.voice.deleteLookbackText(count, lookbackText);
  deps_.operations.throwIfWriteUnverified(deleted);
  const bool hasText = lookbackText && !lookbackText->empty();
  if (deleted.ok()) {
    if (!hasText) co_return count;
    deps_.editLog.recordDeletionBefore(toUtf8(*lookbackText));
    co_return static_cast<std::int64_t>(lookbackText->size());
  }
  const std::string firstFailure = toUtf8(deleted.failure().message());
  if (hasText) {
    const Text trimmed(trimTrailingSpace(*lookbackText));
    if (!trimmed.empty() && trimmed != *lookbackText) {
      const Outcome<Unit> content = co_await deps_.voice.deleteContent(trimmed);
      deps_.operations.throwIfWriteUnverified(content);
      bool recovered = content.ok();
      if (recovered) {
        debug("Recovered action lookback delete using trimmed text: " + chars(trimmed));
      } else if (action == VoiceCommandAction::insertTab || action == VoiceCommandAction::insertShiftTab) {
        recovered = co_await deleteLookbackFromRecentWindow(trimmed);
        if (recovered) debug("Recovered action lookback delete from recent window: " + chars(trimmed));
      }
      if (recovered) {
        deps_.editLog.recordDeletionBefore(toUtf8(trimmed));
        co_return static_cast<std::int64_t>(trimmed.size());
      }
    }
  }
  warning("Failed to delete lookback text for action: " + actionName(action) + " (" +
          (firstFailure.empty() ? std::string("Unknown failure") : firstFailure) + ")");
  co_return 0;
}

QCoro::Task<bool> PlanExecutor::deleteLookbackFromRecentWindow(Text text) {
  const std::vector<RecentEditWindow> windows = deps_.operations.ledger().windowsSnapshot();
  if (windows.empty() || windows.back()->afterText != text) co_return false;
  const std::int64_t start = windows.back()->start;
  const std::int64_t end = start + static_cast<std::int64_t>(text.size());
  const std::optional<FocusedTextInfo> read = co_await deps_.operations.readFocusedText(targetWindowRequest(start, end));
  if (!read || !(*read)->canSetSelection || !(*read)->canReplaceSelection) co_return false;
  const std::int64_t base = (*read)->sliceBase();
  if ((*read)->windowed && (start < base || end > base + static_cast<std::int64_t>((*read)->text.size()))) {
    co_return false;
  }
  if ((*read)->textBetween(start, end) != text) co_return false;
  const Outcome<Unit> selected = co_await deps_.operations.automation().setSelection(start, end)();
  deps_.operations.throwIfWriteUnverified(selected);
  if (!selected.ok()) co_return false;
  const Outcome<Unit> cleared = co_await deps_.operations.automation().replaceSelection(Text())();
  deps_.operations.throwIfWriteUnverified(cleared);
  co_return cleared.ok();
}

bool PlanExecutor::trimFirstSegmentAfterNewline(bool preplanLastWasNewline, const std::optional<FocusedTextInfo>& read) {
  if (!preplanLastWasNewline) return false;
  if (!read) return true;
  const std::int64_t position = (*read)->hasSelection() ? (*read)->selectionStart : (*read)->caret;
  const std::int64_t local = position - (*read)->sliceBase();
  if (local <= 0) return true;
  if (local > static_cast<std::int64_t>((*read)->text.size())) return false;
  const char32_t before = (*read)->text[static_cast<std::size_t>(local - 1)];
  return before == U'\n' || before == U'\r';
}

QCoro::Task<FastPathWrite> PlanExecutor::injectTextOnlyFastPath(InjectionPlan plan, std::optional<FocusedTextInfo> read,
                                                                Text commitId, bool preplanLastWasNewline) {
  const bool trimFirst = trimFirstSegmentAfterNewline(preplanLastWasNewline, read);
  Text joined;
  bool first = true;
  for (const InjectionSegment& segment : plan->segments) {
    const auto* text = std::get_if<TextSegment>(&segment);
    if (!text) continue;
    joined += first && trimFirst ? trimLeadingSpace((*text)->text) : TextView((*text)->text);
    first = false;
  }
  // The plan's warnings (a macro that could not go in, ...) are the user's
  // only sign of what planning met: every result of the fast path carries
  // them, as the plan walk's do.
  if (joined.empty()) co_return FastPathWrite{.writtenText = {}, .deletedCount = 0, .result = succeededInjection({}, plan->warnings)};
  debug("Fast path: text-only plan with " + std::to_string(plan->segments.size()) + " segment(s)");
  debug("Text-only fast path prep: preplanLastWasNewline=" + flag(preplanLastWasNewline) +
        ", trimFirstSegment=" + flag(trimFirst) +
        ", surface=" + (read ? std::string((*read)->surfaceKind()) : std::string("unknown")) +
        ", textToInject=" + chars(joined));
  const std::size_t joinedLength = joined.size();
  SeamPreparation prepared = co_await seams_.prepareSeamText(std::move(joined), std::move(read));
  debug("Text-only fast path prepared: preplanLastWasNewline=" + flag(preplanLastWasNewline) +
        ", textToInject=" + std::to_string(joinedLength) + " chars, prepared.text=" + chars(prepared.text));
  if (prepared.text.empty()) {
    co_return FastPathWrite{.writtenText = {},
                            .deletedCount = prepared.deletedCount,
                            .result = succeededInjection(plan->replacements, plan->warnings)};
  }
  const Outcome<Unit> inserted = co_await deps_.operations.automation().insertText(prepared.text)();
  deps_.operations.throwIfWriteUnverified(inserted);
  if (!inserted.ok()) {
    logInsertFailure(inserted.failure(), "insertText_fast_path");
    co_return FastPathWrite{.writtenText = {}, .deletedCount = 0, .result = failedInjection(inserted.failure().message())};
  }
  TranscriptProcessor& transcript = deps_.operations.transcript();
  transcript.trackExternalInjection(prepared.text);
  std::optional<FocusedTextInfo> postInsert = co_await deps_.operations.reportCaretContext(commitId, prepared.text);
  debug("Fast path: injected " + chars(prepared.text));
  // The plan's warnings go with the result as on the general walk: a macro
  // that could not be inserted leaves the rest of its commit a plain text
  // plan, and without its warning the user would never learn that the
  // macro is missing from the note.
  InjectionResultFields fields = succeededInjection(plan->replacements, plan->warnings).fields();
  fields.injectedText = prepared.text;
  if (transcript.allCaps()) {
    fields.protectedSpans = List<ProtectedSpan>{ProtectedSpan(
        {.start = 0, .end = static_cast<std::int64_t>(prepared.text.size()), .kind = Text(U"caps_mode")})};
  }
  if (postInsert) fields.postInsertInfo = Shared<FocusedTextInfo>::make(std::move(*postInsert));
  co_return FastPathWrite{.writtenText = std::move(prepared.text),
                          .deletedCount = prepared.deletedCount,
                          .result = InjectionResult(std::move(fields))};
}

void PlanExecutor::logInsertFailure(const Failure& failure, std::string_view operation) const {
  const std::string message = toUtf8(failure.message());
  const std::string line = std::string(operation == "insertText" ? "Failed to inject text: "
                                                                 : "Fast path: failed to inject text: ") +
                           message;
  deps_.operations.logging().error(
      line, kInjectionLogTag,
      LogDetails{.code = "text_injection_failed",
                 .context = {{"reason", "insert_failed"}, {"op", std::string(operation)}, {"datasource", datasourceName()}},
                 .data = {{"detail", message}},
                 .error = nullptr,
                 .stackTrace = {}});
}

std::string PlanExecutor::datasourceName() const {
  try {
    return std::string(deps_.operations.automation().activeDatasource()->typeName());
  } catch (...) {
    return "none";
  }
}

void PlanExecutor::debug(const std::string& message) const {
  deps_.operations.logging().debug(message, kInjectionLogTag);
}

void PlanExecutor::warning(const std::string& message) const {
  deps_.operations.logging().warning(message, kInjectionLogTag, std::nullopt, nullptr);
}

}  // namespace app
