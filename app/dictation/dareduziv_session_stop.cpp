// The orderly end of a session: the words spoken before the release reach
// the field, the engine stops and drains its last commits, a pending Flow
// fill or contextual edit takes the session's text, the session's
// subscriptions go, and the tracker saves the session. A newer start during
// the drain takes the engine and the overlay over (the stop still saves
// its own session); a cancel during the drain ends the stop without saving.
#include <exception>

#include "app/core/time/bounded_wait.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "base/text_forms.h"

namespace app {
namespace {

using namespace std::chrono_literals;

FailurePtr stopDisposed() { return makeFailure<NetworkFailure>("Disposed"); }

}  // namespace

struct DareduzivSessionController::StopContext {
  StopToken token = std::make_shared<const int>(0);
  std::int64_t generation = 0;
  std::optional<std::string> sessionId;
  std::optional<TimePoint> startedAt;
  std::optional<std::string> callerTrigger;
  std::string trigger;
  bool skipHistory = false;
  bool flowAtStop = false;
  bool contextualEdit = false;
  DareduzivState atEntry;
  SessionStatsFuture stats;
  std::shared_ptr<PendingStopRecord> record;
  // Held until the drain has ended: a press meanwhile waits for it.
  std::optional<SessionEndsUnderWay::Mark> draining;

  void readTracker(const TrackedSession& tracked) {
    if (tracked.dareduzivId) sessionId = tracked.dareduzivId;
    if (tracked.startedAt) startedAt = tracked.startedAt;
    trigger = callerTrigger.value_or(tracked.trigger);
    skipHistory = skipHistory || tracked.onboarding;
  }
  FinishedSession finished(const DareduzivState& state) const {
    return FinishedSession{
        .text = state.transcript,
        .skipHistory = skipHistory,
        .pipelineText = DareduzivSessionController::joinedChunks(state),
        .startedAt = startedAt,
        .sessionId = sessionId,
        .stats = stats,
        .trigger = trigger,
    };
  }
  // The state the stop saves: captured by a newer start, else the current.
  DareduzivState savedState(const DareduzivState& current) const {
    return record && record->capturedState ? *record->capturedState : current;
  }
};

QCoro::Task<Outcome<Unit>> DareduzivSessionController::runStop(std::optional<std::string> trigger) {
  const DareduzivState atEntry = core_.currentState();
  // The release of a press that waits for the last stop's drain: its
  // session stops once it has started.
  if (atEntry.status == DareduzivStatus::stopping && drainWaitingStart_ && !drainWaitingStart_->stopRequested) {
    log().info("Stop requested while the next start waits for the last stop's drain — it stops once started");
    drainWaitingStart_->stopRequested = std::move(trigger);
    co_return Unit{};
  }
  if (atEntry.status == DareduzivStatus::idle || atEntry.status == DareduzivStatus::stopping) co_return Unit{};
  const SessionEndsUnderWay::Mark underWay = endsUnderWay_.begin();
  noteStopRequested();
  log().info("Stopping dictation session");
  auto stop = std::make_shared<StopContext>();
  stop->draining.emplace(stopDrains_.begin());
  stop->atEntry = atEntry;
  stop->callerTrigger = std::move(trigger);
  stop->generation = core_.startGeneration();
  std::exception_ptr error;
  std::optional<Outcome<Unit>> result;
  try {
    result.emplace(co_await stopSteps(stop));
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    log().error("Unexpected error stopping dictation", "dareduziv_stop_failed", {}, error);
    std::exception_ptr recovery;
    try {
      recoverFailedStopOrCancel(stop->generation, "Stop");
    } catch (...) {
      recovery = std::current_exception();
    }
    exitStop(*stop);
    if (recovery) std::rethrow_exception(recovery);
    co_return makeFailure<UnknownFailure>("Stop failed: " + errorText(error));
  }
  exitStop(*stop);
  co_return std::move(*result);
}

void DareduzivSessionController::exitStop(const StopContext& stop) {
  if (stop.sessionId) {
    const auto found = stopDrainRecords_.find(*stop.sessionId);
    if (found != stopDrainRecords_.end() && found->second == stop.record) stopDrainRecords_.erase(found);
  }
  clearFillOwnerOf(stop.token);
}

QCoro::Task<Outcome<Unit>> DareduzivSessionController::stopSteps(std::shared_ptr<StopContext> stop) {
  auto alive = alive_;
  stop->skipHistory = core_.inAppTargetSession();
  stop->readTracker(tracker_.current());
  stop->flowAtStop = flowSession_;
  stop->contextualEdit = contextualEditSession_;
  if (stop->flowAtStop) {
    setFillOwner(FillOwner{PostSessionFill::flow, stop->token});
  } else if (stop->contextualEdit) {
    setFillOwner(FillOwner{PostSessionFill::contextualEdit, stop->token});
  }

  // A spoken command may still be on its way: give its words a moment.
  if ((stop->contextualEdit || stop->flowAtStop) && stop->atEntry.transcript.get().empty()) {
    for (int i = 0; i < 10; ++i) {
      co_await sleepFor(clock(), 50ms);
      if (!*alive) co_return stopDisposed();
      if (!core_.currentState().transcript.get().empty()) break;
    }
  }
  setFlowSession(false);
  flowPending_ = false;
  deps_.editModes->dropPendingMacroSnapshot();
  if (!stop->flowAtStop && !services().scratchpad.isOpenOrFlushing()) services().overlay.setFlowState("inactive", "");

  stop->generation = core_.startGeneration();
  change([](DareduzivState& next) { next.status = DareduzivStatus::stopping; });
  runPendingStartHook();
  const std::int64_t generation = stop->generation;
  pendingStartHook_ = PendingStartHook{stop->token, [this, generation] { drainCleanup(generation); }};
  try {
    deps_.editModes->onSessionEndLearning();
  } catch (const std::exception& failure) {
    log().warning(std::string("Passive learning session-end failed: ") + failure.what());
  }

  // A short press: the engine session may not be armed yet.
  if (!core_.sessionRunning()) {
    for (int i = 0; i < 40; ++i) {
      co_await sleepFor(clock(), 50ms);
      if (!*alive) co_return stopDisposed();
      if (auto ended = co_await checkStopSuperseded(stop, "during commit-arm wait")) co_return std::move(*ended);
      const DareduzivStatus status = core_.currentState().status;
      if (core_.sessionRunning() || status == DareduzivStatus::error || status == DareduzivStatus::idle) break;
    }
  }
  // The session's id is known only once the start has tracked it: the
  // statistics and the drain record are bound to the id read now, so that a
  // short press does not wait for another session's statistics nor leave
  // its record behind.
  stop->readTracker(tracker_.current());
  stop->stats = waitForSessionStats(stop->sessionId);
  OneShot<bool> stopped;
  if (stop->sessionId) {
    stop->record = std::make_shared<PendingStopRecord>();
    if (fillOwner_) stop->record->fillOwnerMode = fillOwner_->mode;
    stopDrainRecords_[*stop->sessionId] = stop->record;
    stopped = waitForPipelineStopped(*stop->sessionId);
  } else {
    stopped.set(false);
  }
  if (auto ended = co_await checkStopSuperseded(stop, "before engine stopSession")) co_return std::move(*ended);

  if (deps_.client.phoneAudioAttached()) {
    co_await deps_.client.drainPhoneAudio();
    if (!*alive) co_return stopDisposed();
    if (auto ended = co_await checkStopSuperseded(stop, "after phone audio drain")) co_return std::move(*ended);
  }
  deps_.client.stopRemoteAudioForwarding();
  sendSessionStop();
  deps_.scratchpadEdges->onSessionStopped();

  if (stop->flowAtStop || stop->contextualEdit) {
    if (!stop->flowAtStop) {
      spawnProcessingLabel("Applying edits…");
    }
  } else if (services().scratchpad.isOpenOrFlushing()) {
    services().overlay.setRecording(false);
    services().overlay.setProcessing(false, "");
    spawnPadReshow();
  } else {
    spawnOverlayHide();
  }

  auto drained = stopped.wait();
  co_await drained;
  if (!*alive) co_return stopDisposed();
  if (auto ended = co_await checkStopSuperseded(stop, "after drain")) co_return std::move(*ended);

  if (queue_.pendingDareduzivJobs() > 0) {
    co_await queue_.waitForDareduzivDrained(scheduler_, kQueueDrainWait);
    if (!*alive) co_return stopDisposed();
    if (queue_.pendingDareduzivJobs() > 0) {
      log().warning("InjectionGuard still queued after 1 s drain wait — proceeding with cleanup");
    }
  }
  if (pendingStartHook_ && pendingStartHook_->token == stop->token) {
    std::function<void()> cleanup = std::move(pendingStartHook_->run);
    pendingStartHook_.reset();
    cleanup();
  }
  // The clean-up ends the session's running, not its drain: the record
  // still takes the commits queued behind a slow field, and the session is
  // saved with what they typed.
  if (!co_await waitForQueuedCommits(stop->generation)) {
    log().warning("Dictation queue made no progress for " + std::to_string(kQueuedCommitStall.count() / 1000) +
                  " s after the drain — saving what was typed");
  }
  if (!*alive) co_return stopDisposed();

  std::optional<Outcome<Unit>> ended;
  if (stop->contextualEdit && !stop->flowAtStop) {
    stop->draining.reset();
    ended = co_await endContextualEdit(stop);
  } else if (stop->flowAtStop && cancelFlowRequested_) {
    cancelFlowRequested_ = false;
    clearFillOwnerOf(stop->token);
    log().info("Skipping Flow fill — cancel flow arrived while draining");
    deps_.editModes->skipFlowFill(stop->generation);
  } else if (stop->flowAtStop) {
    stop->draining.reset();
    ended = co_await endFlowFill(stop);
  }
  if (ended) co_return std::move(*ended);
  if (auto cancelled = co_await checkStopSuperseded(stop, "before save")) co_return std::move(*cancelled);
  // Drained: a press that waited takes over from here, the state this stop
  // saves captured first.
  stop->draining.reset();
  co_await saveStoppedSession(stop);
  co_return Unit{};
}

QCoro::Task<bool> DareduzivSessionController::waitForQueuedCommits(std::int64_t generation) {
  // A newer start has taken the state this stop saves: the queue's work is
  // the newer session's from then on.
  return waitWhileCommitsMove([this, generation] {
    return core_.startGeneration() == generation &&
           (queue_.pendingDareduzivJobs() > 0 || lateFieldCalls_.contains(generation));
  });
}

QCoro::Task<bool> DareduzivSessionController::waitForCommitsQueuedSoFar() {
  // A job behind every one queued so far: once it has run, so have they.
  OneShot<bool> reached;
  deps_.detached.spawn([this, reached] {
    return runQueued(
        [reached]() -> QCoro::Task<> {
          reached.set(true);
          co_return;
        },
        "Dictation queue mark failed unexpectedly", "commit_failed");
  });
  return waitWhileCommitsMove([reached] { return !reached.isSet(); });
}

QCoro::Task<bool> DareduzivSessionController::waitWhileCommitsMove(std::function<bool()> pending) {
  auto alive = alive_;
  while (*alive && pending()) {
    // A shot a stalled wait set is spent.
    if (commitProgress_.isSet()) commitProgress_ = OneShot<bool>();
    const OneShot<bool> progress = commitProgress_;
    TimerHandle stall = clock().after(kQueuedCommitStall, [progress] { progress.set(false); });
    auto moved = progress.wait();
    const bool progressed = co_await moved;
    stall.cancel();
    if (!progressed) co_return false;
  }
  co_return true;
}

QCoro::Task<std::optional<Outcome<Unit>>> DareduzivSessionController::checkStopSuperseded(
    std::shared_ptr<StopContext> stop, std::string label) {
  // A cancel of this session ended it: nothing is saved and nothing sent.
  if (core_.stoppedStartGeneration() == stop->generation) {
    log().info("Stop ended " + label + " — the session was cancelled");
    if (pendingStartHook_ && pendingStartHook_->token == stop->token) pendingStartHook_.reset();
    co_return Outcome<Unit>(Unit{});
  }
  if (core_.startGeneration() == stop->generation) co_return std::nullopt;
  log().info("Stop superseded " + label + " — skipping engine teardown");
  if (pendingStartHook_ && pendingStartHook_->token == stop->token) pendingStartHook_.reset();
  // The engine has drained: its last commits and reconciles may still be
  // queued behind a slow field, and this stop's record keeps them taken in
  // until they have run.
  const bool drained = label == "after drain" || label == "before save";
  if (stop->record && drained && !co_await waitForCommitsQueuedSoFar()) {
    log().warning("Dictation queue made no progress for " + std::to_string(kQueuedCommitStall.count() / 1000) +
                  " s after the drain — saving what was typed");
  }
  stop->draining.reset();
  const DareduzivState state = stop->savedState(core_.currentState());
  co_await trackerEnd_.onSessionStopped(stop->finished(state));
  log().info("Dareduziv stopped (" + std::to_string(state.commitCount) + " commits, superseded)");
  co_return Outcome<Unit>(Unit{});
}

QCoro::Task<> DareduzivSessionController::saveStoppedSession(std::shared_ptr<StopContext> stop) {
  const DareduzivState state = stop->savedState(core_.currentState());
  co_await trackerEnd_.onSessionStopped(stop->finished(state));
  log().info("Dareduziv stopped (" + std::to_string(state.commitCount) + " commits)");
}

QCoro::Task<std::optional<Outcome<Unit>>> DareduzivSessionController::endContextualEdit(
    std::shared_ptr<StopContext> stop) {
  auto alive = alive_;
  const std::string text = core_.currentState().transcript;
  clearFillOwnerOf(stop->token);
  if (!text.empty()) {
    co_await deps_.editModes->runContextualEdit(text, stop->generation);
    if (!*alive) co_return Outcome<Unit>(stopDisposed());
  } else {
    log().warning("Contextual edit: no spoken command after drain — committedText was empty");
    change([](DareduzivState& next) { next.errorMessage = "No command heard"; });
  }
  if (!*alive) co_return std::nullopt;
  const std::int64_t shownFor = core_.startGeneration();
  const std::optional<std::string> error = core_.currentState().errorMessage;
  if (!error) {
    services().overlay.setFlowState("complete", "");
    co_await sleepFor(clock(), 1500ms);
  } else {
    services().overlay.setProcessing(true, error->size() <= 35 ? *error : std::string("Edit failed"));
    services().overlay.setFlowState("error", "");
    co_await sleepFor(clock(), 2500ms);
  }
  if (*alive && core_.startGeneration() == shownFor) {
    services().overlay.setFlowState("inactive", "");
    services().overlay.setProcessing(false, "");
    settleOverlayAfterFill();
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<Outcome<Unit>>> DareduzivSessionController::endFlowFill(std::shared_ptr<StopContext> stop) {
  auto alive = alive_;
  co_await deps_.overlayEdges->showProcessingAfterRecording("Filling fields…");
  if (!*alive) co_return Outcome<Unit>(stopDisposed());
  const DareduzivState state = core_.currentState();
  const std::string text = state.transcript;
  clearFillOwnerOf(stop->token);
  log().info("Flow stop: accumulated " + std::to_string(toText(text).size()) + " chars, " +
             std::to_string(state.commitCount) + " commits: " + base::text_shape(text));
  co_await deps_.editModes->runFlowCommand(text, stop->generation);
  if (!*alive) co_return Outcome<Unit>(stopDisposed());
  if (core_.startGeneration() == stop->generation) {
    services().overlay.setRecording(false);
    services().overlay.setProcessing(false, "");
    if (!services().scratchpad.isOpenOrFlushing()) services().overlay.updateTranscript("");
    settleOverlayAfterFill();
  }
  co_return std::nullopt;
}

void DareduzivSessionController::settleOverlayAfterFill() {
  if (services().scratchpad.isOpenOrFlushing()) {
    spawnPadReshow();
  } else {
    spawnOverlayHide();
  }
}

namespace {

QCoro::Task<> showLabel(std::shared_ptr<OverlaySessionEdges> edges, std::string label) {
  co_await edges->showProcessingAfterRecording(label);
}

}  // namespace

// Started and not awaited; each holds the edge it uses.
void DareduzivSessionController::spawnOverlayHide() {
  deps_.detached.spawn([edges = deps_.overlayEdges] { return edges->hideOverlay(260ms); });
}

void DareduzivSessionController::spawnPadReshow() {
  deps_.detached.spawn([edges = deps_.scratchpadEdges] { return edges->reshowPadAfterSession(); });
}

void DareduzivSessionController::spawnProcessingLabel(std::string label) {
  deps_.detached.spawn([edges = deps_.overlayEdges, label] { return showLabel(edges, label); });
}

std::string DareduzivSessionController::joinedChunks(const DareduzivState& state) {
  std::string joined;
  for (const std::string& chunk : state.injectedChunks.get()) joined = joinWithSmartSpace(joined, chunk);
  return joined;
}

void DareduzivSessionController::drainCleanup(std::int64_t generation) {
  if (core_.startGeneration() != generation) {
    log().info("Skipping drain cleanup — session superseded by newer start (stopGen=" + std::to_string(generation) +
               " currentGen=" + std::to_string(core_.startGeneration()) + ")");
    return;
  }
  core_.setSessionRunning(false);
  contextualEditSession_ = false;
  core_.setInAppTargetSession(false);
  deps_.scratchpadEdges->endSessionCapture();
  cancelSessionSubscriptions();
  services().injection.endTranscriptSession();
  change([](DareduzivState& next) { next.status = DareduzivStatus::idle; });
}

void DareduzivSessionController::runPendingStartHook() {
  if (!pendingStartHook_) return;
  std::function<void()> hook = std::move(pendingStartHook_->run);
  pendingStartHook_.reset();
  hook();
}

void DareduzivSessionController::handOverFromDrainingStops() {
  for (auto& [id, record] : stopDrainRecords_) {
    if (!record->capturedState) record->capturedState = core_.currentState();
  }
  cancelFlowRequested_ = false;
  runPendingStartHook();
  flowPending_ = false;
  inFlightCommitIds_.clear();
  firstInjectionClockStart_ = clock().monotonicNow();
  lastInjectionTime_.reset();
}

void DareduzivSessionController::recoverFailedStopOrCancel(std::int64_t generation, const std::string& label) {
  if (!*alive_) return;
  if (core_.startGeneration() == generation) {
    // Commits still arriving for the failed session are no longer typed.
    cancelSessionSubscriptions();
    change([](DareduzivState& next) { next.status = DareduzivStatus::idle; });
    return;
  }
  log().info(label + " failed after supersede — leaving newer session intact (gen=" + std::to_string(generation) +
             " currentGen=" + std::to_string(core_.startGeneration()) + ")");
}

void DareduzivSessionController::setFlowSession(bool attached) {
  flowSession_ = attached;
  if (core_.currentState().flowActive != attached) {
    change([attached](DareduzivState& next) { next.flowActive = attached; });
  }
}

}  // namespace app
