#include "app/injection/orchestrator/text_injection_orchestrator.h"

#include <algorithm>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/injection/automation/text_errors.h"
#include "app/injection/ledger/recent_edit_ledger.h"
#include "app/injection/orchestrator/injected_window.h"
#include "app/injection/transcript/text_context.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/placeholders/edit_coordinator.h"
#include "app/store/enums/enum_table.h"
#include "base/failure.h"
#include "base/unicode.h"

namespace app {
namespace {

constexpr std::string_view kTag = kInjectionLogTag;
constexpr std::u32string_view kUnverifiedReason = U"text_write_unverified";

std::string flag(bool value) { return value ? "true" : "false"; }
std::string number(std::int64_t value) { return std::to_string(value); }
std::string number(const std::optional<std::int64_t>& value) { return value ? number(*value) : "null"; }

bool preplanLastWasNewline(const TextContext& context) {
  return endsAtLineStart(context->textBeforeCursor) ||
         (context->textBeforeCursor.empty() && context->caretPosition == 0);
}

bool containsAlphanumeric(const Text& text) { return std::any_of(text.begin(), text.end(), base::unicode::is_alnum); }

bool wroteNothing(const InjectionResult& result) {
  return result->injectedText.empty() && !result->macroInserted && result->commandsExecuted.empty();
}

InjectionResult planError(const InjectionPlan& plan) {
  return failedInjection(toText(memberName(*plan->error)), Text(U"plan_error"));
}

InjectionResult withDurations(InjectionResult result, TextInjectionOrchestrator::StageDurations stages) {
  if (stages.empty()) return result;
  InjectionResultFields fields = result.fields();
  fields.stageDurations = Map<Text, std::int64_t>(std::move(stages));
  return InjectionResult(std::move(fields));
}

template <class T>
List<T> joined(const T& first, const List<T>& rest) {
  std::vector<T> out{first};
  out.insert(out.end(), rest.begin(), rest.end());
  return List<T>(std::move(out));
}

}  // namespace

TextInjectionOrchestrator::TextInjectionOrchestrator(Dependencies deps)
    : deps_(std::move(deps)),
      tailRestore_({.automation = deps_.automation,
                    .transcript = deps_.transcript,
                    .logging = deps_.logging,
                    .read = [this](FocusedTextReadRequest request) {
                      return deps_.operations.readFocusedText(std::move(request));
                    },
                    .macroTracked = deps_.macroTracked}),
      rangeEdits_(deps_.rangeEdits),
      replay_({.rangeEdits = rangeEdits_,
               .operations = deps_.operations,
               .automation = deps_.automation,
               .transcript = deps_.transcript,
               .editLog = deps_.editLog,
               .voiceCommands = deps_.voice,
               .logging = deps_.logging,
               .inject = [this](Text text, Text boundaryKind, List<Macro> macros) {
                 return inject(std::move(text), std::move(boundaryKind), std::move(macros));
               }}) {}

bool TextInjectionOrchestrator::isUnverified(const Failure& failure) {
  return dynamic_cast<const TextWriteUnverifiedFailure*>(&failure) != nullptr;
}

bool TextInjectionOrchestrator::hasPreciseCaret(const std::optional<FocusedTextInfo>& read) {
  return hasUsableTextContext(read) && !(*read)->focusKey.empty() && (*read)->preciseOffsets &&
         ((*read)->textPattern || (*read)->win32Edit);
}

QCoro::Task<std::optional<FocusedTextInfo>> TextInjectionOrchestrator::readRound() {
  return deps_.operations.readFocusedText(caretWindowRequest(kReadWindow, kReadWindow, false));
}

TextContext TextInjectionOrchestrator::planningContext(const std::optional<FocusedTextInfo>& read) {
  if (!hasUsableTextContext(read)) return deps_.transcript.trackedTextContext();
  deps_.transcript.rebaseSessionContext(*read);
  return textContextFromFocusedText(*read);
}

QCoro::Task<InjectionResult> TextInjectionOrchestrator::inject(Text text, Text boundaryKind, List<Macro> macros,
                                                               Text commitId,
                                                               std::vector<std::int64_t> commandPositions) {
  if (text.empty()) co_return succeededInjection();
  StageDurations stages;
  CommitSpacing spacing;
  InjectionResult result = co_await injectStages(std::move(text), std::move(boundaryKind), std::move(macros),
                                                 std::move(commitId), std::move(commandPositions), stages, spacing);
  // The first plan consumed the one-shot skip; a commit of which nothing
  // reached the field leaves it for the next one.
  if (wroteNothing(result)) deps_.planner.restoreCommitSpacing(spacing);
  co_return withDurations(std::move(result), std::move(stages));
}

QCoro::Task<InjectionResult> TextInjectionOrchestrator::injectStages(Text text, Text boundaryKind, List<Macro> macros,
                                                                     Text commitId,
                                                                     std::vector<std::int64_t> commandPositions,
                                                                     StageDurations& stages, CommitSpacing& spacing) {
  const std::optional<FocusedTextInfo> read = co_await timeStage<std::optional<FocusedTextInfo>>(
      U"focus_read", stages, [this] { return readRound(); });
  deps_.transcript.resetOnFocusChange(read ? TextView((*read)->focusKey) : TextView());
  spacing = deps_.planner.readCommitSpacing();
  const TextContext context = planningContext(read);
  const bool lineStart = preplanLastWasNewline(context);
  InjectionPlan plan = co_await timeStage<InjectionPlan>(U"planning", stages, [&] {
    return deps_.planner.createPlan(text, context, commandPositions, macros, spacing);
  });
  if (plan->error) co_return planError(plan);

  PlanningHandoff handoff =
      co_await verifyPlanningHandoff(commandPositions, macros, std::move(plan), read, lineStart, text, spacing);
  if (handoff.plan->error) co_return planError(handoff.plan);
  if (handoff.movedTwice) {
    if (handoff.focus) deps_.transcript.rebaseSessionContext(*handoff.focus);
    warning("Planning handoff moved twice; native insertion aborted");
    co_return failedInjection(U"planning_handoff_moved_twice", Text(U"planning_handoff_moved_twice"));
  }
  const bool newline = handoff.preplanLastWasNewline;
  if (handoff.plan->isMacro) {
    co_return co_await injectAfterMacro(std::move(handoff.plan), std::move(text), std::move(commitId), newline, stages);
  }
  if (isActionOnly(handoff.plan)) {
    debug("Action-only plan");
    co_return co_await timeStage<InjectionResult>(U"native_insert", stages, [&] {
      return executePlanSafely(handoff.plan, commitId, newline);
    });
  }

  const TailRestoreOutcome tail = co_await timeStage<TailRestoreOutcome>(
      U"tail_restore", stages, [&] { return tailRestore_.restoreTail(handoff); });
  if (tail.aborted) {
    const std::string reason = tail.reason.value_or("");
    warning("tail_restore_failed_abort_live_insert: plannedCaret=" + number(tail.plannedCaret) +
                ", liveCaret=" + number(tail.liveCaret) + ", reason=" + reason,
            LogDetails{.code = "injection_tail_restore_failed",
                       .context = {},
                       .data = {{"planned_caret", number(tail.plannedCaret)},
                                {"live_caret", number(tail.liveCaret)},
                                {"reason", reason}},
                       .error = {},
                       .stackTrace = {}});
    co_return failedInjection(U"tail_restore_failed_abort_live_insert", toText(reason));
  }
  const std::optional<FocusedTextInfo>& target = tail.read;
  debug("Insert handoff: plannedCaret=" + number(tail.plannedCaret) + ", liveCaret=" + number(tail.liveCaret) +
        ", effectiveCaret=" + number(tail.effectiveCaret) +
        ", localCaret=" + (target ? number((*target)->caret - (*target)->textSliceStartOffset) : "null") +
        ", textLen=" + (target ? number(static_cast<std::int64_t>((*target)->text.size())) : "null") +
        ", windowed=" + (target ? flag((*target)->windowed) : "null") +
        ", preciseOffsets=" + (target ? flag((*target)->preciseOffsets) : "null") +
        ", surface=" + (target ? std::string((*target)->surfaceKind()) : "unknown") + ", source=" + tail.source);

  if (isTextOnly(handoff.plan)) {
    const FastPathWrite write = co_await timeStage<FastPathWrite>(U"native_insert", stages, [&] {
      return deps_.execution.injectTextOnlyFastPath(handoff.plan, target, commitId, newline);
    });
    co_return recordInjectedWindow(write.result, target, boundaryKind, commitId, write.writtenText,
                                   write.deletedCount);
  }
  InjectionResult executed = co_await timeStage<InjectionResult>(
      U"native_insert", stages, [&] { return executePlanSafely(handoff.plan, commitId, newline); });
  const Text written = executed->injectedText;
  co_return recordInjectedWindow(std::move(executed), target, boundaryKind, commitId, written, 0);
}

QCoro::Task<InjectionResult> TextInjectionOrchestrator::injectAfterMacro(InjectionPlan plan, Text text, Text commitId,
                                                                         bool preplanLastWasNewline,
                                                                         StageDurations& stages) {
  const std::optional<FocusedTextInfo> refreshed = co_await deps_.operations.refreshDestinationContext(false);
  const List<InjectionSegment>& segments = plan->segments;
  debug("Macro was executed, hasSegments: " + flag(!segments.empty()) +
        ", segments: " + number(static_cast<std::int64_t>(segments.size())));
  const TextReplacement macro({.original = std::move(text), .replacement = plan->macroName.value_or(Text())});
  const bool needsDestination = std::any_of(segments.begin(), segments.end(), [](const InjectionSegment& segment) {
    const ActionSegment* action = std::get_if<ActionSegment>(&segment);
    return action == nullptr || actionNeedsDestination((*action)->action);
  });
  if (!segments.empty() && needsDestination && !refreshed) {
    std::vector<ExecutedVoiceCommand> flows;
    for (const InjectionSegment& segment : segments) {
      const ActionSegment* action = std::get_if<ActionSegment>(&segment);
      if (action != nullptr && (*action)->action == VoiceCommandAction::flowMode) {
        flows.push_back(ExecutedVoiceCommand(
            {.trigger = Text(U"flowMode"), .action = VoiceCommandAction::flowMode, .succeeded = true}));
      }
    }
    co_return InjectionResult({.success = false,
                               .error = Text(U"destination_context_unavailable"),
                               .replacements = List<TextReplacement>{macro},
                               .commandsExecuted = List<ExecutedVoiceCommand>(std::move(flows)),
                               .macroInserted = true,
                               .failureReason = Text(U"destination_context_unavailable")});
  }
  if (!segments.empty()) {
    debug("Executing plan for remaining text after macro");
    const InjectionResult executed = co_await timeStage<InjectionResult>(U"native_insert", stages, [&] {
      return executePlanSafely(plan, commitId, preplanLastWasNewline, refreshed);
    });
    debug("Plan executed, success: " + flag(executed->success));
    info("InjectionResult: macroInserted=true (executed)");
    InjectionResultFields fields = executed.fields();
    fields.macroInserted = true;
    fields.replacements = joined(macro, executed->replacements);
    co_return InjectionResult(std::move(fields));
  }
  info("InjectionResult: macroInserted=true (no-exec)");
  InjectionResultFields fields = succeededInjection(List<TextReplacement>{macro}).fields();
  fields.macroInserted = true;
  co_return InjectionResult(std::move(fields));
}

QCoro::Task<PlanningHandoff> TextInjectionOrchestrator::verifyPlanningHandoff(
    std::vector<std::int64_t> commandPositions, List<Macro> macros, InjectionPlan plan,
    std::optional<FocusedTextInfo> planningRead, bool preplanLastWasNewline, Text text, CommitSpacing spacing) {
  if (!needsHandOffCheck(plan)) {
    co_return PlanningHandoff{.plan = std::move(plan),
                              .preplanLastWasNewline = preplanLastWasNewline,
                              .focus = std::move(planningRead)};
  }
  std::optional<FocusedTextInfo> second = co_await readRound();
  if (!hasPreciseCaret(second)) {
    co_return PlanningHandoff{.plan = std::move(plan),
                              .preplanLastWasNewline = preplanLastWasNewline,
                              .focus = std::move(planningRead)};
  }
  const CaretSignature moved = CaretSignature::of(*second);
  if (hasPreciseCaret(planningRead) && CaretSignature::of(*planningRead) == moved) {
    co_return PlanningHandoff{.plan = std::move(plan),
                              .preplanLastWasNewline = preplanLastWasNewline,
                              .focus = std::move(second),
                              .reread = true};
  }
  // The caret moved while the plan was made: plan again against where it
  // stands, from the skip flag as the commit found it.
  const TextContext context = planningContext(second);
  const bool lineStart = app::preplanLastWasNewline(context);
  InjectionPlan replanned = co_await deps_.planner.createPlan(std::move(text), context, std::move(commandPositions),
                                                              std::move(macros), spacing);
  if (replanned->error) {
    co_return PlanningHandoff{
        .plan = std::move(replanned), .preplanLastWasNewline = lineStart, .focus = std::move(second), .reread = true};
  }
  std::optional<FocusedTextInfo> third = co_await readRound();
  const bool precise = hasPreciseCaret(third);
  const bool movedTwice = precise && CaretSignature::of(*third) != moved;
  co_return PlanningHandoff{.plan = std::move(replanned),
                            .preplanLastWasNewline = lineStart,
                            .focus = precise ? std::move(third) : std::move(second),
                            .reread = true,
                            .movedTwice = movedTwice};
}

InjectionResult TextInjectionOrchestrator::recordInjectedWindow(InjectionResult result,
                                                                const std::optional<FocusedTextInfo>& before,
                                                                const Text& boundaryKind, const Text& commitId,
                                                                const Text& writtenText,
                                                                std::int64_t insertionOffset) {
  // A failed write mid-plan still leaves what it wrote in the field. Left
  // out of the ledger, those words are nobody's: the turn's final text or
  // "scratch that" could not take them back, and they would stay beside
  // the corrected ones.
  if (!result->success && result->injectedText.empty()) return result;
  const RecentEditSource source = !result->commandSpans.empty() && !containsAlphanumeric(result->injectedText)
                                      ? RecentEditSource::voiceCommand
                                      : RecentEditSource::dareduzivCommit;
  const bool movedInTheField =
      result->macroInserted || std::any_of(result->commandsExecuted.begin(), result->commandsExecuted.end(),
                                           [](const ExecutedVoiceCommand& command) {
                                             return command->action != VoiceCommandAction::insertPunctuation &&
                                                    command->action != VoiceCommandAction::insertNewline;
                                           });
  std::optional<FocusedTextInfo> after;
  if (!movedInTheField && result->postInsertInfo) after = *result->postInsertInfo;
  const std::optional<RecentEditWindow> window =
      buildInjectedWindow(deps_.ledger, InjectedWindowWrite{.before = before,
                                                            .boundaryKind = boundaryKind,
                                                            .commandSpans = result->commandSpans,
                                                            .commitId = commitId,
                                                            .writtenText = writtenText,
                                                            .insertionOffset = insertionOffset,
                                                            .after = std::move(after),
                                                            .protectedSpans = result->protectedSpans,
                                                            .source = source});
  if (!window) return result;
  InjectionResultFields fields = result.fields();
  fields.trackedWindows = List<RecentEditWindow>{*window};
  return InjectionResult(std::move(fields));
}

QCoro::Task<InjectionResult> TextInjectionOrchestrator::executePlanSafely(InjectionPlan plan, Text commitId,
                                                                          bool preplanLastWasNewline,
                                                                          std::optional<FocusedTextInfo> focus) {
  FailurePtr unverified;
  try {
    co_return co_await deps_.execution.executePlan(std::move(plan), std::move(commitId), std::move(focus),
                                                   preplanLastWasNewline);
  } catch (const FailureException& abort) {
    if (!isUnverified(abort.failure())) throw;
    unverified = abort.failurePtr();
  }
  co_return failedInjection(unverified->message(), Text(kUnverifiedReason));
}

QCoro::Task<InjectionResult> TextInjectionOrchestrator::processAndInject(Text text, Text boundaryKind, Text commitId,
                                                                         List<Macro> macros,
                                                                         std::optional<SessionTurn> turn,
                                                                         List<std::int64_t> commandPositions) {
  if (text.empty()) co_return succeededInjection();
  deps_.editLog.clearLists();
  if (turn && dropLateCommitForReconciledTurn(*turn, commitId)) co_return succeededInjection();
  std::vector<std::int64_t> positions(commandPositions.begin(), commandPositions.end());
  auto editing = deps_.coordinator.run(
      commitEditLabel(commitId), [this, text = std::move(text), boundaryKind = std::move(boundaryKind), commitId,
                                  macros = std::move(macros), positions = std::move(positions)](EditScope) {
        return injectAsEdit(text, boundaryKind, commitId, macros, positions);
      });
  const Outcome<InjectionResult> outcome = co_await editing;
  InjectionResult result = outcome.ok() ? outcome.value()
                                        : failedInjection(outcome.failure().message(),
                                                          isUnverified(outcome.failure())
                                                              ? std::optional<Text>(Text(kUnverifiedReason))
                                                              : std::nullopt);
  if (turn) turnsOf(turn->session)->noteInjection(turn->order, commitId, result);
  co_return result;
}

QCoro::Task<Outcome<InjectionResult>> TextInjectionOrchestrator::injectAsEdit(Text text, Text boundaryKind,
                                                                             Text commitId, List<Macro> macros,
                                                                             std::vector<std::int64_t> commandPositions) {
  std::exception_ptr error;
  try {
    co_return co_await inject(std::move(text), std::move(boundaryKind), std::move(macros), commitId,
                              std::move(commandPositions));
  } catch (const FailureException& abort) {
    if (isUnverified(abort.failure())) co_return abort.failurePtr();
    error = std::current_exception();
  } catch (...) {
    error = std::current_exception();
  }
  co_return bodyThrew("processAndInject", "text_injection_failed", commitEditLabel(commitId), error);
}

FailurePtr TextInjectionOrchestrator::bodyThrew(std::string_view operation, std::string code, const Text& label,
                                                const std::exception_ptr& error) {
  const std::string message = base::failure_message(error);
  std::string line(operation);
  line += " body threw: ";
  line += message;
  deps_.logging.error(line, kTag,
                      LogDetails{.code = std::move(code),
                                 .context = {},
                                 .data = {{"reason", std::string("unhandled_exception")}},
                                 .error = error,
                                 .stackTrace = {}});
  return makeFailure<TextAutomationFailure>(toUtf8(label) + ": " + message);
}

bool TextInjectionOrchestrator::dropLateCommitForReconciledTurn(const SessionTurn& turn, const Text& commitId) {
  return turnsOf(turn.session)->dropLateCommitForReconciledTurn(turn.order, commitId);
}

void TextInjectionOrchestrator::sealTurn(const SessionTurn& turn) { turnsOf(turn.session)->sealTurn(turn.order); }

std::shared_ptr<TurnBookkeeping> TextInjectionOrchestrator::turnsOf(const Text& session) {
  const auto found = sessionTurns_.find(session);
  if (found != sessionTurns_.end()) return found->second;
  const std::int64_t firstKey = sessionsSeen_++ * kTurnKeysPerSession;
  auto made = std::make_shared<TurnBookkeeping>(
      deps_.ledger, deps_.logging, [this] { deps_.operations.forgetLastConfirmedCommitId(); }, firstKey);
  sessionTurns_.emplace(session, made);
  return made;
}

void TextInjectionOrchestrator::startSessionTurns(const Text& session, const std::vector<Text>& draining) {
  // Made now when new, so that its tracking is started (cleared) below.
  turnsOf(session);
  for (auto it = sessionTurns_.begin(); it != sessionTurns_.end();) {
    const bool kept = std::find(draining.begin(), draining.end(), it->first) != draining.end();
    if (it->first != session && kept) {
      ++it;
      continue;
    }
    it->second->clearTurnReplaceTracking();
    it = it->first == session ? std::next(it) : sessionTurns_.erase(it);
  }
}

void TextInjectionOrchestrator::debug(const std::string& line) const { deps_.logging.debug(line, kTag); }
void TextInjectionOrchestrator::info(const std::string& line) const { deps_.logging.info(line, kTag); }
void TextInjectionOrchestrator::warning(const std::string& line, LogDetails details) const {
  deps_.logging.warning(line, kTag, std::move(details));
}

}  // namespace app
