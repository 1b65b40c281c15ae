// The dictation at a change of the signed-in account. Before the change the
// running session ends as a stop ends it, and the sign-out waits until that
// end (and any other still under way) has reported and saved the session
// under the account that dictated it. After the change nothing of a
// session may reach the next account: whatever is left is dropped, and the
// ends still under way stop short of sending or saving anything more.
#include "app/dictation/dareduziv_session_controller.h"

namespace app {

using namespace std::chrono_literals;

QCoro::Task<> DareduzivSessionController::endForAccountChange(std::string trigger) {
  auto alive = alive_;
  // A session that failed already has its end under way: a stop would file
  // it a second time.
  if (isRecording(core_.currentState().status)) {
    log().info("Ending the dictation before the signed-in account changes (trigger=" + trigger + ")");
    QCoro::Task<Outcome<Unit>> stopping = runStop(std::move(trigger));
    co_await std::move(stopping);
    if (!*alive) co_return;
  }
  const OneShot<bool> ended = endsUnderWay_.whenNone();
  auto waiting = ended.wait();
  co_await waiting;
}

void DareduzivSessionController::dropForAccountChange() {
  ++accountGeneration_;
  // A start still in flight, and a stop at its next step, end quietly.
  core_.markStopRequested(core_.startGeneration());
  pendingStartHook_.reset();
  setFillOwner(std::nullopt);
  // Late commits of the session are no longer typed anywhere.
  stopDrainRecords_.clear();
  inFlightCommitIds_.clear();
  const DareduzivState state = core_.currentState();
  if (state.status != DareduzivStatus::idle || core_.sessionRunning()) {
    log().info("Dictation dropped: the signed-in account changed");
    core_.setSessionRunning(false);
    contextualEditSession_ = false;
    setFlowSession(false);
    flowPending_ = false;
    deps_.editModes->takePendingStartFlow();
    services().overlay.setFlowState("inactive", "");
    cancelSessionSubscriptions();
    deps_.client.stopRemoteAudioForwarding();
    sendSessionStop();
    services().injection.endTranscriptSession();
    const TrackedSession tracked = tracker_.current();
    services().telemetry.endDareduzivSession(tracked.dareduzivId);
    tracker_.releaseSession(tracked.dareduzivId);
    deps_.detached.spawn([edges = deps_.overlayEdges] { return edges->hideOverlay(0ms); });
  }
  clearCarriedAssistantInstruction();
  core_.setInAppTargetSession(false);
  // A clean-up of the dictated text waiting for its moment is the old
  // account's too.
  services().postEdit.resetForSession();
}

void DareduzivSessionController::resetPublishedState() {
  publishedSegments_ = {};
  publishedTurnOrders_ = {};
  publishedFlags_ = {};
  publishedTranscript_ = {};
  publishedChunks_ = {};
  core_.updateState([](const DareduzivState& current) {
    DareduzivState fresh;
    fresh.engineConnection = current.engineConnection;
    return fresh;
  });
}

}  // namespace app
