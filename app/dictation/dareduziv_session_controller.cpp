#include "app/dictation/dareduziv_session_controller.h"

#include <exception>

#include "app/dictation/engine_push_payloads.h"
#include "app/dictation/engine_session_requests.h"
#include "app/dictation/start_guards.h"

namespace app {

DareduzivSessionController::DareduzivSessionController(DareduzivControllerDeps deps)
    : deps_(std::move(deps)),
      scheduler_(deps_.clock),
      core_(DareduzivStateCoreDeps{
          .sendDictatingStatus = [this](bool dictating) { deps_.services.phoneRelay.sendDictatingStatus(dictating); },
          .sendSessionStop = [this] { sendSessionStop(); },
      }),
      queue_([this] { return deps_.clock.monotonicNow(); }),
      tracker_(health_, deps_.services.telemetry,
               [this] {
                 const auto since = deps_.clock.wallNow().time_since_epoch();
                 return TimePoint::utc(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
               },
               [this] { startForegroundAppSampling(); }),
      perf_([this](std::string_view line) { deps_.debug(line); }, deps_.recordLatency),
      engineMicrophones_(deps_.engineMicrophones),
      engineWaits_([](std::string message) { return makeFailure<NetworkFailure>(std::move(message)); },
                   "Dictation ended before the engine replied"),
      resolver_(MicrophoneResolverDeps{
          .settings = deps_.audioSettings,
          .monitor = deps_.deviceMonitor,
          .engine = engineMicrophones_,
          .cache = micCache_,
          .deviceGeneration = [this] { return linkWatch_.deviceGeneration(); },
          .log = log(),
          .debug = [this](std::string_view line) { deps_.debug(line); },
      }),
      signedUrls_(SignedUrlPrefetchDeps{
          .post = deps_.postSignedUrls,
          .identity = deps_.uploadIdentity,
          .uuids = deps_.uuids,
          .detached = deps_.detached,
          .uploadsEnabled = deps_.uploadsEnabled,
          .log = log(),
          .debug = [this](std::string_view line) { deps_.debug(line); },
      }),
      events_(SessionEventDeps{
          .core = core_,
          .queue = queue_,
          .overlay = deps_.services.overlay,
          .log = log(),
          .debug = [this](std::string_view line) { deps_.debug(line); },
          .sendSessionStop = [this] { sendSessionStop(); },
          .forwardPause = [this](const AudioPauseEvent& event) { deps_.services.postEdit.onPauseEvent(event); },
          .refreshCaretAtSpeechStart =
              [this] {
                deps_.detached.spawn([this, alive = alive_]() -> QCoro::Task<> {
                  try {
                    co_await deps_.services.injection.refreshCaretContext();
                  } catch (const std::exception& error) {
                    if (*alive) deps_.debug(std::string("Speech-start caret refresh failed (errorType=") + typeid(error).name() + ")");
                  }
                });
              },
      }),
      linkWatch_(EngineLinkWatchDeps{
          .core = core_,
          .cache = micCache_,
          .log = log(),
          .onConnected = [this] { onLinkConnected(); },
          .stopWatchingDeviceChanges = [this] { stopWatchingDeviceChanges(); },
          .recordDropFailure = [this] { health_.recordFailure("websocket_dropped_during_session"); },
          .cancelSessionSubscriptions = [this] { cancelSessionSubscriptions(); },
          .endTranscriptSession = [this] { deps_.services.injection.endTranscriptSession(); },
          .showOverlayError = [this](const std::string& detail) { deps_.services.overlay.setError(detail); },
          .hideOverlayNow = [this] { deps_.services.overlay.hideNow(); },
          .after =
              [this](std::chrono::milliseconds delay, std::function<void()> action) {
                deps_.clock.after(delay, [alive = alive_, action = std::move(action)] {
                  if (*alive) action();
                });
              },
          .sendSessionStop = [this] { sendSessionStop(); },
          .sessionStopWritten = [this] { return sessionStopWritten_; },
      }),
      gate_(DareduzivSessionGateDeps{
          .readState = [this]() -> const DareduzivState& { return core_.currentState(); },
          .cancelDareduziv = [this](std::string trigger, std::string reason) {
            return deps_.services.sessionEnd.cancel(std::move(trigger), std::move(reason));
          },
          .log = TaggedLogger(deps_.logger, "DareduzivSessionGate"),
          .debug = [this](std::string_view line) { deps_.debug(line); },
          .listenToState = [this](std::function<void()> onChange) { return core_.addListener(std::move(onChange)); },
          .stopListening = [this](uiruntime::ListenerId id) { core_.removeListener(id); },
      }),
      midSessionSwitch_(MidSessionMicSwitchDeps{
          .settings = deps_.audioSettings,
          .engine = engineMicrophones_,
          .cache = micCache_,
          .overlay = deps_.services.overlay,
          .activeMicrophone = [this] { return events_.activeMicrophone(); },
          .setActiveMicrophone = [this](SessionEventHandlers::ActiveMicrophone active) {
            events_.setActiveMicrophone(std::move(active));
          },
          .currentSequence = [this] { return micSwitchSequence_; },
          .deviceGeneration = [this] { return linkWatch_.deviceGeneration(); },
          .persistMicPreference =
              [this](SelectedMicrophonePreference preference) {
                deps_.detached.spawn([this, preference, alive = alive_]() -> QCoro::Task<> {
                  if (*alive) co_await resolver_.persistMicPreference(preference);
                });
              },
          .log = log(),
          .debug = [this](std::string_view line) { deps_.debug(line); },
      }),
      idlePrewarm_(IdleMicPrewarmDeps{
          .settings = deps_.audioSettings,
          .engine = engineMicrophones_,
          .cache = micCache_,
          .currentSequence = [this] { return micSwitchSequence_; },
          .deviceGeneration = [this] { return linkWatch_.deviceGeneration(); },
          .log = log(),
          .debug = [this](std::string_view line) { deps_.debug(line); },
      }) {
  core_.addListener([this] {
    if (shellListener_) shellListener_();
  });
  if (deps_.listenScratchpadArmed) {
    scratchpadSubscription_ = deps_.listenScratchpadArmed([this, alive = alive_](bool armed) {
      if (*alive) scratchpadArmed_ = armed;
    });
  }
  linkListener_ = deps_.client.listenState([this](const CorvaneState& state) { onEngineLinkChanged(state); });
  turnTimingListener_ =
      deps_.client.turnTimings.listen([this](const TurnTimingEvent& row) { turnRows_.record(row->payload); });
  followStores();
}

DareduzivSessionController::~DareduzivSessionController() { dispose(); }

void DareduzivSessionController::dispose() {
  if (!*alive_) return;
  *alive_ = false;
  // The helpers still waiting on the engine finish now, while they are here.
  engineMicrophones_.end();
  engineWaits_.end();
  cancelSessionSubscriptions();
  dropEarlyCommits();
  stopWatchingDeviceChanges();
  for (const Unsubscribe& cancel : std::exchange(storeSubscriptions_, {})) cancel();
  if (const Unsubscribe cancel = std::exchange(scratchpadSubscription_, {})) cancel();
  deps_.client.cancelStateListener(linkListener_);
  deps_.client.turnTimings.cancel(turnTimingListener_);
}

void DareduzivSessionController::listen(std::function<void()> onChange) { shellListener_ = std::move(onChange); }

void DareduzivSessionController::startForegroundAppSampling() {
  // Not awaited; a datasource that cannot sample leaves the session's
  // diagnostics without target applications.
  deps_.detached.spawn([automation = deps_.textAutomation]() -> QCoro::Task<> {
    try {
      co_await automation->startForegroundAppPolling();
    } catch (...) {
    }
  });
}

void DareduzivSessionController::startDareduziv(const std::string& trigger, bool showOverlay) {
  StartOptions options{.trigger = trigger, .showOverlay = showOverlay};
  deps_.detached.spawn([this, options, alive = alive_]() -> QCoro::Task<> {
    if (!*alive) co_return;
    co_await start(options);
  });
}

void DareduzivSessionController::stopDareduziv(const std::optional<std::string>& trigger) {
  const std::string label = trigger.value_or("icon_click");
  deps_.detached.spawn([this, label, alive = alive_]() -> QCoro::Task<> {
    if (!*alive) co_return;
    co_await deps_.services.sessionEnd.stop(label);
  });
}

void DareduzivSessionController::change(const std::function<void(DareduzivState&)>& edit) {
  core_.updateState([&](const DareduzivState& state) {
    DareduzivState next = state.copyWith();
    edit(next);
    return next;
  });
}

void DareduzivSessionController::sendSessionStop() {
  // Without an open link nothing goes out: a drop while stopping then owes
  // the stop to the reconnect.
  if (deps_.client.hasOpenSocket()) sessionStopWritten_ = true;
  deps_.detached.spawn([&client = deps_.client]() -> QCoro::Task<> { co_await client.stopSession(); });
}

void DareduzivSessionController::runOverlayTask(std::function<void()> task, const std::string& label) {
  try {
    task();
  } catch (const std::exception& error) {
    log().warning("Overlay update failed (" + label + "): " + error.what());
  }
}

void DareduzivSessionController::hideOverlayLaterIfError() {
  deps_.clock.after(kErrorOverlayHide, [this, alive = alive_] {
    if (*alive && core_.currentState().errorMessage) deps_.services.overlay.hideNow();
  });
}

void DareduzivSessionController::failStart(const std::string& message, const std::string& trigger, StartBlock block) {
  dropEarlyCommits();
  change([&](DareduzivState& next) {
    next.status = DareduzivStatus::error;
    next.errorMessage = message;
    next.startBlocked = block;
  });
  deps_.services.overlay.setProcessing(false, "");
  showStartRefusal(message, trigger, true);
  hideOverlayLaterIfError();
  trackStartFailure(message, trigger);
}

void DareduzivSessionController::showStartRefusal(const std::string& message, const std::string& trigger,
                                                  bool inState) {
  DictationOverlay& overlay = deps_.services.overlay;
  if (trigger == "icon_click" || trigger == "onboarding_tour") {
    // The pill shows it too while it is up.
    overlay.setError(message);
    if (!inState) deps_.services.telemetry.showWarningSnackbar(message);
    return;
  }
  const bool wasShown = overlay.isShown();
  overlay.showRefusal(message);
  // A failed start's state hides it (hideOverlayLaterIfError); one that
  // leaves the state alone hides only what it showed.
  if (inState || wasShown) return;
  deps_.clock.after(kErrorOverlayHide, [this, alive = alive_, generation = core_.startGeneration()] {
    if (!*alive || core_.startGeneration() != generation) return;
    const DareduzivStatus status = core_.currentState().status;
    if (status != DareduzivStatus::connecting && status != DareduzivStatus::active) deps_.services.overlay.hideNow();
  });
}

void DareduzivSessionController::trackStartFailure(const std::string& message, const std::string& trigger) {
  TaggedLogger tracker(deps_.logger, "SessionTracker");
  tracker.warning("Dareduziv failed to start", "dareduziv_start_failed",
                  {{"trigger", trigger}, {"reason", classifyStartFailure(message)}}, {{"reason", message}});
  DictationTelemetry& telemetry = deps_.services.telemetry;
  const std::optional<std::string> session = telemetry.currentDareduzivSession();
  try {
    telemetry.reportCrashMessage("Dareduziv start failed: " + message);
    telemetry.trackDareduzivError("start_failed");
    base::Json payload = base::Json::object();
    payload["error_type"] = "start_failed";
    payload["error_message"] = message;
    payload["trigger"] = trigger;
    telemetry.sendEvent("ERROR", payload, session);
    telemetry.endDareduzivSession(tracker_.current().dareduzivId);
  } catch (const std::exception& error) {
    tracker.warning(std::string("Error tracking start failure: ") + error.what());
  }
  tracker_.releaseSession(session);
}

void DareduzivSessionController::onEngineLinkChanged(const CorvaneState& state) {
  if (!*alive_) return;
  linkWatch_.onEngineLinkState(state->connection, toUtf8(state->lastError.value_or(Text())));
}

void DareduzivSessionController::onLinkConnected() {
  deps_.detached.spawn([this]() -> QCoro::Task<> { co_await pushPersonalDictionary(); });
  watchDeviceChanges();
  signedUrls_.prefetchSignedUrls();
  deps_.detached.spawn([this]() -> QCoro::Task<> { co_await resolver_.prewarmBootMicrophone(); });
  deps_.services.overlay.ensureEngineInitialized();
}

QCoro::Task<> DareduzivSessionController::pushPersonalDictionary() {
  auto alive = alive_;
  deps_.detached.spawn([this, alive]() -> QCoro::Task<> {
    if (*alive) co_await pushCommandHints();
  });
  try {
    std::optional<std::vector<PersonalDictionaryEntry>> entries = deps_.dictionaryEntries();
    // A list not known yet (still loading, or failed) reaches the engine
    // when it is published. Pushed as an empty list it would wipe what the
    // engine holds from an earlier push, and the user's corrections would
    // stop applying to the words typed.
    if (!entries) co_return;
    co_await pushDictionaryEntries(std::move(*entries), deps_.dictionaryEnrichments());
  } catch (const std::exception& error) {
    if (*alive) log().warning(std::string("Error pushing personal dictionary: ") + error.what());
  }
}

QCoro::Task<> DareduzivSessionController::pushDictionaryEntries(std::vector<PersonalDictionaryEntry> entries,
                                                                std::vector<DictionaryEnrichment> enrichments) {
  if (deps_.client.state()->connection != EngineConnectionState::connected) co_return;
  auto alive = alive_;
  const std::size_t count = entries.size();
  const std::size_t enriched = enrichments.size();
  base::Json mapped;
  try {
    mapped = engineDictionaryEntries(entries, enrichments);
  } catch (const std::exception& error) {
    log().warning(std::string("Error pushing personal dictionary: ") + error.what());
    co_return;
  }
  const Outcome<Unit> pushed = co_await engineWaits_.pass(deps_.client.pushPersonalDictionary(std::move(mapped)));
  if (!*alive) co_return;
  if (pushed.ok()) {
    deps_.debug("Pushed " + std::to_string(count) + " personal dictionary entries (" + std::to_string(enriched) +
                " enriched) to engine");
  } else {
    log().warning("Failed to push personal dictionary: " + toUtf8(pushed.failure().message()));
  }
}

QCoro::Task<> DareduzivSessionController::pushCommandHints() {
  if (deps_.client.state()->connection != EngineConnectionState::connected) co_return;
  auto alive = alive_;
  base::Json payload;
  try {
    payload = commandHintsPayload(deps_.macroPhrases());
  } catch (const std::exception& error) {
    log().warning(std::string("Error pushing command hints: ") + error.what());
    co_return;
  }
  const auto listSize = [&](const char* key) {
    return payload.contains(key) ? payload[key].size() : std::size_t{0};
  };
  const std::string counts = std::to_string(listSize("first_words")) + " starters, " +
                             std::to_string(listSize("phrases")) + " macro phrases, " +
                             std::to_string(listSize("starter_phrases")) + " starter phrases";
  const Outcome<Unit> pushed = co_await engineWaits_.pass(configureCommandHints(deps_.client, std::move(payload)));
  if (!*alive) co_return;
  if (pushed.ok()) {
    deps_.debug("Pushed command hints: " + counts);
  } else {
    log().warning("Failed to push command hints: " + toUtf8(pushed.failure().message()));
  }
}

void DareduzivSessionController::watchDeviceChanges() {
  if (deviceChangeSubscription_ || !deps_.listenDeviceChanges) return;
  deviceChangeSubscription_ = deps_.listenDeviceChanges([this, alive = alive_](const AudioDeviceChangeEvent& event) {
    if (*alive) onAudioDeviceChange(event);
  });
}

void DareduzivSessionController::onAudioDeviceChange(const AudioDeviceChangeEvent& event) {
  const SessionEventHandlers::ActiveMicrophone active = events_.activeMicrophone();
  DeviceChangeMicAction action =
      planDeviceChange(active.localId, event, core_.currentState().status == DareduzivStatus::active);
  if (action.kind == DeviceChangeMicActionKind::ignore || !action.target) return;
  const std::int64_t sequence = ++micSwitchSequence_;
  const LocalInputDevice target = *action.target;
  if (action.kind == DeviceChangeMicActionKind::midSessionSwitch) {
    if (action.reason.find("current_device_removed") != std::string::npos) {
      log().info("Active local mic \"" + toUtf8(active.localLabel.value_or(Text())) + "\" (id=\"" +
                 toUtf8(active.localId.value_or(Text())) + "\") removed in device-change — falling back to \"" +
                 toUtf8(target->label) + "\"");
    }
    deps_.detached.spawn([this, target, sequence, action = std::move(action), alive = alive_]() -> QCoro::Task<> {
      if (*alive) co_await midSessionSwitch_.switchMicrophoneMidSession(target, sequence, action.devices, action.reason);
    });
    return;
  }
  micCache_.invalidate();
  deps_.detached.spawn([this, target, sequence, action = std::move(action), alive = alive_]() -> QCoro::Task<> {
    if (*alive) co_await idlePrewarm_.prewarmIdleMicrophone(target, sequence, action.devices, action.reason);
  });
}

void DareduzivSessionController::stopWatchingDeviceChanges() {
  if (!deviceChangeSubscription_) return;
  Unsubscribe cancel = std::move(deviceChangeSubscription_);
  deviceChangeSubscription_ = nullptr;
  cancel();
}

}  // namespace app
