// What follows a commit's typing: a failure is counted and shown; a
// success is told to the post-edit service and passive learning, its
// latencies recorded, the engine answered with the on-surface timing, and
// the typed text added to the session's transcript.
#include <algorithm>
#include <array>
#include <exception>
#include <string_view>
#include <utility>

#include "app/dictation/dareduziv_session_controller.h"
#include "base/unicode.h"

namespace app {
namespace {

std::int64_t epochMs(std::chrono::system_clock::time_point at) {
  return std::chrono::duration_cast<std::chrono::microseconds>(at.time_since_epoch()).count() / 1000;
}

// The commit's prefix action joined it to the text before the caret: the
// field has no space between them.
bool joinsPreviousText(const InjectCommitEvent& event) {
  return event->prefixAction != EnginePrefixAction::keepSpace;
}

}  // namespace

std::string DareduzivSessionController::injectionFailureCode(const std::optional<Text>& failureReason) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 11> kCodes{{
      {"insert_failed", "injection_insert_failed"},
      {"plan_error", "injection_plan_error"},
      {"anchor_too_short", "injection_tail_anchor_too_short"},
      {"anchor_not_found", "injection_tail_anchor_not_found"},
      {"anchor_not_found_backoff", "injection_tail_anchor_not_found"},
      {"selection_verify_failed", "injection_tail_selection_verify_failed"},
      {"collapse_failed", "injection_tail_collapse_failed"},
      {"collapse_verify_failed", "injection_tail_collapse_verify_failed"},
      {"offset_restore_failed", "injection_tail_offset_restore_failed"},
      {"offset_restore_verify_failed", "injection_tail_offset_restore_verify_failed"},
      {"planned_offset_rejected", "injection_tail_planned_offset_rejected"},
  }};
  const std::string reason = failureReason ? toUtf8(*failureReason) : std::string();
  const std::string head = reason.substr(0, reason.find(':'));
  for (const auto& [known, code] : kCodes) {
    if (head == known) return std::string(code);
  }
  return "text_injection_failed";
}

base::Json DareduzivSessionController::injectAckTiming(std::optional<std::int64_t> arrivalMs, std::int64_t injectedMs,
                                                       const std::optional<Map<Text, std::int64_t>>& stages) {
  base::Json timing = base::Json::object();
  if (arrivalMs) timing["arrival_ts_ms"] = *arrivalMs;
  timing["injected_ts_ms"] = injectedMs;
  for (const auto& [stage, key] : {std::pair{U"planning", "planning_ms"}, std::pair{U"native_insert", "native_insert_ms"},
                                   std::pair{U"tail_restore", "tail_restore_ms"}}) {
    if (!stages) break;
    if (const std::int64_t* ms = stages->find(Text(stage))) timing[key] = *ms;
  }
  return timing;
}

void DareduzivSessionController::recordInjectionFailure(const InjectCommitEvent& event, const std::string& textPath,
                                                        const InjectionResult& result) {
  const std::string reason = result->error ? toUtf8(*result->error) : std::string("Unknown error");
  const std::string code = injectionFailureCode(result->failureReason);
  log().warning("Injection failed for " + toUtf8(event->commitId) + ": " + reason, code, {{"datasource", textPath}},
                {{"commit_id", toUtf8(event->commitId)},
                 {"boundary", toUtf8(event->boundaryKind)},
                 {"reason", reason},
                 {"failure_reason", toUtf8(result->failureReason.value_or(Text()))}});
  health_.recordFailure(code);
  change([](DareduzivState& next) { next.errorMessage = "Click a text field to insert dictation."; });
}

QCoro::Task<> DareduzivSessionController::finishInjection(InjectCommitEvent event,
                                                          std::optional<Wall::time_point> arrival,
                                                          InjectionResult result, std::string textPath,
                                                          Text remainder) {
  auto alive = alive_;
  if (!result->success) {
    recordInjectionFailure(event, textPath, result);
    if (handleFlowCommandsAfterFailure(result)) co_return;
    if (!remainder.empty()) co_await injectAfterStartFlow(std::move(remainder), event);
    co_return;
  }
  if (firstInjectionClockStart_) {
    health_.recordFirstInjection(
        std::chrono::duration_cast<std::chrono::microseconds>(clock().monotonicNow() - *firstInjectionClockStart_));
    firstInjectionClockStart_.reset();
  }
  if (!result->warnings.empty()) services().overlay.setWarningMessage(toUtf8(result->warnings[0]));
  const bool flowWasInactive = !flowSession_;
  const FlowTriggerOutcome flow = handleFlowTriggers(event->text, result, false);
  if (!*alive || flow.commandHandled) co_return;
  const bool assistant = co_await handleStartAssistant(false, result, event->text);
  if (!*alive) co_return;
  if (!assistant && flow.fallbackStartFlow) {
    log().info("Flow mode detected in commit text via fallback");
    activateFlow();
  }
  const bool flowBegan = flowWasInactive && flowSession_;
  if (flowBegan && !result->injectedText.empty()) {
    log().info("Flow: discarding " + std::to_string(base::unicode::strip(result->injectedText).size()) +
               " chars injected before \"flow mode\" \u2014 undoing injection, keeping overlay empty");
    co_await deps_.textAutomation->simulateKeyPress(virtual_key::kZ, true, false, false);
    if (!*alive) co_return;
  }
  log().info(std::string("Commit result: macroInserted=") + (result->macroInserted ? "true" : "false"));
  deps_.commitServices->onCommitInjected(event, result);
  try {
    deps_.commitServices->onInjection(event, result);
  } catch (const std::exception& error) {
    log().warning(std::string("Passive learning onInjection failed: ") + error.what());
  }
  const std::optional<base::Json> timing = recordCommitLatency(event, arrival, result, textPath);
  deps_.client.sendInjectAck(toUtf8(event->commitId), timing);
  if (assistant) co_return;
  recordInjectedCommit(flowBegan, result, event->turnOrder, joinsPreviousText(event));
  if (!remainder.empty()) co_await injectAfterStartFlow(std::move(remainder), event);
}

void DareduzivSessionController::endLateFieldCall(std::int64_t generation) {
  const auto found = lateFieldCalls_.find(generation);
  if (found != lateFieldCalls_.end() && --found->second <= 0) lateFieldCalls_.erase(found);
}

// A typing given up at its bound that lands after all: the field holds its
// text, so the transcript and the engine hear of it as well.
void DareduzivSessionController::recordLateTyping(const InjectCommitEvent& event, const LateTyping& late,
                                                  std::int64_t generation, std::optional<InjectionResult> landed) {
  endLateFieldCall(generation);
  // Counted as failed at its bound already; a failure now adds nothing.
  if (landed && (*landed)->success) {
    const std::string commitId = toUtf8(event->commitId);
    if (late.acknowledge) {
      const std::optional<std::int64_t> arrivalMs =
          late.arrival ? std::optional(epochMs(*late.arrival)) : std::nullopt;
      deps_.client.sendInjectAck(commitId,
                                 injectAckTiming(arrivalMs, epochMs(clock().wallNow()), (*landed)->stageDurations));
    }
    if (core_.startGeneration() == generation) {
      log().info("Typing of " + commitId + " landed after its bound — added to the transcript");
      recordInjectedCommit(false, *landed, event->turnOrder, joinsPreviousText(event));
    } else {
      log().info("Typing of " + commitId + " landed after a newer session began — left out of its transcript");
    }
  }
  noteCommitProgress();
}

std::optional<base::Json> DareduzivSessionController::recordCommitLatency(const InjectCommitEvent& event,
                                                                          std::optional<Wall::time_point> arrival,
                                                                          const InjectionResult& result,
                                                                          const std::string& textPath) {
  try {
    const Wall::time_point now = clock().wallNow();
    const std::int64_t nowMs = epochMs(now);
    const std::optional<std::int64_t> arrivalMs = arrival ? std::optional(epochMs(*arrival)) : std::nullopt;
    base::Json timing = injectAckTiming(arrivalMs, nowMs, result->stageDurations);
    const std::int64_t latency =
        arrival ? std::chrono::duration_cast<std::chrono::milliseconds>(now - *arrival).count() : -1;
    if (arrival) perf_.recordLatency("text_injection", latency);
    const bool commandSucceeded =
        std::any_of(result->commandsExecuted.begin(), result->commandsExecuted.end(),
                    [](const ExecutedVoiceCommand& command) { return command->succeeded; });
    const CommitCategory category = commandSucceeded ? CommitCategory::voiceCommand : CommitCategory::generalText;
    const std::string boundary = toUtf8(event->boundaryKind);
    health_.recordCommit(boundary, category, result->warnings.empty(),
                         static_cast<std::int64_t>(result->injectedText.size()), latency, event->wordCount);

    const Steady::time_point steadyNow = clock().monotonicNow();
    std::optional<std::int64_t> speechToSurface;
    if (event->lastTokenTsMs >= 1) speechToSurface = nowMs - event->lastTokenTsMs;
    std::optional<std::int64_t> delivery;
    if (event->tEmitMs >= 1 && arrivalMs) delivery = *arrivalMs - event->tEmitMs;
    std::optional<std::int64_t> bufferHold;
    if (event->bufferAgeMsAtDispatch >= 1) bufferHold = event->bufferAgeMsAtDispatch;
    std::optional<std::int64_t> gap;
    if (!boundary.empty() && boundary != "hard_pause" && boundary != "manual" && lastInjectionTime_) {
      gap = std::chrono::duration_cast<std::chrono::milliseconds>(steadyNow - *lastInjectionTime_).count();
    }
    lastInjectionTime_ = steadyNow;
    health_.recordHoldTimes(boundary, delivery, bufferHold, speechToSurface, gap);
    if (result->stageDurations) {
      for (const auto& [stage, ms] : *result->stageDurations) health_.recordStageLatency(textPath, ms, toUtf8(stage));
    }
    std::vector<std::pair<std::string, bool>> commands;
    for (const ExecutedVoiceCommand& command : result->commandsExecuted) {
      commands.emplace_back(std::string(memberName(command->action)), command->succeeded);
    }
    if (result->macroInserted) commands.emplace_back("insertMacro", true);
    health_.recordVoiceCommands(commands);
    if (stopRequestedAt_) {
      health_.recordStopToFinal(std::chrono::duration_cast<std::chrono::microseconds>(steadyNow - *stopRequestedAt_));
    }
    return timing;
  } catch (const std::exception& error) {
    deps_.debug(std::string("Latency recording failed (non-fatal): ") + error.what());
    return std::nullopt;
  }
}

namespace {

// The published copy grown in place when only the state and the controller
// hold it (the cost of a commit stays flat however long the session), else
// a fresh copy.
template <class T, class Edit, class Build>
SharedValue<T> grownOrBuilt(const SharedValue<T>& current, SharedValue<T>& published, const Edit& edit,
                            const Build& build) {
  if (!current.sharesWith(published) || !published.editIfOnlyHeldBy(2, edit)) published = SharedValue<T>(build());
  return published;
}

}  // namespace

TranscriptSegments& DareduzivSessionController::segmentsInStep() {
  const DareduzivState& state = core_.currentState();
  if (!state.transcriptSegments.sharesWith(publishedSegments_) || !state.transcript.sharesWith(publishedTranscript_)) {
    segments_ = TranscriptSegments::fromLists(state.transcriptSegments, state.segmentTurnOrders, state.segmentFlags);
    publishedSegments_ = state.transcriptSegments;
    publishedTurnOrders_ = state.segmentTurnOrders;
    publishedFlags_ = state.segmentFlags;
    publishedTranscript_ = state.transcript;
    segments_.markStable();
  }
  return segments_;
}

void DareduzivSessionController::publishSegments(const std::function<void(DareduzivState&)>& alsoChange) {
  const DareduzivState& state = core_.currentState();
  const TranscriptSegments& kept = segments_;
  const std::size_t stable = kept.stableCount();
  const auto& segments = kept.segments();
  const auto tail = [&](auto& list, auto field) {
    list.resize(stable);
    for (std::size_t i = stable; i < segments.size(); ++i) list.push_back(field(segments[i]));
  };
  SharedValue<std::vector<std::string>> texts = grownOrBuilt(
      state.transcriptSegments, publishedSegments_,
      [&](std::vector<std::string>& list) { tail(list, [](const TranscriptSegment& s) { return s.text; }); },
      [&] { return kept.texts(); });
  SharedValue<std::vector<std::optional<std::int64_t>>> turns = grownOrBuilt(
      state.segmentTurnOrders, publishedTurnOrders_,
      [&](std::vector<std::optional<std::int64_t>>& list) {
        tail(list, [](const TranscriptSegment& s) { return s.turnOrder; });
      },
      [&] { return kept.turnOrders(); });
  SharedValue<std::vector<bool>> flags = grownOrBuilt(
      state.segmentFlags, publishedFlags_,
      [&](std::vector<bool>& list) { tail(list, [](const TranscriptSegment& s) { return s.flag; }); },
      [&] { return kept.flags(); });
  SharedValue<std::string> transcript = grownOrBuilt(
      state.transcript, publishedTranscript_,
      [&](std::string& text) {
        const std::size_t end = kept.joinedEnd(stable);
        text.resize(end);
        text.append(kept.joined(), end);
      },
      [&] { return kept.joined(); });
  segments_.markStable();
  core_.updateState([&](const DareduzivState& current) {
    DareduzivState next = current.copyWith();
    next.transcriptSegments = texts;
    next.segmentTurnOrders = turns;
    next.segmentFlags = flags;
    next.transcript = transcript;
    alsoChange(next);
    return next;
  });
}

namespace {

// The selection a commit's own text was typed over, when the commit was
// that text alone, written in one piece (a placeholder filled by
// dictation): what the field lost for it.
std::optional<std::string> selectionTypedOver(const InjectionResult& result, const std::string& injected) {
  if (result->macroInserted || !result->replacements.empty() || result->trackedWindows.empty()) return std::nullopt;
  for (const ExecutedVoiceCommand& command : result->commandsExecuted) {
    if (command->action != VoiceCommandAction::insertPunctuation) return std::nullopt;
  }
  const RecentEditWindow& window = result->trackedWindows[0];
  if (window->beforeText.empty() || toUtf8(window->afterText) != injected) return std::nullopt;
  return toUtf8(window->beforeText);
}

}  // namespace

void DareduzivSessionController::recordInjectedCommit(bool discard, const InjectionResult& result,
                                                      std::optional<std::int64_t> turnOrder, bool joinsPrevious) {
  TranscriptEditLog& editLog = deps_.orchestrator->transcriptEditLog();
  const std::vector<std::string> before = editLog.takeDeletions();
  const std::string blocks = insertedBlocksText(editLog.takeInsertedBlocks());
  const std::vector<std::string> after = editLog.takeLateDeletions();
  // A line break that an action typed ("next line" at the end of the text)
  // is in the field but not in the written text: without it the history
  // would join the two lines with a space.
  const std::string injected = withTypedBreaks(result->injectedText, editLog.takeTypedBreaks());
  const std::vector<FieldEdit> edits = editLog.takeFieldEdits();
  const bool scratchThat =
      std::any_of(result->commandsExecuted.begin(), result->commandsExecuted.end(),
                  [](const ExecutedVoiceCommand& c) {
                    return c->succeeded && c->action == VoiceCommandAction::deleteLastUtterance;
                  });
  const bool add = !discard && !(injected.empty() && blocks.empty());

  TranscriptSegments& segments = segmentsInStep();
  // "scratch that" took the newest turn out of the field, every commit of
  // it: a turn typed in two commits ("The patient is stable" and its ".")
  // would otherwise leave its first part in the history.
  std::size_t removedTyped = 0;
  if (scratchThat) {
    for (const TranscriptSegment& removed : segments.removeLastTurn()) removedTyped += removed.flag ? 1 : 0;
  }
  for (const std::string& deleted : before) segments.trimTrailing(deleted);
  // A commit that only inserted blocks (a macro said alone) ends where its
  // last block does: the line break that would lead the commit's own text
  // is not in the field.
  const std::string text = injected.empty() ? blocks : joinLeadBodyTail(blocks, injected);
  if (add && !text.empty()) {
    const std::optional<std::string> typedOver = blocks.empty() ? selectionTypedOver(result, injected) : std::nullopt;
    if (!typedOver || !segments.applyFieldEdit(FieldEdit{.removed = *typedOver, .inserted = text})) {
      segments.append(TranscriptSegment{
          .text = text, .turnOrder = turnOrder, .flag = !injected.empty(), .joinsPrevious = joinsPrevious});
    }
  }
  for (const std::string& deleted : after) {
    if (!deleted.empty()) segments.trimTrailing(deleted);
  }
  for (const FieldEdit& edit : edits) segments.applyFieldEdit(edit);
  const auto changeChunks = [&](std::vector<std::string>& chunks) {
    for (std::size_t i = 0; i < removedTyped && !chunks.empty(); ++i) chunks.pop_back();
    if (add && !injected.empty()) chunks.push_back(injected);
  };
  SharedValue<std::vector<std::string>> chunks =
      grownOrBuilt(core_.currentState().injectedChunks, publishedChunks_, changeChunks, [&] {
        std::vector<std::string> copy = core_.currentState().injectedChunks.get();
        changeChunks(copy);
        return copy;
      });
  publishSegments([&chunks](DareduzivState& next) {
    ++next.commitCount;
    next.injectedChunks = chunks;
  });
}

void DareduzivSessionController::trimPrefixDeletion(const Text& deleted) {
  if (deleted.empty()) return;
  TranscriptSegments& segments = segmentsInStep();
  const std::string before = segments.joined();
  segments.trimTrailing(toUtf8(deleted));
  if (segments.joined() == before) return;
  // Not a new dictation: what was shown once stays up.
  const DareduzivState& shown = core_.currentState();
  publishSegments([error = shown.errorMessage, upload = shown.recordingUploadStatus](DareduzivState& next) {
    next.errorMessage = error;
    next.recordingUploadStatus = upload;
  });
}

}  // namespace app
