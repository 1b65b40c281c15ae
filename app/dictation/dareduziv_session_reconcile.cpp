// A recognition turn's final text: it replaces what the turn's commits
// typed (or seals the turn when the typed text already matches), in order
// with the commits, and the transcript follows.
#include <exception>

#include "app/dictation/bounded_field_call.h"
#include "app/dictation/dareduziv_session_controller.h"

namespace app {

void DareduzivSessionController::onTurnReconcile(const TurnReconcileEvent& event) {
  if (heldForStartingSession(event->sessionId)) return;
  if (!core_.sessionRunning() && stopDrainRecords_.empty()) return;
  if (!event->turnOrder) return;
  const CommitRoute route = decideCommitRoute();
  if (route == CommitRoute::contextualEdit || route == CommitRoute::flow) return;
  const std::string failureLine = "Turn reconcile turn=" + std::to_string(*event->turnOrder) + " failed unexpectedly";
  deps_.detached.spawn([this, event, failureLine] {
    return runQueued([this, event] { return runTurnReconcile(event); }, failureLine, "turn_reconcile_failed");
  });
}

QCoro::Task<> DareduzivSessionController::runTurnReconcile(TurnReconcileEvent event) {
  auto alive = alive_;
  // A stop's drain takes the session's last reconciles as it takes its
  // last commits.
  if (!*alive || (!core_.sessionRunning() && stopDrainRecords_.empty())) co_return;
  const std::int64_t turn = *event->turnOrder;
  const SessionTurn ofSession{.session = event->sessionId, .order = turn};
  if (event->noChange) {
    deps_.orchestrator->sealTurn(ofSession);
    deps_.debug("Turn sealed without reconcile turn=" + std::to_string(turn));
    ackTurnReconcile(turn);
    co_return;
  }
  std::shared_ptr<InjectionOrchestration> orchestrator = deps_.orchestrator;
  QCoro::Task<Outcome<std::int64_t>> replacing =
      orchestrator->finalizeTurnReplace(deps_.commitServices->macros(), event->text, ofSession, event->wordsOnly);
  // A replacement that lands past the bound has changed the field: the
  // transcript follows it then.
  std::function<LateOutcome<Outcome<std::int64_t>>()> givenUp = [this, alive, turn, event] {
    if (!*alive) return LateOutcome<Outcome<std::int64_t>>();
    log().warning("Turn reconcile failed turn=" + std::to_string(turn) + ": no answer within 10 s");
    const std::int64_t generation = core_.startGeneration();
    ++lateFieldCalls_[generation];
    return LateOutcome<Outcome<std::int64_t>>(
        [this, alive, turn, event, generation](std::optional<Outcome<std::int64_t>> landed) {
          if (!*alive) return;
          endLateFieldCall(generation);
          if (landed && landed->ok() && core_.startGeneration() == generation) {
            log().info("Turn reconcile turn=" + std::to_string(turn) + " landed after its bound");
            onTurnReconcileApplied(event, landed->value());
          }
          noteCommitProgress();
        });
  };
  std::optional<Outcome<std::int64_t>> replaced =
      co_await awaitFieldCallWithin(std::move(replacing), scheduler_, kFieldCallBound, std::move(givenUp));
  if (!*alive) co_return;
  noteCommitProgress();
  if (!replaced) co_return;
  if (!replaced->ok()) {
    onTurnReconcileFailed(turn, replaced->failure());
    co_return;
  }
  onTurnReconcileApplied(event, replaced->value());
}

void DareduzivSessionController::onTurnReconcileApplied(const TurnReconcileEvent& event, std::int64_t delta) {
  const std::int64_t turn = *event->turnOrder;
  // The transcript is the current session's: a stopped session's late
  // turn, whose state was saved already, is not one of its turns.
  const std::optional<std::string> current = tracker_.current().dareduzivId;
  if (event->sessionId.empty() || !current || toText(*current) == event->sessionId) {
    applyReconciledTurnToTranscript();
  } else {
    deps_.orchestrator->transcriptEditLog().clearLists();
  }
  if (delta != 0) {
    log().info("Turn reconcile applied turn=" + std::to_string(turn) + " (delta=" + std::to_string(delta) + " chars)");
  }
  ackTurnReconcile(turn);
}

void DareduzivSessionController::onTurnReconcileFailed(std::int64_t turn, const Failure& failure) {
  log().warning("Turn reconcile failed turn=" + std::to_string(turn) + ": " + toUtf8(failure.message()));
}

void DareduzivSessionController::applyReconciledTurnToTranscript() {
  TranscriptEditLog& editLog = deps_.orchestrator->transcriptEditLog();
  if (std::optional<ReconciledTurn> pending = editLog.takePendingReconciledTurn()) {
    const std::vector<std::string> before = editLog.takeDeletions();
    const std::vector<std::string> after = editLog.takeLateDeletions();
    editLog.takeInsertedBlocks();
    editLog.takeTypedBreaks();
    editLog.takeFieldEdits();
    TranscriptSegments& segments = segmentsInStep();
    segments.replaceTurn(pending->turnOrder, before, pending->text);
    for (const std::string& deleted : after) {
      if (!deleted.empty()) segments.trimTrailing(deleted);
    }
    // A turn's final text is no new dictation: the failure hint and the
    // upload status shown once stay up (a typed commit clears them).
    const DareduzivState& shown = core_.currentState();
    publishSegments([error = shown.errorMessage, upload = shown.recordingUploadStatus](DareduzivState& next) {
      next.errorMessage = error;
      next.recordingUploadStatus = upload;
    });
  } else {
    editLog.clearLists();
  }
}

void DareduzivSessionController::ackTurnReconcile(std::int64_t turnOrder) {
  try {
    const auto since = clock().wallNow().time_since_epoch();
    deps_.client.sendTurnReconcileAck(turnOrder,
                                      std::chrono::duration_cast<std::chrono::microseconds>(since).count() / 1000);
  } catch (const std::exception& error) {
    deps_.debug(std::string("Turn reconcile ack failed (non-fatal): ") + error.what());
  }
}

}  // namespace app
