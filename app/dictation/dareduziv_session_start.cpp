// The start of a session: guards, the reset for the new session, the
// overlay, the engine link, the microphone and the "session.start" request.
#include <exception>

#include "app/dictation/dareduziv_session_controller.h"
#include "app/dictation/engine_session_requests.h"
#include "app/dictation/start_guards.h"
#include "app/injection/in_app_text_target.h"

namespace app {


namespace {

FailurePtr disposedFailure() { return makeFailure<NetworkFailure>("Disposed"); }

std::string quoted(const std::optional<Text>& text) {
  std::string out(1, '"');
  out += toUtf8(text.value_or(Text()));
  out += '"';
  return out;
}

}  // namespace

QCoro::Task<Outcome<Unit>> DareduzivSessionController::start(StartOptions options) {
  auto alive = alive_;
  const std::string trigger = options.trigger;
  auto generation = std::make_shared<std::int64_t>(0);
  try {
    co_return co_await runStart(std::move(options), generation);
  } catch (const std::exception& error) {
    if (!*alive) co_return disposedFailure();
    // A newer start owns the session: this one's error must not stop it
    // (its "session.stop" and error state would end the newer dictation
    // while the user speaks into it).
    if (*generation != 0 && *generation != core_.startGeneration()) {
      log().info("Error in superseded start ignored (gen=" + std::to_string(*generation) +
                 " currentGen=" + std::to_string(core_.startGeneration()) + "): " + error.what());
      co_return makeFailure<UnknownFailure>(std::string("Start failed: ") + error.what());
    }
    log().error("Unexpected error starting dictation", "", {}, std::current_exception());
    sendSessionStop();
    failStart(std::string("Unexpected error: ") + error.what(), trigger);
    co_return makeFailure<UnknownFailure>(std::string("Start failed: ") + error.what());
  }
}

std::optional<Outcome<Unit>> DareduzivSessionController::refuseWhileSignedOut(const std::string& trigger) {
  // A logout put off until this dictation ended counts as signed out.
  if (services().settings.hasStoredLogin() && !gate_.deferred()) return std::nullopt;
  log().warning("Refusing dictation start while signed out (trigger=" + trigger + ")");
  services().overlay.flashSignedOutNotice();
  try {
    deps_.restoreWindowForRelogin();
  } catch (const std::exception& error) {
    TaggedLogger(deps_.logger, "SignedOutNotice")
        .warning(std::string("Could not restore main window for re-login: ") + error.what());
  }
  trackStartFailure("Please log in again.", trigger);
  return Outcome<Unit>(makeFailure<UnauthorizedFailure>("Please log in again."));
}

std::optional<Outcome<Unit>> DareduzivSessionController::refuseByUpdatePolicy(const std::string& trigger) {
  const auto since = clock().wallNow().time_since_epoch();
  const TimePoint now = TimePoint::utc(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
  const std::optional<UpdatePolicyBlock> block = updatePolicyBlock(
      services().settings.lastUpdateDecision(), services().settings.updateStaging(), trigger, now);
  if (!block) return std::nullopt;
  services().telemetry.sendEvent("UPDATE_POLICY_BLOCKED_DAREDUZIV_START", block->eventPayload, std::nullopt);
  log().info("Blocking dictation start due to update policy: " + block->reasonName);
  failStart(block->message, trigger, block->block);
  return Outcome<Unit>(makeFailure<UpdateBlockFailure>(block->message));
}

void DareduzivSessionController::resetForNewSession() {
  change([](DareduzivState& next) {
    next.status = DareduzivStatus::connecting;
    next.sttUpstream = SttUpstreamState::connecting;
    next.usingBackupProvider = false;
    clearSessionText(next);
    next.commitCount = 0;
    next.skippedOutOfOrderCommits = 0;
    next.noticeMessage.reset();
  });
  deps_.editModes->onSessionStartReset();
  core_.setSessionRunning(false);
  const Steady::time_point now = clock().monotonicNow();
  pressTime_ = now;
  sessionStartTime_ = now;
  sessionStartWall_ = clock().wallNow();
  marks_.emplace(now);
  timeToPipelineStarted_.reset();
  engineCaptureLiveMs_.reset();
  timeToSttConnected_.reset();
  stopRequestedAt_.reset();
  sessionStopWritten_ = false;
  firstTokenClock_.reset();
}

void DareduzivSessionController::askForFailedDictionary() {
  if (!deps_.reloadDictionaryIfFailed) return;
  deps_.reloadDictionaryIfFailed([this, alive = alive_](bool loaded) {
    if (!*alive || loaded) return;
    const DareduzivStatus status = core_.currentState().status;
    if (status != DareduzivStatus::connecting && status != DareduzivStatus::active) return;
    log().warning("Dictating without the personal dictionary: it could not be loaded");
    services().overlay.setWarningMessage(std::string(kWithoutDictionary));
    change([](DareduzivState& next) { next.noticeMessage = std::string(kWithoutDictionary); });
  });
}

QCoro::Task<Outcome<Unit>> DareduzivSessionController::runStart(StartOptions options,
                                                                 std::shared_ptr<std::int64_t> generation) {
  auto alive = alive_;
  const std::string& trigger = options.trigger;
  if (auto refused = refuseWhileSignedOut(trigger)) co_return *refused;
  DareduzivStatus status = core_.currentState().status;
  if (status == DareduzivStatus::active) co_return Unit{};
  if (pendingEditApplication_) {
    log().info("Blocking dictation request — Edits still applying (trigger=" + trigger + ")");
    showStartRefusal("Edits still applying", trigger, false);
    co_return makeFailure<SessionBusyFailure>("Edits still applying");
  }
  // A start already waiting for the last stop's drain is as good as
  // connecting.
  if (status == DareduzivStatus::connecting || (status == DareduzivStatus::stopping && drainWaitingStart_)) {
    log().info("Ignoring start request while dictation is already connecting (trigger=" + trigger + ")");
    co_return Unit{};
  }
  // A press while the last stop still drains: its last commits and its
  // turn's reconcile are still on their way to the field, and a start now
  // would leave them no session to land in. The microphone is primed at
  // once, so that nothing said meanwhile is lost, and the start waits for
  // that drain (bounded).
  std::optional<std::optional<std::string>> stopAfterStart;
  if (status == DareduzivStatus::stopping && stopDrains_.count() > 0) {
    log().info("Start requested while stopping — waiting for the last stop's drain (trigger=" + trigger + ")");
    const std::int64_t accountAtPress = accountGeneration_;
    const DrainWaitingStart waited = co_await waitForStopDrains();
    if (!*alive) co_return disposedFailure();
    if (waited.cancelled) {
      log().info("Start cancelled while waiting for the last stop's drain (trigger=" + trigger + ")");
      co_return Unit{};
    }
    // The press was the account's that has gone.
    if (accountGeneration_ != accountAtPress) {
      log().info("Start dropped: the signed-in account changed while it waited (trigger=" + trigger + ")");
      co_return Unit{};
    }
    if (auto refused = refuseWhileSignedOut(trigger)) co_return *refused;
    stopAfterStart = waited.stopRequested;
    status = core_.currentState().status;
  }
  // The last session's text: the words said for a "start flow" heard after
  // its release, which this session's box then starts with.
  const SharedValue<std::string> heardAtPress = core_.currentState().transcript;
  if (status == DareduzivStatus::stopping) {
    log().info("Start requested while stopping — superseding prior session (trigger=" + trigger + ")");
  }
  if (auto refused = refuseByUpdatePolicy(trigger)) co_return *refused;

  auto start = std::make_shared<StartContext>();
  start->options = options;
  start->generation = core_.beginStart();
  *generation = start->generation;
  handOverFromDrainingStops();
  resetForNewSession();
  askForFailedDictionary();
  // Let go while the start waited: the session stops as one released
  // during its start does.
  if (stopAfterStart) {
    deps_.detached.spawn([this, alive, stopTrigger = *stopAfterStart]() -> QCoro::Task<> {
      if (*alive) co_await runStop(stopTrigger);
    });
  }
  // A practice field of the program took the press: the session is not
  // the user's dictation, and is kept out of the history.
  core_.setInAppTargetSession(inAppTargetTakesDictation(*deps_.inAppTarget));
  if (options.flowMode) clearCarriedAssistantInstruction();
  const bool resumeAssistant = carriedAssistantInstruction_.has_value();
  start->contextualEditSession = options.contextualEdit || resumeAssistant;
  contextualEditSession_ = start->contextualEditSession;
  try {
    services().postEdit.onSessionStartLearning();
  } catch (const std::exception& error) {
    log().warning(std::string("Passive learning session-start failed: ") + error.what());
  }

  // A "start flow" that landed after the last release opens this session's
  // box, unless this session records a contextual edit.
  std::optional<PlaceholderSession> pendingFlow = deps_.editModes->takePendingStartFlow();
  if (start->contextualEditSession) pendingFlow.reset();
  const std::string carriedTranscript = pendingFlow ? heardAtPress.get() : std::string();
  start->isFlowSession = options.flowMode || pendingFlow.has_value();
  setFlowSession(false);
  flowPending_ = start->isFlowSession;
  if (!start->isFlowSession) deps_.editModes->clearRerunSession();

  if (options.showOverlay) {
    if (start->isFlowSession || start->contextualEditSession) {
      co_await showOverlayForListeningSession(false);
      if (!*alive) co_return disposedFailure();
    } else {
      const bool keep = services().scratchpad.isOpenOrFlushing();
      deps_.detached.spawn([this, keep, alive]() -> QCoro::Task<> {
        if (*alive) co_await showOverlayForListeningSession(keep);
      });
    }
  }
  services().scratchpad.beginCapture(start->contextualEditSession, start->isFlowSession);
  if (start->contextualEditSession && !start->isFlowSession) {
    const bool prepared = co_await services().scratchpad.prepareForContextualEdit();
    if (!*alive || !prepared) co_return disposedFailure();
    if (core_.isStartSuperseded(start->generation)) co_return Unit{};
    services().overlay.setFlowState("recording", "Contextual Edit");
  }
  if (resumeAssistant) log().info("Contextual edit: resuming \"start assistant\" heard after release");
  if (pendingFlow) {
    log().info("Flow: resuming \"start flow\" heard after release");
    deps_.editModes->resumeStartFlow(*std::move(pendingFlow), carriedTranscript);
  } else if (start->isFlowSession) {
    services().overlay.setFlowState("pending", "Autofill");
    const bool activated = co_await deps_.editModes->activateFlowFromContext();
    if (!*alive) co_return disposedFailure();
    if (!activated) {
      log().info(std::string("Flow pending: waiting for macro insertion or \"flow mode\"") +
                 (deps_.editModes->hasRerunSession() ? " (session available for re-run)" : ""));
    }
  }

  services().postEdit.resetForSession();
  start->noAutoPunctuation = services().settings.noAutoPunctuation();
  const std::optional<FeatureFlag> flags = services().settings.featureFlags();
  start->syncCaretConversationContext = flags && (*flags)->assemblySyncApiEnabled;
  start->stt = co_await services().settings.resolveSessionSttMode(flags);
  if (!*alive) co_return disposedFailure();
  services().injection.startTranscriptSession(start->noAutoPunctuation);
  services().injection.resetCommandState();
  const Outcome<Unit> connected = co_await engineWaits_.pass(deps_.client.connect());
  if (!*alive) co_return disposedFailure();
  if (!connected.ok()) {
    failStart(toUtf8(connected.failure().message()), trigger);
    co_return connected;
  }
  co_return co_await continueStartAfterConnect(std::move(start));
}

void DareduzivSessionController::spawnPrimeCapture(std::string device, std::string endpoint, std::string engineRef) {
  deps_.detached.spawn([this, alive = alive_, device, endpoint, engineRef]() -> QCoro::Task<> {
    const Outcome<Unit> primed = co_await engineWaits_.pass(primeCapture(deps_.client));
    if (!*alive || primed.ok()) co_return;
    log().warning("Mic prime_capture soft-failed: " + toUtf8(primed.failure().message()) + " (device=" + device +
                  ", endpoint=" + endpoint + ", engineRef=" + engineRef + ")");
  });
}

QCoro::Task<DareduzivSessionController::DrainWaitingStart> DareduzivSessionController::waitForStopDrains() {
  auto alive = alive_;
  drainWaitingStart_.emplace();
  // The phone's audio needs no local microphone.
  const bool primes = !services().phoneRelay.phoneMicLive();
  const Steady::time_point deadline = clock().monotonicNow() + kPressDrainWait;
  Steady::time_point renewal = clock().monotonicNow();
  while (*alive && stopDrains_.count() > 0 && !drainWaitingStart_->cancelled) {
    const Steady::time_point now = clock().monotonicNow();
    if (now >= deadline) {
      log().warning("The last stop still drains after " + std::to_string(kPressDrainWait.count()) +
                    " ms — starting anyway");
      break;
    }
    if (primes && now >= renewal) {
      spawnPrimeCapture("\"\"", "\"\"", "\"\"");
      renewal = now + kPrimeRenewal;
    }
    const auto until = std::min(deadline, primes ? renewal : deadline) - now;
    OneShot<bool> woken;
    stopDrains_.whenNone().onSet([woken](bool) { woken.set(true); });
    TimerHandle timer = clock().after(std::chrono::ceil<std::chrono::milliseconds>(until),
                                      [woken] { woken.set(false); });
    auto waiting = woken.wait();
    co_await waiting;
    timer.cancel();
  }
  DrainWaitingStart waited = *alive ? *drainWaitingStart_ : DrainWaitingStart{};
  if (*alive) drainWaitingStart_.reset();
  co_return waited;
}

QCoro::Task<> DareduzivSessionController::showOverlayForListeningSession(bool keepTranscript) {
  auto alive = alive_;
  const std::int64_t generation = core_.startGeneration();
  TaggedLogger useCase(deps_.logger, "ShowOverlayForListeningSession");
  bool shown = false;
  try {
    shown = co_await services().overlay.showOverlay(keepTranscript);
  } catch (const std::exception& error) {
    if (*alive) log().warning(std::string("Overlay show for listening session failed: ") + error.what());
    co_return;
  }
  if (!shown || !*alive) co_return;
  if (generation != core_.startGeneration()) {
    deps_.debug("Skipping overlay recording arm — start " + std::to_string(generation) +
                " no longer owns the session");
    co_return;
  }
  if (core_.isListening()) {
    services().overlay.setRecording(true);
    services().overlay.setProcessing(false, "");
    if (marks_) marks_->mark("overlay_starting", clock().monotonicNow());
    co_return;
  }
  useCase.info("Skipping late overlay recording arm — session no longer listening (status=" +
               std::string(memberName(core_.currentState().status)) + ")");
  services().overlay.setRecording(false);
  services().overlay.hideNow();
}

QCoro::Task<Outcome<Unit>> DareduzivSessionController::continueStartAfterConnect(
    std::shared_ptr<StartContext> start) {
  auto alive = alive_;
  const std::string trigger = start->options.trigger;
  const bool phoneWasLive = services().phoneRelay.phoneMicLive();
  // A failed resolution ends the start with the microphone's own message.
  const auto keepMicrophone = [&](const MicResolution& resolved) {
    if (!resolved.ok()) {
      failStart(toUtf8(resolved.failure().message()), trigger);
      return false;
    }
    start->mic = resolved.value();
    return true;
  };
  if (!phoneWasLive) {
    EngineMicPreselect preselect(EngineMicPreselectDeps{
        .cache = micCache_,
        .loadPreference = [this] { return deps_.audioSettings.loadMicPreference(); },
        .resolveSelectedMicrophone = [this] { return resolver_.resolveSelectedMicrophone(); },
        .engineConnected = [this] { return engineMicrophones_.isConnected(); },
        .deviceGeneration = [this] { return linkWatch_.deviceGeneration(); },
        .log = log(),
    });
    const MicResolution resolved = co_await preselect.run();
    if (!*alive) co_return disposedFailure();
    if (!keepMicrophone(resolved)) co_return resolved.failurePtr();
  }
  if (marks_) marks_->mark("mic_resolve_done", clock().monotonicNow());
  start->phoneAudio = services().phoneRelay.phoneMicLive();
  if (phoneWasLive && !start->phoneAudio && !start->mic) {
    const MicResolution resolved = co_await resolver_.resolveSelectedMicrophone();
    if (!*alive) co_return disposedFailure();
    if (!keepMicrophone(resolved)) co_return resolved.failurePtr();
  }
  if (!start->phoneAudio) {
    if (marks_) marks_->mark("prime_capture_fired", clock().monotonicNow());
    std::string device;
    std::string endpoint;
    std::string engineRef;
    if (start->mic) {
      device = quoted((*start->mic)->localLabel);
      endpoint = quoted((*start->mic)->engineWindowsEndpointId);
      engineRef = "\"" + toUtf8(engineRefText(*start->mic)) + "\"";
    } else {
      device = endpoint = engineRef = "\"\"";
    }
    spawnPrimeCapture(device, endpoint, engineRef);
  }
  start->urls = signedUrls_.takeSignedUrlsForStart(trigger == "onboarding_tour");
  start->startAttemptId = toUtf8(deps_.uuids.newUuid());
  activeStartAttemptId_ = start->startAttemptId;
  events_.setActiveStartAttemptId(start->startAttemptId);
  if (marks_) marks_->mark("start_session_rpc_begin", clock().monotonicNow());
  try {
    if (services().meditech.needsStartProbe()) {
      TaggedLogger(deps_.logger, "DareduzivTarget").info("MEDITECH re-probe at dictation start");
      services().meditech.probeFocusedControl();
    }
  } catch (const std::exception& error) {
    deps_.debug(std::string("MEDITECH re-probe at start skipped (errorType=") + typeid(error).name() + ")");
  }
  SessionStartRequest request{
      .wavSignedUrl = start->urls.wavUrl,
      .metaSignedUrl = start->urls.metaUrl,
      .websocketAudio = start->phoneAudio,
      .startAttemptId = start->startAttemptId,
      .dareduzivId = start->urls.dareduzivId,
      .literalTranscript = start->contextualEditSession,
      .cernerSectionDemo = services().settings.cernerSectionDemo(),
      .noAutoPunctuation = start->noAutoPunctuation,
      .syncCaretConversationContext = start->syncCaretConversationContext,
      .sttMode = start->stt.mode,
      .authToken = start->stt.authToken,
      .buildChannel = services().settings.buildChannel(),
  };
  holdEarlyCommits(start->urls.dareduzivId);
  Outcome<EngineSessionStartResult> started = co_await engineWaits_.pass(startSession(deps_.client, std::move(request)));
  if (!*alive) co_return disposedFailure();
  if (marks_) marks_->mark("start_session_rpc_done", clock().monotonicNow());
  if (core_.isStartSuperseded(start->generation)) co_return Unit{};
  if (started.ok()) {
    services().settings.setCurrentSttMode(start->stt.mode);
    try {
      co_await services().injection.refreshCaretContext();
    } catch (const std::exception& error) {
      if (*alive) deps_.debug(std::string("Speech-start caret refresh failed (errorType=") + typeid(error).name() + ")");
    }
    if (!*alive) co_return disposedFailure();
  }
  start->stopRequestedDuringStart = stopRequestedAt_.has_value();
  if (!started.ok()) {
    sendSessionStop();
    failStart(toUtf8(started.failure().message()), trigger);
    co_return started.failurePtr();
  }
  co_return co_await activateStartedSession(std::move(start), started.value());
}

}  // namespace app
