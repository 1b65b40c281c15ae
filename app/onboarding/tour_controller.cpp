#include "app/onboarding/tour_controller.h"

#include <algorithm>
#include <array>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/onboarding/tour_progress_store.h"
#include "app/shell/home/dareduziv_state.h"

namespace app {

namespace {

constexpr std::string_view kTag = "TourController";
constexpr std::string_view kStartFailedMessage = "Couldn't start dictation. Check your microphone and try again.";
// The failing checks whose advice a refused tour shows, in the order the
// results list them.
constexpr std::array<std::string_view, 4> kAdvisedChecks{"network_connected", "engine_connectable", "vestrel_ws",
                                                         "onboarding_health"};

TourControllerState idleState(std::optional<Text> aborted = std::nullopt) {
  return TourControllerState({.activeTourId = std::nullopt,
                              .stepIndex = 0,
                              .furthestStepIndex = 0,
                              .abortedTourId = std::move(aborted)});
}

std::string stepIdOf(const TourControllerState& state) {
  const std::optional<WalkthroughStep> step = currentStep(state);
  return step ? toUtf8((*step)->id) : std::string();
}

// A task whose failure only warns, under `what`.
using OutcomeTask = std::function<QCoro::Task<Outcome<Unit>>()>;
QCoro::Task<> warnOnFailure(LoggingService* logging, std::string what, OutcomeTask start) {
  QCoro::Task<Outcome<Unit>> running = start();
  const Outcome<Unit> outcome = co_await std::move(running);
  if (!outcome.ok()) logging->warning(what + toUtf8(outcome.failure().message()), kTag, LogDetails{});
}

}  // namespace

TourController::TourController(TourControllerDeps deps) : deps_(std::move(deps)), state_(idleState()) {
  deps_.practice.setInAppTargetEnabled(false);
  dictationActive_ = deps_.dictation.status() == DareduzivStatus::active;
}

TourController::~TourController() {
  *alive_ = false;
  deps_.practice.setInAppTargetEnabled(false);
  deps_.practice.clearInAppTargetCallbacks();
}

void TourController::setState(TourControllerState next) {
  state_ = std::move(next);
  if (onChange_) onChange_();
}

void TourController::send(std::string_view action, base::Json payload) {
  if (deps_.track) deps_.track(action, payload);
}

void TourController::startTour(TextView tourId, bool userInitiated, bool runHealthCheck) {
  const std::optional<WalkthroughTour> tour = findTourById(tourId);
  if (!tour) return;
  if (needsSiteEhr(*tour) && !deps_.siteEhrSupportsDictation()) {
    deps_.logging.info("Not opening " + toUtf8(tourId) + ": the site EHR has no dictation support", kTag);
    return;
  }
  if (runHealthCheck && (userInitiated || !deps_.health.lastGood())) {
    pendingTourId_ = Text(tourId);
    reportHealthFailure_ = userInitiated;
    deps_.health.run();
    return;
  }
  beginTour(tourId);
}

void TourController::beginTour(TextView tourId) {
  const std::optional<WalkthroughTour> tour = findTourById(tourId);
  if (!tour) return;
  if (state_->activeTourId && *state_->activeTourId != tourId) dismiss();
  startFailureShown_ = false;
  ++generation_;
  deps_.practice.resetPracticeText();
  setState(TourControllerState({.activeTourId = Text(tourId), .stepIndex = 0, .furthestStepIndex = 0,
                                .abortedTourId = std::nullopt}));
  base::Json payload = base::json_object_with_room(2);
  payload["tour_id"] = toUtf8(tourId);
  payload["step_id"] = toUtf8((*tour)->steps[0]->id);
  send("TOUR_STARTED", std::move(payload));
  syncStepEffects();
}

void TourController::next() {
  const std::optional<WalkthroughTour> tour = activeTour(state_);
  if (!tour) return;
  const std::int64_t n = state_->stepIndex + 1;
  if (n >= static_cast<std::int64_t>((*tour)->steps.size())) {
    endTour(TourStatus::completed);
    return;
  }
  setState(TourControllerState({.activeTourId = state_->activeTourId,
                                .stepIndex = n,
                                .furthestStepIndex = std::max(state_->furthestStepIndex, n),
                                .abortedTourId = state_->abortedTourId}));
  base::Json payload = base::json_object_with_room(4);
  payload["tour_id"] = toUtf8((*tour)->id);
  payload["step_id"] = stepIdOf(state_);
  payload["step_index"] = n;
  payload["advance_method"] = advanceMethod_;
  send("TOUR_STEP", std::move(payload));
  advanceMethod_ = "manual";
  syncStepEffects();
}

void TourController::previous() {
  const std::optional<WalkthroughTour> tour = activeTour(state_);
  if (!tour || state_->stepIndex == 0) return;
  setState(TourControllerState({.activeTourId = state_->activeTourId,
                                .stepIndex = state_->stepIndex - 1,
                                .furthestStepIndex = state_->furthestStepIndex,
                                .abortedTourId = state_->abortedTourId}));
  base::Json payload = base::json_object_with_room(4);
  payload["tour_id"] = toUtf8((*tour)->id);
  payload["step_id"] = stepIdOf(state_);
  payload["step_index"] = state_->stepIndex;
  payload["advance_method"] = "previous";
  send("TOUR_STEP", std::move(payload));
  advanceMethod_ = "manual";
  syncStepEffects();
}

void TourController::secondary() {
  const std::optional<WalkthroughStep> step = currentStep(state_);
  if (!step) return;
  switch ((*step)->secondaryAction) {
    case SecondaryAction::advance:
      advanceMethod_ = "secondary";
      next();
      return;
    case SecondaryAction::useDefaultMic:
      clearMicPreference();
      advanceMethod_ = "secondary";
      next();
      return;
    case SecondaryAction::openVoiceCommands:
      // The card opens the voice command list itself.
      return;
    case SecondaryAction::dismiss:
      dismiss();
      return;
  }
}

void TourController::signal(AdvanceSignal signal) {
  const std::optional<WalkthroughStep> step = currentStep(state_);
  if (!step || (*step)->advanceOn != signal) return;
  advanceMethod_ = "signal";
  next();
}

void TourController::targetTap() {
  const std::optional<WalkthroughStep> step = currentStep(state_);
  if (!step) return;
  advanceMethod_ = "target_tap";
  if ((*step)->targetTapAction == WalkthroughTargetAction::startDareduziv) startTourDareduziv();
  next();
}

void TourController::dismiss() { endTour(TourStatus::dismissed); }

void TourController::endTour(TourStatus status) {
  const std::optional<WalkthroughTour> ended = activeTour(state_);
  if (ended) {
    TourProgressStore* progress = &deps_.progress;
    deps_.tasks.spawn([progress, id = (*ended)->id, version = (*ended)->version, status] {
      return progress->recordStatus(id, version, status);
    });
    deps_.invalidateAutoStart();
    base::Json payload = base::json_object_with_room(3);
    payload["tour_id"] = toUtf8((*ended)->id);
    payload["step_id"] = stepIdOf(state_);
    payload["step_index"] = state_->stepIndex;
    send(status == TourStatus::completed ? "TOUR_COMPLETED" : "TOUR_DISMISSED", std::move(payload));
  }
  advanceMethod_ = "manual";
  setState(idleState());
  syncStepEffects(ended, ended ? std::optional<TourStatus>(status) : std::nullopt);
}

void TourController::abortForMissingAnchor(TextView stepId) {
  if (!state_->activeTourId) return;
  const Text aborted = *state_->activeTourId;
  deps_.logging.warning("Tour anchor missing for step \"" + toUtf8(stepId) + "\"; aborting to free the UI.", kTag,
                        LogDetails{});
  base::Json payload = base::json_object_with_room(3);
  if (findTourById(aborted)) payload["tour_id"] = toUtf8(aborted);
  payload["reason"] = "anchor_missing";
  payload["step_id"] = toUtf8(stepId);
  send("TOUR_ABORTED", std::move(payload));
  advanceMethod_ = "manual";
  setState(idleState(aborted));
  syncStepEffects();
}

void TourController::syncStepEffects(const std::optional<WalkthroughTour>& ended,
                                     std::optional<TourStatus> endedStatus) {
  const std::optional<WalkthroughTour> tour = activeTour(state_);
  const std::optional<WalkthroughStep> step = currentStep(state_);

  const bool demoMacro = tour && (*tour)->id == U"ehr_try" && step && isTourCardStep(*step);
  if (demoMacroShown_ != demoMacro) {
    demoMacroShown_ = demoMacro;
    deps_.practice.publishDemoMacro(demoMacro);
  }

  const bool practice = step && usesPractice(*step);
  deps_.practice.setInAppTargetEnabled(practice);
  if (practice) return;
  deps_.practice.clearInAppTargetCallbacks();

  const bool ehrTryCompleted = ended && (*ended)->id == U"ehr_try" && endedStatus == TourStatus::completed;
  const bool inEhr = (tour && needsSiteEhr(*tour)) || (ended && needsSiteEhr(*ended));
  if (!inEhr || ehrTryCompleted) stopDareduzivIfRunning();
}

void TourController::stopDareduzivIfRunning() {
  if (!isRecording(deps_.dictation.status())) return;
  TourDictation* dictation = &deps_.dictation;
  const std::string what = "Tour dictation stop failed: ";
  // A practice dictation (the tour's own, or one typing into the practice
  // field) ends without a trace in the history; any other ends as a stop
  // ends it, saved.
  if (dictation->dictatesIntoPractice() || dictation->sessionTrigger() == kTourTrigger) {
    deps_.tasks.spawn([logging = &deps_.logging, dictation, what] {
      return warnOnFailure(logging, what, [dictation] {
        return dictation->cancel(std::string(kTourTrigger), "tour_closed");
      });
    });
    return;
  }
  deps_.tasks.spawn([logging = &deps_.logging, dictation, what] {
    return warnOnFailure(logging, what, [dictation] { return dictation->stop(std::string(kTourTrigger)); });
  });
}

void TourController::startTourDareduziv() {
  deps_.tasks.spawn([this, alive = alive_]() -> QCoro::Task<> {
    QCoro::Task<Outcome<Unit>> starting = deps_.dictation.start(std::string(kTourTrigger));
    const Outcome<Unit> outcome = co_await std::move(starting);
    if (outcome.ok() || !*alive) co_return;
    deps_.logging.warning("Tour dictation start failed: " + toUtf8(outcome.failure().message()), kTag,
                          LogDetails{});
    if (startFailureShown_) co_return;
    startFailureShown_ = true;
    if (deps_.showError) deps_.showError(std::string(kStartFailedMessage));
  });
}

void TourController::togglePracticeDareduziv() {
  TourSideTasks* side = &deps_.sideTasks;
  deps_.tasks.spawn([logging = &deps_.logging, side] {
    return warnOnFailure(logging, "Tour overlay hide failed: ", [side] { return side->hideOverlayPill(); });
  });
  if (isRecording(deps_.dictation.status())) return;
  startTourDareduziv();
}

void TourController::clearMicPreference() {
  TourSideTasks* side = &deps_.sideTasks;
  deps_.tasks.spawn([logging = &deps_.logging, side] {
    return warnOnFailure(logging, "Clear mic preference failed: ", [side] { return side->clearMicPreference(); });
  });
}

void TourController::dictationStatusChanged(DareduzivStatus status) {
  const bool active = status == DareduzivStatus::active;
  const bool turnedActive = active && !dictationActive_;
  dictationActive_ = active;
  if (!turnedActive) return;
  const std::optional<WalkthroughStep> step = currentStep(state_);
  if (!step || (*step)->targetTapAction != WalkthroughTargetAction::startDareduziv) return;
  // Started by the user's own button, hotkey or microphone on the step
  // that asks for it, the dictation is the practice the next steps take:
  // it ends as the tour's own does, out of the history.
  deps_.dictation.takeAsPractice();
  advanceMethod_ = "dareduziv_started";
  next();
}

void TourController::healthChanged(const TourHealthView& health) {
  if (!pendingTourId_ || health.running || !health.hasRun) return;
  const Text tourId = *pendingTourId_;
  pendingTourId_.reset();
  if (health.passed) {
    beginTour(tourId);
    return;
  }
  if (!reportHealthFailure_ || !deps_.showError) return;
  for (const TourHealthResult& result : health.results) {
    if (result.passed) continue;
    if (std::find(kAdvisedChecks.begin(), kAdvisedChecks.end(), result.id) == kAdvisedChecks.end()) continue;
    deps_.showError(result.advice);
    return;
  }
  deps_.showError(health.fallbackAdvice);
}

}  // namespace app
