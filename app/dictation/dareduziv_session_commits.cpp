// The commit intake: each inject.commit of the engine is dropped,
// acknowledged at once, diverted to a mode that collects text, or typed into
// the focused field (or the scratchpad's pad), strictly one at a time in
// arrival order, behind the session's emit order. Every commit taken in is
// acknowledged once, except one whose typing into a field failed (or timed
// out) and one seen by a disposed controller.
#include <algorithm>
#include <exception>
#include <initializer_list>

#include "app/core/time/bounded_wait.h"
#include "app/dictation/bounded_field_call.h"
#include "app/dictation/commit_route.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/dictation/voice_trigger_patterns.h"
#include "app/injection/orchestrator/command_position_realignment.h"
#include "app/scratchpad/chart_commands.h"
#include "app/scratchpad/scratchpad_phrases.h"
#include "base/text_forms.h"
#include "base/unicode.h"

namespace app {
namespace {

std::string withoutLeadingBlanks(const std::string& text) {
  const std::size_t first = text.find_first_not_of(" \t");
  return first == std::string::npos ? std::string() : text.substr(first);
}

// Releases the scratchpad hold on every exit of the commit.
struct HoldRelease {
  std::function<void()> release;
  ~HoldRelease() {
    if (release) release();
  }
};

}  // namespace

QCoro::Task<bool> DareduzivSessionController::takeScratchpadCommand(InjectCommitEvent event) {
  auto alive = alive_;
  ScratchpadCommitRoutes& pad = *deps_.scratchpadRoutes;
  const std::string phrase = normalizeScratchpadPhrase(event->text);
  const std::string commitId = toUtf8(event->commitId);
  const auto acknowledge = [&] {
    if (*alive) deps_.client.sendInjectAck(commitId);
  };
  if (pad.chartDemoOn()) {
    if (chartCommandForPhrase(event->text)) {
      inFlightCommitIds_.erase(commitId);
      co_await pad.runChartNoteCommand(phrase);
      acknowledge();
      co_return true;
    }
    if (const std::optional<SectionJump> jump = sectionJumpForPhrase(event->text)) {
      const bool forwards = !jump->backwards;
      inFlightCommitIds_.erase(commitId);
      co_await pad.navigateChartSection(toUtf8(event->text), forwards);
      acknowledge();
      co_return true;
    }
  }
  if (!pad.held() && isOpenScratchpadPhrase(event->text)) {
    inFlightCommitIds_.erase(commitId);
    co_await pad.openByVoice();
    acknowledge();
    co_return true;
  }
  co_return false;
}

List<std::int64_t> DareduzivSessionController::dropStaleCommandPositions(const List<std::int64_t>& positions,
                                                                         const Text& commitId, TextView oldText,
                                                                         const std::string& step, TextView newText) {
  if (positions.empty() || oldText == newText) return positions;
  CommandPositionRealignment realigned = realignCommandPositions(newText, oldText, positions.view());
  if (!realigned.dropped.empty()) {
    std::string dropped;
    for (const std::int64_t position : realigned.dropped) {
      dropped += (dropped.empty() ? "" : ", ") + std::to_string(position);
    }
    deps_.debug("Commit " + toUtf8(commitId) + ": " + step + " dropped command_positions [" + dropped +
                "] (characters no longer in the text)");
  }
  return List<std::int64_t>(std::move(realigned.kept));
}

bool DareduzivSessionController::isDuplicateCommit(const std::string& commitId) {
  if (seenCommits_.insert(commitId)) return false;
  deps_.debug("Skipping duplicate commit " + commitId);
  return true;
}

CommitRoute DareduzivSessionController::decideCommitRoute() const {
  CommitRouteInputs inputs{
      .sessionRunning = core_.sessionRunning(),
      .stopOwner = fillOwner_ ? std::optional(fillOwner_->mode) : std::nullopt,
      .contextualEditActive = contextualEditSession_ || carriedAssistantInstruction_.has_value(),
      .flowActive = flowSession_,
  };
  for (const auto& [id, record] : stopDrainRecords_) inputs.stopFillOwners.push_back(record->fillOwnerMode);
  return app::decideCommitRoute(inputs);
}

void DareduzivSessionController::onInjectCommit(const InjectCommitEvent& event) {
  if (heldForStartingSession(event->sessionId)) return;
  const std::string commitId = toUtf8(event->commitId);
  if ((core_.sessionRunning() || !stopDrainRecords_.empty()) && !isDuplicateCommit(commitId)) {
    deps_.detached.spawn([this, event] { return queueArrivedCommit(event); });
    return;
  }
  deps_.client.sendInjectAck(commitId);
}

QCoro::Task<> DareduzivSessionController::queueArrivedCommit(InjectCommitEvent event) {
  const std::string commitId = toUtf8(event->commitId);
  inFlightCommitIds_[commitId] = clock().wallNow();
  QCoro::Task<> queued = runQueued([this, event] { return handleCommit(event); },
                                   "Serialized commit " + commitId + " failed unexpectedly", "commit_failed");
  co_await queued;
}

void DareduzivSessionController::enterFakeSession() {
  // The engine's commits reach the controller through the session's
  // listeners, which a real start attaches.
  if (!core_.sessionRunning()) listenToSessionEvents();
  core_.setSessionRunning(true);
  change([](DareduzivState& state) { state.status = DareduzivStatus::active; });
}

QCoro::Task<> DareduzivSessionController::deliverCommit(InjectCommitEvent event) {
  enterFakeSession();
  if (isDuplicateCommit(toUtf8(event->commitId))) co_return;
  QCoro::Task<> handled = queueArrivedCommit(std::move(event));
  co_await handled;
}

QCoro::Task<> DareduzivSessionController::runQueued(std::function<QCoro::Task<>()> job, std::string failureLine,
                                                    std::string code) {
  auto alive = alive_;
  std::exception_ptr error;
  try {
    QCoro::Task<> queued = queue_.enqueue<void>(std::move(job), true);
    co_await queued;
  } catch (...) {
    error = std::current_exception();
  }
  if (!*alive) co_return;
  if (error) log().error(failureLine, code, {}, error);
  noteCommitProgress();
}

void DareduzivSessionController::noteCommitProgress() { std::exchange(commitProgress_, OneShot<bool>()).set(true); }

QCoro::Task<BoundedResult> DareduzivSessionController::awaitFieldCall(std::function<QCoro::Task<>()> work) {
  auto alive = alive_;
  const BoundedResult bounded = co_await awaitWithin(std::move(work), scheduler_, kFieldCallBound);
  if (*alive) noteCommitProgress();
  co_return bounded;
}

void DareduzivSessionController::finishCommit(const InjectCommitEvent& event) {
  const std::string commitId = toUtf8(event->commitId);
  inFlightCommitIds_.erase(commitId);
  deps_.client.sendInjectAck(commitId);
}

std::optional<DareduzivSessionController::Wall::time_point> DareduzivSessionController::takeArrival(
    const InjectCommitEvent& event) {
  const auto found = inFlightCommitIds_.find(toUtf8(event->commitId));
  if (found == inFlightCommitIds_.end()) return std::nullopt;
  const Wall::time_point arrival = found->second;
  inFlightCommitIds_.erase(found);
  return arrival;
}

QCoro::Task<> DareduzivSessionController::handleCommit(InjectCommitEvent event) {
  const std::string commitId = toUtf8(event->commitId);
  if (!*alive_) {
    inFlightCommitIds_.erase(commitId);
    co_return;
  }
  std::exception_ptr error;
  try {
    co_await handleCommitSteps(event);
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return;
  inFlightCommitIds_.erase(commitId);
  log().error("Unexpected error handling commit " + commitId, "commit_failed", {}, error);
  deps_.client.sendInjectAck(commitId);
}

QCoro::Task<> DareduzivSessionController::handleCommitSteps(InjectCommitEvent event) {
  auto alive = alive_;
  const std::string commitId = toUtf8(event->commitId);
  const std::string text = toUtf8(event->text);
  const CommitRoute route = decideCommitRoute();
  if (route == CommitRoute::dropNotAccepting) {
    // Taken in while a session ran or drained, and no longer: its words
    // are not typed.
    if (!text.empty()) {
      log().info("Dropping commit " + commitId + " — no session takes it any more (" + base::text_shape(text) + ")");
    }
    finishCommit(event);
    co_return;
  }
  if (route == CommitRoute::dropFillTookText) {
    deps_.debug("Dropping late commit " + commitId + " — Flow/CE fill already took the accumulated text");
    finishCommit(event);
    co_return;
  }
  if (text.empty()) {
    finishCommit(event);
    co_return;
  }
  const std::string sessionId = toUtf8(event->sessionId);
  if (!emitOrder_.advanceIfInOrder(sessionId, event->emitSeq)) {
    log().warning("commit emitted out of order — skipping append: seq=" + std::to_string(event->emitSeq) +
                  " lastSeen=" + std::to_string(emitOrder_.valueOf(sessionId)) + " session=" + sessionId +
                  " commitId=" + commitId);
    change([](DareduzivState& next) { ++next.skippedOutOfOrderCommits; });
    finishCommit(event);
    co_return;
  }

  InAppTextTarget& inApp = *deps_.inAppTarget;
  if (inApp.hasHandler() && inApp.active()) {
    if (core_.currentState().status != DareduzivStatus::active) core_.setInAppTargetSession(true);
    finishCommit(event);
    const std::int64_t spokenAt = event->lastSpeechFrameTsMs;
    if (spokenAt >= 1 && spokenAt < inApp.cutoffMs() - 250) co_return;
    const std::string delivered = withoutLeadingBlanks(text);
    inApp.deliverCommit(delivered, spokenAt);
    change([&delivered](DareduzivState& next) {
      next.transcript = joinWithSmartSpace(next.transcript, delivered);
      ++next.commitCount;
    });
    co_return;
  }
  if (!inApp.hasHandler() && core_.inAppTargetSession()) {
    finishCommit(event);
    log().info("Dropped practice commit after its field closed");
    co_return;
  }
  if (route == CommitRoute::contextualEdit) {
    finishCommit(event);
    co_await deps_.editModes->takeInstructionCommit(withoutLeadingBlanks(text));
    co_return;
  }
  deps_.debug(std::string("Commit routing: route=") + std::string(memberName(route)) +
              ", flowPending=" + (flowPending_ ? "true" : "false") + ", text=" + base::text_shape(text));
  if (route == CommitRoute::flow) {
    finishCommit(event);
    co_await deps_.editModes->takeFlowCommit(withoutLeadingBlanks(text));
    co_return;
  }

  if (co_await takeScratchpadCommand(event)) co_return;
  if (!*alive) co_return;
  HoldRelease hold;
  if (deps_.scratchpadRoutes->ehrScratchpadMode()) {
    const std::int64_t startGeneration = core_.startGeneration();
    ScratchpadCommitRoutes::Hold taken = deps_.scratchpadRoutes->takeHold();
    hold.release = taken.release;
    co_await deps_.scratchpadRoutes->requestOpenOverEhrField();
    if (!*alive) co_return;
    if (!taken.valid() || core_.startGeneration() != startGeneration) {
      finishCommit(event);
      co_return;
    }
  }

  if (event->turnOrder && deps_.orchestrator->dropLateCommitForReconciledTurn(
                              SessionTurn{.session = event->sessionId, .order = *event->turnOrder}, event->commitId)) {
    finishCommit(event);
    co_return;
  }
  co_await applyPrefixAction(event);
  if (!*alive) co_return;
  if (deps_.scratchpadEdges->padTargetOn()) {
    co_await takePadCommit(event, event->text);
    co_return;
  }

  for (const EngineCorrectionDetail& correction : event->corrections) {
    log().info("LLM correction: " + base::text_shape(correction->original) + " → " +
               base::text_shape(correction->corrected) + " (reason " + base::text_shape(correction->reason) +
               ")");
  }
  const std::optional<Wall::time_point> arrival = takeArrival(event);
  // Outside Flow the words after a start-flow trigger wait until the
  // typed part tells whether Flow began.
  Text working = event->text;
  List<std::int64_t> positions = event->commandPositions;
  Text remainder;
  if (!flowSession_) {
    if (std::optional<std::pair<Text, Text>> split = splitAtStartFlow(event->text)) {
      working = std::move(split->first);
      remainder = std::move(split->second);
      positions = dropStaleCommandPositions(positions, event->commitId, event->text, "start flow split", working);
    }
  }
  log().info("Processing commit " + commitId + ": " + base::text_shape(working) + " (boundary=" +
             toUtf8(event->boundaryKind) + ")");
  const std::string textPath = deps_.commitServices->textPathLabel();
  std::optional<InjectionResult> result =
      co_await injectWithinBound(event, working, std::move(positions), LateTyping{.acknowledge = true, .arrival = arrival});
  if (!*alive) co_return;
  if (!result) {
    result.emplace(InjectionResultFields{.error = Text(U"Injection timed out"), .failureReason = Text()});
  }
  co_await finishInjection(std::move(event), arrival, std::move(*result), textPath, std::move(remainder));
}

QCoro::Task<std::optional<InjectionResult>> DareduzivSessionController::injectWithinBound(
    const InjectCommitEvent& event, Text text, List<std::int64_t> positions, LateTyping late, bool withTurnOrder) {
  auto alive = alive_;
  // The typing starts here; the bound only decides how long it is awaited.
  QCoro::Task<InjectionResult> typing = deps_.orchestrator->processAndInject(
      std::move(text), event->boundaryKind, event->commitId, deps_.commitServices->macros(),
      withTurnOrder && event->turnOrder
          ? std::optional<SessionTurn>(SessionTurn{.session = event->sessionId, .order = *event->turnOrder})
          : std::nullopt,
      std::move(positions));
  std::function<LateOutcome<InjectionResult>()> givenUp = [this, alive, event, late] {
    if (!*alive) return LateOutcome<InjectionResult>();
    log().warning("Injection of " + toUtf8(event->commitId) + " still running after 10 s — counted as failed");
    const std::int64_t generation = core_.startGeneration();
    ++lateFieldCalls_[generation];
    return LateOutcome<InjectionResult>([this, alive, event, late, generation](std::optional<InjectionResult> landed) {
      if (*alive) recordLateTyping(event, late, generation, std::move(landed));
    });
  };
  std::optional<InjectionResult> result =
      co_await awaitFieldCallWithin(std::move(typing), scheduler_, kFieldCallBound, std::move(givenUp));
  if (*alive) noteCommitProgress();
  co_return result;
}

QCoro::Task<> DareduzivSessionController::applyPrefixAction(const InjectCommitEvent& event) {
  if (event->prefixAction == EnginePrefixAction::keepSpace) co_return;
  // The action's task is started here and held by the work, so that a
  // deletion still running at the bound ends on its own.
  auto acting = std::make_shared<QCoro::Task<PrefixActionResult>>(
      event->prefixAction == EnginePrefixAction::joinPrevious
          ? deps_.prefixActions->joinPrevious(event->text)
          : deps_.prefixActions->deleteSpace(event->text, event->deletePrecedingCount,
                                             event->deletePrecedingChar));
  auto deleted = std::make_shared<Text>();
  std::function<QCoro::Task<>()> work = [acting, deleted]() -> QCoro::Task<> {
    const PrefixActionResult done = co_await *acting;
    *deleted = done.deleted;
  };
  const BoundedResult bounded = co_await awaitFieldCall(std::move(work));
  TaggedLogger handler(deps_.logger, "PrefixActionHandler");
  if (bounded.timedOut) {
    handler.warning("Delete-space failed: no answer within 10 s");
  } else if (bounded.error) {
    handler.warning("Delete-space failed: " + errorText(bounded.error));
  }
  // What left the field before the caret leaves the transcript too ("120
  // over" then "/80." is "120/80." in the field).
  trimPrefixDeletion(*deleted);
}

}  // namespace app
