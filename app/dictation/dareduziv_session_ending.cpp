// The ends the engine brings about (an auto-stop, recognition failing for
// good), the recording events that follow a session, and the engine events
// an ending waits for, each matched to the ending session's id.
#include <charconv>
#include <cmath>

#include "app/dictation/dareduziv_session_controller.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// Listens until the first event that `match` accepts, then lets go.
template <class T, class Match, class Take>
void onFirstMatching(EventStream<T>& stream, Match match, Take take) {
  auto id = std::make_shared<uiruntime::ListenerId>(0);
  *id = stream.listen([&stream, id, match, take](const T& event) {
    if (!match(event)) return;
    stream.cancel(*id);
    take(event);
  });
}

// The shortest text that reads back as the value, with ".0" on a whole one.
std::string realText(double value) {
  char buffer[64];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  std::string text(buffer, end);
  if (std::isfinite(value) && text.find_first_of(".e") == std::string::npos) text += ".0";
  return text;
}

}  // namespace

SessionStatsFuture DareduzivSessionController::waitForSessionStats(const std::optional<std::string>& sessionId) {
  SessionStatsFuture stats;
  if (!sessionId) {
    stats.set(std::nullopt);
    return stats;
  }
  const Text id = toText(*sessionId);
  onFirstMatching(
      deps_.client.sessionStats, [id](const SessionStatsEvent& event) { return event->sessionId == id; },
      [stats](const SessionStatsEvent& event) { stats.set(event->stats); });
  return stats;
}

OneShot<bool> DareduzivSessionController::waitForPipelineStopped(const std::string& sessionId) {
  OneShot<bool> stopped;
  const Text id = toText(sessionId);
  onFirstMatching(
      deps_.client.pipelineLifecycle,
      [id](const EnginePipelineLifecycleEvent& event) {
        return event->type == U"pipeline.stopped" && event->sessionId == id;
      },
      [stopped](const EnginePipelineLifecycleEvent&) { stopped.set(true); });
  clock().after(kPipelineStoppedWait, [this, stopped, alive = alive_] {
    if (stopped.isSet()) return;
    if (*alive) log().warning("Timed out waiting for pipeline.stopped — tearing down injection anyway");
    stopped.set(false);
  });
  return stopped;
}

void DareduzivSessionController::handleAutoStop(const SessionAutoStoppedEvent& event) {
  if (!*alive_) return;
  const DareduzivState state = core_.currentState();
  if (!DareduzivStateCore::isInProgress(state.status)) return;
  const std::string reason = event->reason == U"idle_timeout" ? "idle_timeout" : "max_duration";
  const std::string notice =
      reason == "idle_timeout"
          ? "It looks like you stepped away — we've ended this session to save resources. Just press play when "
            "you're ready to continue!"
          : "Great work! This session reached its maximum duration. Start a fresh session whenever you're ready to "
            "continue.";
  const std::string sessionId = toUtf8(event->sessionId);
  log().info("Session auto-stopped by engine: reason=" + reason + ", session=" + sessionId +
             ", commits=" + std::to_string(state.commitCount) +
             ", textLength=" + std::to_string(toText(state.transcript.get()).size()));
  // A stop that is draining owns the end of the session: its commits still
  // need the subscriptions, and it files the session's one record.
  if (state.status == DareduzivStatus::stopping) {
    change([&notice](DareduzivState& next) { next.noticeMessage = notice; });
    return;
  }
  cancelSessionSubscriptions();
  services().injection.endTranscriptSession();
  deps_.scratchpadEdges->onSessionStopped();
  deps_.scratchpadEdges->endSessionCapture();
  if (services().scratchpad.isOpenOrFlushing()) {
    services().overlay.setRecording(false);
    deps_.scratchpadEdges->resendPadToOverlay();
  } else {
    spawnOverlayHide();
  }
  const TrackedSession tracked = tracker_.current();
  FinishedSession finished{
      .text = state.transcript,
      .skipHistory = tracked.onboarding || core_.inAppTargetSession(),
      .pipelineText = joinedChunks(state),
      .startedAt = tracked.startedAt,
      .sessionId = sessionId,
      .stats = waitForSessionStats(sessionId),
  };
  deps_.detached.spawn([this, finished, reason] { return trackerEnd_.onSessionAutoStopped(finished, reason); });
  change([&notice](DareduzivState& next) {
    next.status = DareduzivStatus::idle;
    next.noticeMessage = notice;
  });
}

void DareduzivSessionController::onSttTerminalFailure(const SttUpstreamStatusEvent& event) {
  if (!*alive_) return;
  const DareduzivState state = core_.currentState();
  if (!DareduzivStateCore::isInProgress(state.status)) return;
  const std::string message = event->retryable
                                  ? "Lost connection to the dictation service. Please try again."
                                  : "The dictation service is unavailable right now. Please try again shortly.";
  const auto orUnknown = [](const Text& text) { return text.empty() ? std::string("unknown") : toUtf8(text); };
  const std::string retryable = event->retryable ? "true" : "false";
  log().error("STT terminal failure (code=" + toUtf8(event->code) + ", reason=" + toUtf8(event->reason) +
                  ", retryable=" + retryable + "): " + toUtf8(event->message),
              "stt_terminal_failure",
              LogData{{"reason", orUnknown(event->reason)},
                      {"stt_code", orUnknown(event->code)},
                      {"retryable", retryable}},
              LogValues{{"attempts", std::int64_t{event->attempts}}, {"message", toUtf8(event->message)}}, {});
  cancelSessionSubscriptions();
  services().injection.endTranscriptSession();
  health_.recordFailure("stt_terminal_failure");
  const TrackedSession tracked = tracker_.current();
  // Bound to the failing session: a late record of an earlier one is not
  // filed under it.
  SessionStatsFuture stats = waitForSessionStats(tracked.dareduzivId);
  sendSessionStop();
  FinishedSession finished{
      .text = state.transcript,
      .skipHistory = tracked.onboarding || core_.inAppTargetSession(),
      .pipelineText = joinedChunks(state),
      .startedAt = tracked.startedAt,
      .sessionId = tracked.dareduzivId,
      .stats = stats,
      .trigger = tracked.trigger,
  };
  const std::string detail = event->message.empty() ? message : toUtf8(event->message);
  deps_.detached.spawn([this, finished, detail] { return trackerEnd_.onSessionFailed(finished, detail); });
  change([&message](DareduzivState& next) {
    next.status = DareduzivStatus::error;
    next.sttUpstream = SttUpstreamState::failed;
    next.errorMessage = message;
  });
  DictationOverlay& overlay = services().overlay;
  runOverlayTask([&overlay] { overlay.setProcessing(false, ""); }, "clear spinner on STT failure");
  runOverlayTask([&overlay] { overlay.setRecording(false); }, "stop recording on STT failure");
  runOverlayTask([&overlay, &message] { overlay.setError(message); }, "show terminal STT error");
  clock().after(kSttFailureShown, [this, alive = alive_] {
    if (!*alive || !core_.currentState().errorMessage) return;
    DictationOverlay& shown = services().overlay;
    runOverlayTask([&shown] { shown.hideNow(); }, "hide overlay after STT failure");
    change([](DareduzivState& next) { next.status = DareduzivStatus::idle; });
  });
}

void DareduzivSessionController::onRecordingSaved(const RecordingSavedEvent& event) {
  if (!*alive_) return;
  log().info("Session recording saved: " + toUtf8(event->fileName) + " (" + realText(event->durationS) + "s)");
  if (event->durationS > 0) health_.addAudioMsSent(std::llround(event->durationS * 1000.0));
  change([](DareduzivState&) {});
}

void DareduzivSessionController::onRecordingUploaded(const RecordingUploadedEvent& event) {
  if (!*alive_) return;
  const std::string text = event->success ? std::string("uploaded") : "failed: " + toUtf8(event->error);
  log().info("Session recording upload " + text);
  change([&text](DareduzivState& next) { next.recordingUploadStatus = text; });
}

}  // namespace app
