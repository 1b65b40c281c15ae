// Ending a session without keeping anything: the engine stops, the
// session's subscriptions and the scratchpad's capture go at once (no
// drain), the overlay hides, the session is tracked as cancelled and never
// saved, and the state returns to idle with an empty transcript. With no
// session, a "start assistant" instruction waiting for the next press is
// dropped instead.
#include <exception>

#include "app/dictation/dareduziv_session_controller.h"

namespace app {

using namespace std::chrono_literals;

QCoro::Task<Outcome<Unit>> DareduzivSessionController::cancelDareduziv(std::optional<std::string> trigger,
                                                                       std::optional<std::string> reason) {
  const std::int64_t generation = core_.startGeneration();
  std::exception_ptr error;
  std::optional<Outcome<Unit>> result;
  try {
    result.emplace(co_await cancelSteps(generation, std::move(trigger), std::move(reason)));
  } catch (...) {
    error = std::current_exception();
  }
  if (!error) co_return std::move(*result);
  log().error("Unexpected error cancelling dictation", "dareduziv_cancel_failed", {}, error);
  recoverFailedStopOrCancel(generation, "Cancel");
  co_return makeFailure<UnknownFailure>("Cancel failed: " + errorText(error));
}

QCoro::Task<Outcome<Unit>> DareduzivSessionController::cancelSteps(std::int64_t generation,
                                                                   std::optional<std::string> trigger,
                                                                   std::optional<std::string> reason) {
  auto alive = alive_;
  const DareduzivState state = core_.currentState();
  // A cancel while a press waits for the last stop's drain is that press's:
  // it does not start, and the stop's drain goes on.
  if (state.status == DareduzivStatus::stopping && drainWaitingStart_) {
    log().info("Cancel requested while the next start waits for the last stop's drain — it does not start");
    drainWaitingStart_->cancelled = true;
    co_return Unit{};
  }
  if (state.status == DareduzivStatus::idle) {
    if (state.assistantInstructionPending) co_await cancelPendingAssistantStart(trigger);
    co_return Unit{};
  }
  if (pendingEditApplication_) {
    log().info("Blocking dictation request — Edits still applying (trigger=" + trigger.value_or("") + ")");
    services().overlay.setError("Edits still applying");
    co_return makeFailure<SessionBusyFailure>("Edits still applying");
  }
  core_.markStopRequested(generation);
  log().info("Cancelling dictation session");
  const TrackedSession tracked = tracker_.current();
  const std::string tracking = trigger.value_or(tracked.trigger);

  // A stop's drain clean-up is dropped, not run: the cancel tears down now.
  pendingStartHook_.reset();
  core_.setSessionRunning(false);
  contextualEditSession_ = false;
  deps_.scratchpadEdges->discardOnCancel();
  setFlowSession(false);
  flowPending_ = false;
  deps_.editModes->takePendingStartFlow();
  clearCarriedAssistantInstruction();
  services().overlay.setFlowState("inactive", "");
  cancelSessionSubscriptions();
  deps_.client.stopRemoteAudioForwarding();
  sendSessionStop();
  services().injection.endTranscriptSession();
  change([](DareduzivState& next) { next.status = DareduzivStatus::stopping; });

  co_await deps_.overlayEdges->hideOverlay(0ms);
  if (!*alive) co_return Unit{};
  trackerEnd_.onSessionCancelled(reason, tracked.startedAt, tracked.dareduzivId, tracking);
  if (core_.startGeneration() == generation) {
    core_.setInAppTargetSession(false);
    change([](DareduzivState& next) {
      next.status = DareduzivStatus::idle;
      clearSessionText(next);
    });
  } else {
    log().info("Cancel superseded by newer start — leaving its state intact (cancelGen=" + std::to_string(generation) +
               " currentGen=" + std::to_string(core_.startGeneration()) + ")");
  }
  co_return Unit{};
}

void DareduzivSessionController::clearCarriedAssistantInstruction() {
  carriedAssistantInstruction_.reset();
  if (core_.currentState().assistantInstructionPending) {
    change([](DareduzivState& next) { next.assistantInstructionPending = false; });
  }
}

QCoro::Task<> DareduzivSessionController::cancelPendingAssistantStart(std::optional<std::string> trigger) {
  auto alive = alive_;
  log().info("Pending \"start assistant\" cancelled before the next press" +
             (trigger ? " (trigger=" + *trigger + ")" : std::string()));
  clearCarriedAssistantInstruction();
  services().overlay.setFlowState("inactive", "");
  co_await deps_.scratchpadEdges->reshowPadAfterSession();
  if (*alive && !services().scratchpad.isOpenOrFlushing()) co_await deps_.overlayEdges->hideOverlay(0ms);
}

}  // namespace app
