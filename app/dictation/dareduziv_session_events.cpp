// The session's engine-event listeners, the handlers the controller keeps
// for itself (pipeline start, recognition activity and status, pre-inject
// unavailability, post-edit corrections) and the loss of the phone
// microphone.
#include <utility>

#include "app/dictation/dareduziv_session_controller.h"
#include "app/engine_link/one_shot.h"

namespace app {

namespace {

template <class T, class Handler>
std::function<void()> attach(EventStream<T>& stream, Handler handler) {
  const uiruntime::ListenerId id = stream.listen(std::move(handler));
  return [&stream, id] { stream.cancel(id); };
}

}  // namespace

void DareduzivSessionController::listenToSessionEvents() {
  cancelSessionSubscriptions(services().sessionEnd.stopDrainPending());
  CorvaneClient& client = deps_.client;
  DictationSessionEnd& end = services().sessionEnd;
  auto guarded = [alive = alive_](auto handler) {
    return [alive, handler](const auto& event) {
      if (*alive) handler(event);
    };
  };
  auto& subs = sessionSubscriptions_;
  subs.push_back(attach(client.commits, guarded([&end](const InjectCommitEvent& e) { end.onCommit(e); })));
  subs.push_back(
      attach(client.turnReconciles, guarded([&end](const TurnReconcileEvent& e) { end.onTurnReconcile(e); })));
  subs.push_back(attach(client.audioPauses, guarded([this](const AudioPauseEvent& e) { events_.onAudioPause(e); })));
  subs.push_back(attach(client.sttActivity, guarded([this](const SttActivityEvent& e) { onSttActivity(e); })));
  subs.push_back(attach(client.audioAmplitude, guarded([this](const double& v) { events_.onAudioAmplitude(v); })));
  subs.push_back(
      attach(client.audioStatus, guarded([this](const EngineAudioStatusEvent& e) { events_.onAudioStatus(e); })));
  subs.push_back(attach(client.pipelineLifecycle,
                        guarded([this](const EnginePipelineLifecycleEvent& e) { onPipelineLifecycle(e); })));
  subs.push_back(
      attach(client.recordingsSaved, guarded([&end](const RecordingSavedEvent& e) { end.onRecordingSaved(e); })));
  subs.push_back(attach(client.recordingsUploaded,
                        guarded([&end](const RecordingUploadedEvent& e) { end.onRecordingUploaded(e); })));
  subs.push_back(
      attach(client.sessionAutoStopped, guarded([&end](const SessionAutoStoppedEvent& e) { end.onAutoStop(e); })));
  subs.push_back(attach(client.sttStatus, guarded([this](const SttUpstreamStatusEvent& e) { onSttStatus(e); })));
  // The pre-inject line is written even after disposal.
  subs.push_back(attach(client.preInjectUnavailable,
                        [this](const PreInjectUnavailableEvent& e) { onPreInjectUnavailable(e); }));
  const std::int64_t generation = core_.startGeneration();
  correctionsSubscription_ = services().postEdit.listenCorrections(
      [this, generation, alive = alive_](const PostEditCorrections& pairs) {
        if (*alive && core_.startGeneration() == generation) onPostEditCorrections(pairs);
      });
}

void DareduzivSessionController::holdEarlyCommits(const std::string& sessionId) {
  dropEarlyCommits();
  const bool endedSessionListens = !sessionSubscriptions_.empty();
  if (endedSessionListens && sessionId.empty()) return;
  auto held = std::make_shared<EarlyEvents>();
  if (endedSessionListens) held->sessionId = toText(sessionId);
  const auto keeps = [held](const Text& eventSession) {
    return held->sessionId.empty() || eventSession == held->sessionId;
  };
  std::function<void()> cancelCommits = attach(deps_.client.commits, [held, keeps](const InjectCommitEvent& event) {
    if (keeps(event->sessionId)) held->events.emplace_back(event);
  });
  std::function<void()> cancelReconciles =
      attach(deps_.client.turnReconciles, [held, keeps](const TurnReconcileEvent& event) {
        if (keeps(event->sessionId)) held->events.emplace_back(event);
      });
  earlyCommits_ = held;
  earlyCommitsSubscription_ = [cancelCommits, cancelReconciles] {
    cancelCommits();
    cancelReconciles();
  };
}

bool DareduzivSessionController::heldForStartingSession(const Text& sessionId) const {
  return earlyCommits_ && !earlyCommits_->sessionId.empty() && sessionId == earlyCommits_->sessionId;
}

void DareduzivSessionController::releaseEarlyCommits(const Text& sessionId) {
  const std::shared_ptr<EarlyEvents> held = earlyCommits_;
  dropEarlyCommits();
  if (!held) return;
  // Another session's late event is not this one's text.
  const auto ours = [&sessionId](const Text& eventSession) {
    return eventSession.empty() || sessionId.empty() || eventSession == sessionId;
  };
  for (const auto& event : held->events) {
    if (const auto* commit = std::get_if<InjectCommitEvent>(&event)) {
      if (ours((*commit)->sessionId)) services().sessionEnd.onCommit(*commit);
    } else if (const auto* reconcile = std::get_if<TurnReconcileEvent>(&event)) {
      if (ours((*reconcile)->sessionId)) services().sessionEnd.onTurnReconcile(*reconcile);
    }
  }
}

void DareduzivSessionController::dropEarlyCommits() {
  earlyCommits_.reset();
  if (std::function<void()> cancel = std::exchange(earlyCommitsSubscription_, nullptr)) cancel();
}

void DareduzivSessionController::cancelSessionSubscriptions(bool keepRunning) {
  if (!keepRunning) core_.setSessionRunning(false);
  std::vector<std::function<void()>> subscriptions = std::move(sessionSubscriptions_);
  sessionSubscriptions_.clear();
  for (const auto& cancel : subscriptions) cancel();
  for (Unsubscribe* held : {&correctionsSubscription_, &phoneLossSubscription_}) {
    if (!*held) continue;
    Unsubscribe cancel = std::move(*held);
    *held = nullptr;
    cancel();
  }
}

void DareduzivSessionController::onSttStatus(const SttUpstreamStatusEvent& event) {
  switch (event->state) {
    case SttUpstreamState::connected:
      onSttUpstreamConnected(true, event);
      break;
    case SttUpstreamState::reconnecting:
      events_.onSttUpstreamReconnecting(event);
      break;
    case SttUpstreamState::failed:
      services().sessionEnd.onSttFailed(event);
      break;
    case SttUpstreamState::connecting:
    case SttUpstreamState::unknown:
      events_.markSttConnecting();
      break;
  }
}

void DareduzivSessionController::onPipelineLifecycle(const EnginePipelineLifecycleEvent& event) {
  if (event->type != U"pipeline.started") return;
  recordPipelineStarted(event, clock().wallNow());
  const std::string reason = toUtf8(event->fallbackReason);
  if (!reason.empty()) log().warning("Engine reported pipeline.started fallback_reason=\"" + reason + "\"");
  // An event that names no device leaves nothing known of what the
  // session records from.
  if (!event->openedDevice || ((*event->openedDevice)->deviceId.empty() && (*event->openedDevice)->deviceName.empty() &&
                               (*event->openedDevice)->windowsEndpointId.empty())) {
    events_.setActiveMicrophone({});
    return;
  }
  // Compared with the active local microphone: an alternate device, an
  // unknown one or another endpoint is what the session now records from.
  const SessionEventHandlers::ActiveMicrophone current = events_.activeMicrophone();
  const EngineMicDevice& opened = *event->openedDevice;
  const auto nonEmpty = [](const Text& text) { return text.empty() ? std::optional<Text>() : std::optional(text); };
  SessionEventHandlers::ActiveMicrophone refreshed;
  refreshed.engineDeviceId = nonEmpty(opened->deviceId);
  const bool alternate = !reason.empty();
  if (!current.localId || alternate ||
      (!opened->windowsEndpointId.empty() && opened->windowsEndpointId != *current.localId)) {
    refreshed.localId = nonEmpty(opened->windowsEndpointId);
    refreshed.localLabel = nonEmpty(opened->deviceName);
  } else {
    refreshed.localId = current.localId;
    refreshed.localLabel = current.localLabel ? current.localLabel : nonEmpty(opened->deviceName);
  }
  events_.setActiveMicrophone(refreshed);
}

void DareduzivSessionController::onSttActivity(const SttActivityEvent& event) {
  if (firstTokenClock_) {
    health_.recordFirstToken(
        std::chrono::duration_cast<std::chrono::microseconds>(clock().monotonicNow() - *firstTokenClock_));
    firstTokenClock_.reset();
  }
  health_.addTranscriptChars(event->charCount);
  services().postEdit.onTokenActivity();
}

void DareduzivSessionController::onPreInjectUnavailable(const PreInjectUnavailableEvent& event) {
  const std::string message =
      event->userMessage.empty()
          ? std::string("Speak your own punctuation is unavailable right now. Automatic punctuation is on.")
          : toUtf8(event->userMessage);
  log().warning("Pre-inject unavailable", "qwen_pre_inject_failed", {{"reason", toUtf8(event->reason)}}, {});
  if (!*alive_) return;
  health_.recordFailure("qwen_pre_inject_failed");
  try {
    services().overlay.setWarningMessage(message);
  } catch (const std::exception& error) {
    log().warning(std::string("Overlay warning failed: ") + error.what(), "qwen_pre_inject_failed");
  }
  services().telemetry.showWarningSnackbar(message);
  if (!event->disableVerbatim) return;
  deps_.detached.spawn([this, alive = alive_]() -> QCoro::Task<> {
    const Outcome<Unit> switched = co_await services().settings.disableNoAutoPunctuation();
    if (*alive && !switched.ok()) services().telemetry.showWarningSnackbar(toUtf8(switched.failure().message()));
  });
}

void DareduzivSessionController::onPostEditCorrections(const PostEditCorrections& pairs) {
  if (core_.currentState().transcriptSegments.get().empty()) return;
  std::vector<std::string> segments = core_.currentState().transcriptSegments.get();
  bool replaced = false;
  for (const auto& [from, to] : pairs) {
    // An empty text is found at the start of every segment: the correction
    // would be put in front of the last one.
    if (from.empty()) continue;
    for (auto it = segments.rbegin(); it != segments.rend(); ++it) {
      const auto at = it->find(from);
      if (at == std::string::npos) continue;
      it->replace(at, from.size(), to);
      replaced = true;
      break;
    }
  }
  if (!replaced) return;
  std::string joined;
  for (const std::string& segment : segments) joined = joinWithSmartSpace(joined, segment);
  core_.updateState([&](const DareduzivState& state) {
    DareduzivState next = state.copyWith();
    next.errorMessage = state.errorMessage;
    next.recordingUploadStatus = state.recordingUploadStatus;
    next.transcriptSegments = std::move(segments);
    next.transcript = std::move(joined);
    return next;
  });
}

void DareduzivSessionController::onPhoneMicLost() {
  if (phoneLossSubscription_) {
    Unsubscribe cancel = std::move(phoneLossSubscription_);
    phoneLossSubscription_ = nullptr;
    cancel();
  }
  if (!*alive_) return;
  const DareduzivState state = core_.currentState();
  if (state.status == DareduzivStatus::idle || state.status == DareduzivStatus::error) return;
  log().warning("Phone microphone lost mid-session (status=" + std::string(memberName(state.status)) + ") — stopping",
                "phone_mic_lost_during_session");
  deps_.detached.spawn([this, state]() -> QCoro::Task<> { co_await stopForLostPhoneMic(state); });
}

QCoro::Task<> DareduzivSessionController::stopForLostPhoneMic(DareduzivState atLoss) {
  auto alive = alive_;
  if (atLoss.status != DareduzivStatus::stopping) {
    co_await services().sessionEnd.stop("phone_mic_lost");
  }
  const Steady::time_point deadline = clock().monotonicNow() + kPhoneStopWait;
  while (*alive && core_.currentState().status == DareduzivStatus::stopping && clock().monotonicNow() < deadline) {
    // The step waits on the clock's timer, so the stop's own completion and
    // engine events run in between.
    OneShot<bool> fired;
    clock().after(kPhoneStopPoll, [fired] { fired.set(true); });
    auto waiting = fired.wait();
    co_await waiting;
  }
  if (!*alive || DareduzivStateCore::isInProgress(core_.currentState().status)) co_return;
  const std::string notice = "Phone microphone disconnected — dictation stopped.";
  change([&notice](DareduzivState& next) { next.errorMessage = notice; });
  DictationOverlay& overlay = services().overlay;
  runOverlayTask([&overlay, &notice] { overlay.setError(notice); }, "show phone mic lost");
  clock().after(kErrorOverlayHide, [this, alive] {
    if (*alive && !DareduzivStateCore::isInProgress(core_.currentState().status)) services().overlay.hideNow();
  });
}

}  // namespace app
