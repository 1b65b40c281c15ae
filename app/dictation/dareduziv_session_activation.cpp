// A started engine session becomes the active dictation: the opened
// microphone is checked, phone audio wired, the session's listeners
// installed, the state moved to active (or stopping when the user already
// let go) and the start's timing recorded.
#include "app/dictation/dareduziv_session_controller.h"
#include "app/dictation/opened_microphone_check.h"

namespace app {
namespace {

std::chrono::microseconds micros(auto duration) {
  return std::chrono::duration_cast<std::chrono::microseconds>(duration);
}

}  // namespace

QCoro::Task<Outcome<Unit>> DareduzivSessionController::activateStartedSession(std::shared_ptr<StartContext> start,
                                                                              EngineSessionStartResult result) {
  const std::string trigger = start->options.trigger;
  // The stop asked for during the start gave up waiting for this session
  // and has put the controller back to idle: no stop is left to drain the
  // session the engine opened, so it ends here (it was saved already).
  if (start->stopRequestedDuringStart && core_.currentState().status == DareduzivStatus::idle) {
    log().info("Start completed after its stop had finished — ending the engine session");
    dropEarlyCommits();
    sendSessionStop();
    co_return Unit{};
  }
  const OpenedMicrophoneVerdict verdict =
      checkOpenedMicrophone(start->mic, start->phoneAudio, result->openedDevice, result->fallbackReason, log());
  if (verdict.invalidateCache) micCache_.invalidate();
  if (verdict.failClosed) {
    sendSessionStop();
    failStart(*verdict.failClosed, trigger);
    co_return makeFailure<AudioFailure>(*verdict.failClosed);
  }
  if (verdict.warning) services().overlay.setWarningMessage(*verdict.warning);
  events_.setActiveMicrophone({verdict.activeLocalMicId, verdict.activeLocalMicLabel, verdict.activeEngineDeviceId});

  if (start->phoneAudio) {
    std::optional<PhoneAudioStream> phoneStream = services().phoneRelay.audioStream();
    if (!phoneStream) {
      log().warning(
          "Remote audio source disconnected after session start — aborting to prevent silent no-transcription "
          "session");
      sendSessionStop();
      failStart("Phone microphone disconnected", trigger);
      co_return makeFailure<AudioFailure>("Phone microphone disconnected");
    }
    deps_.client.startRemoteAudioForwarding(std::move(*phoneStream));
    log().info("Remote audio forwarding started (phone mic active)");
  }

  listenToSessionEvents();
  // Watched only once the session's listeners are installed: installing
  // them cancels the subscriptions of an earlier session, this one's loss
  // watch among them.
  if (start->phoneAudio) watchPhoneMicLoss();
  // The turns of a stop still draining keep their tracking: that session's
  // late reconcile is still to come, and this session numbers its turns
  // from 0 again.
  std::vector<Text> draining;
  for (const auto& [id, record] : stopDrainRecords_) draining.push_back(toText(id));
  services().injection.startSessionTurns(result->sessionId, draining);
  deps_.detached.spawn([this, alive = alive_]() -> QCoro::Task<> {
    if (*alive) co_await pushPersonalDictionary();
  });
  core_.setSessionRunning(true);
  flushHeldOverlayText();
  releaseEarlyCommits(result->sessionId);
  const auto& lastStatus = deps_.client.lastSttStatus();
  const SttUpstreamState upstream = lastStatus ? (*lastStatus)->state : SttUpstreamState::connecting;
  const std::string dareduzivId = start->urls.dareduzivId;

  if (start->stopRequestedDuringStart) {
    log().info("Start completed after stop was requested — arming commit drain without entering active");
    sendSessionStop();
    change([upstream](DareduzivState& next) {
      next.status = DareduzivStatus::stopping;
      next.engineConnection = EngineConnectionState::connected;
      next.sttUpstream = upstream;
    });
    tracker_.onSessionStarted(dareduzivId, trigger);
    co_return Unit{};
  }

  change([upstream](DareduzivState& next) {
    next.status = DareduzivStatus::active;
    next.engineConnection = EngineConnectionState::connected;
    next.sttUpstream = upstream;
  });
  services().overlay.setRecording(true);
  services().overlay.setProcessing(false, "");
  if (marks_) marks_->mark("overlay_connecting", clock().monotonicNow());
  if (upstream == SttUpstreamState::connected) onSttUpstreamConnected(false, std::nullopt);
  const auto& lifecycle = deps_.client.lastLifecycleEvent();
  const auto arrivedAt = deps_.client.lastLifecycleEventAt();
  if (lifecycle && arrivedAt && (*lifecycle)->type == U"pipeline.started") recordPipelineStarted(*lifecycle, *arrivedAt);
  tracker_.onSessionStarted(dareduzivId, trigger);
  // Recognition failed for good before the session was counted as started
  // (the backend unreachable at the start): the session ends as a failed
  // one, shown as such, instead of recording into nothing.
  if (upstream == SttUpstreamState::failed) {
    const SttUpstreamStatusEvent failed = *lastStatus;
    onSttTerminalFailure(failed);
    co_return makeFailure<NetworkFailure>(core_.currentState().errorMessage.value_or("Recognition failed"));
  }
  const Steady::time_point now = clock().monotonicNow();
  if (pressTime_) {
    const auto toStart = micros(now - *pressTime_);
    perf_.recordLatency("dareduziv_start", toStart.count() / 1000);
    health_.setTimeToStart(toStart);
    pressTime_.reset();
  }
  if (engineCaptureLiveMs_) health_.setTimeToAudioFeed(std::chrono::milliseconds(*engineCaptureLiveMs_));
  if (timeToPipelineStarted_) health_.setTimeToPipelineStarted(*timeToPipelineStarted_);
  if (timeToSttConnected_) health_.setTimeToSttConnected(*timeToSttConnected_);
  activeSince_ = sessionStartTime_.value_or(now);
  firstTokenClock_ = now;
  log().info("Dareduziv session active");
  co_return Unit{};
}

void DareduzivSessionController::recordPipelineStarted(const EnginePipelineLifecycleEvent& event,
                                                       std::chrono::system_clock::time_point arrivedAt) {
  if (timeToPipelineStarted_ || !sessionStartWall_) return;
  timeToPipelineStarted_ = micros(arrivedAt - *sessionStartWall_);
  if (!engineCaptureLiveMs_) engineCaptureLiveMs_ = event->captureLiveMs;
  if (marks_) {
    marks_->mark("pipeline_started_received", marks_->start() + (arrivedAt - *sessionStartWall_));
  }
  if (engineCaptureLiveMs_) health_.setTimeToAudioFeed(std::chrono::milliseconds(*engineCaptureLiveMs_));
  health_.setTimeToPipelineStarted(*timeToPipelineStarted_);
  log().info(marks_ && !marks_->marks().empty() ? marks_->breakdownLine(engineCaptureLiveMs_)
                                                : std::string("start_path_breakdown (timing clock missing)"));
  log().info(captureLiveLine(engineCaptureLiveMs_, timeToPipelineStarted_->count() / 1000,
                             toUtf8(event->fallbackReason), event->openedDevice));
}

void DareduzivSessionController::onSttUpstreamConnected(bool recordTiming,
                                                        const std::optional<SttUpstreamStatusEvent>& status) {
  if (!*alive_ || core_.currentState().status != DareduzivStatus::active) return;
  const bool backup =
      core_.currentState().usingBackupProvider || (status && (*status)->code == U"provider_failover");
  if (sessionStartTime_ && !timeToSttConnected_) {
    timeToSttConnected_ = micros(clock().monotonicNow() - *sessionStartTime_);
    if (recordTiming) health_.setTimeToSttConnected(*timeToSttConnected_);
  }
  log().info(std::string("STT upstream connected — overlay live") + (backup ? " (backup provider)" : ""));
  change([backup](DareduzivState& next) {
    next.sttUpstream = SttUpstreamState::connected;
    next.usingBackupProvider = backup;
  });
  DictationOverlay& overlay = services().overlay;
  runOverlayTask([&overlay] { overlay.setWarningMessage(std::nullopt); }, "clear degraded warning");
  runOverlayTask([&overlay] { overlay.setProcessing(false, ""); }, "clear reconnecting spinner");
  overlay.setRecording(true);
}

void DareduzivSessionController::flushHeldOverlayText() {
  if (!carriedAssistantInstruction_) return;
  const std::string text = std::move(*carriedAssistantInstruction_);
  carriedAssistantInstruction_.reset();
  if (core_.currentState().assistantInstructionPending) {
    change([](DareduzivState& next) { next.assistantInstructionPending = false; });
  }
  if (text.empty()) return;
  change([&text](DareduzivState& next) { next.transcript = text; });
  services().overlay.updateTranscript(text);
}

void DareduzivSessionController::watchPhoneMicLoss() {
  if (phoneLossSubscription_) std::exchange(phoneLossSubscription_, nullptr)();
  phoneLossSubscription_ = services().phoneRelay.listenMicLost([this] { onPhoneMicLost(); });
}

}  // namespace app
