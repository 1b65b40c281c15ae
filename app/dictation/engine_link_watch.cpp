#include "app/dictation/engine_link_watch.h"

namespace app {

void EngineLinkWatch::onEngineLinkState(EngineConnectionState state, const std::string& lastError) {
  const EngineConnectionState previous = deps_.core.currentState().engineConnection;
  // The link's own state is no user action: what is shown stays. A drop's
  // error must survive the reconnect that follows it within its 3 s: taken
  // off by it, the 3 s reset finds no error and the dictation stays in its
  // error state for good, busy to every reader.
  deps_.core.updateState([state](const DareduzivState& current) {
    DareduzivState next = current.copyWith();
    next.errorMessage = current.errorMessage;
    next.startBlocked = current.startBlocked;
    next.recordingUploadStatus = current.recordingUploadStatus;
    next.engineConnection = state;
    return next;
  });
  const bool connected = state == EngineConnectionState::connected;
  const bool wasConnected = previous == EngineConnectionState::connected;
  if (connected && !wasConnected) {
    if (stopOwedAfterDrop_) {
      stopOwedAfterDrop_ = false;
      deps_.sendSessionStop();
    }
    deps_.onConnected();
  }
  if (wasConnected && !connected) {
    ++deviceGeneration_;
    deps_.cache.invalidate();
    deps_.stopWatchingDeviceChanges();
  }
  const bool dropped = state == EngineConnectionState::disconnected || state == EngineConnectionState::error;
  if (!dropped) return;
  const DareduzivStatus status = deps_.core.currentState().status;
  if (status == DareduzivStatus::stopping && !stopOwedAfterDrop_ && !deps_.sessionStopWritten()) {
    deps_.log.info("Engine disconnected while stopping before session.stop went out — stopping on reconnect");
    stopOwedAfterDrop_ = true;
  }
  if (status != DareduzivStatus::active) return;

  const std::string detail = lastError.empty() ? "Engine disconnected" : lastError;
  deps_.log.warning("Engine disconnected during active session — cleaning up", "websocket_dropped_during_session",
                    {{"reason", std::string(memberName(state))}}, {{"detail", detail}});
  deps_.recordDropFailure();
  deps_.core.setSessionRunning(false);
  deps_.cancelSessionSubscriptions();
  deps_.endTranscriptSession();
  stopOwedAfterDrop_ = true;
  deps_.core.updateState([&](const DareduzivState& current) {
    DareduzivState next = current.copyWith();
    next.status = DareduzivStatus::error;
    next.errorMessage = detail;
    return next;
  });
  deps_.showOverlayError(detail);
  deps_.after(kDropErrorShown, [this] {
    if (!deps_.core.currentState().errorMessage) return;
    deps_.hideOverlayNow();
    deps_.core.updateState([](const DareduzivState& current) {
      DareduzivState next = current.copyWith();
      next.status = DareduzivStatus::idle;
      return next;
    });
  });
}

}  // namespace app
