#include "app/onboarding/ehr_tour_cards_notifier.h"

#include <QTimer>

#include <algorithm>

#include "app/onboarding/tour_controller.h"
#include "app/onboarding/tour_progress_store.h"
#include "app/onboarding/walkthrough_tours.h"
#include "base/unicode.h"

namespace app {
namespace {

constexpr const char32_t* kTryMacro = U"ehr_try_macro";
constexpr const char32_t* kTryFields = U"ehr_try_fields";
constexpr const char32_t* kAutofillStart = U"ehr_autofill_start";
constexpr std::int64_t kAutofillDictationsBefore = 4;

std::optional<WalkthroughStep> tourCardStep(const TourControllerState& state) {
  std::optional<WalkthroughStep> step = currentStep(state);
  if (step && isTourCardStep(*step)) return step;
  return std::nullopt;
}

// The steps on which a macro that did not work shows on the card.
bool showsMacroIssue(const Text& stepId) {
  static constexpr const char32_t* kSteps[] = {kTryMacro, kTryFields, kAutofillStart, U"ehr_autofill_speak",
                                               U"ehr_autofill_stop"};
  return std::any_of(std::begin(kSteps), std::end(kSteps), [&](const char32_t* id) { return stepId == id; });
}

}  // namespace

bool anySpokenPlaceholder(const std::optional<EhrTrackedMacro>& macro) {
  if (!macro) return false;
  return std::any_of(macro->placeholders.begin(), macro->placeholders.end(), [](const Shared<Placeholder>& p) {
    if (!p || !(*p)->filled || !(*p)->filledText) return false;
    const std::u32string_view spoken = base::unicode::strip(*(*p)->filledText);
    const std::u32string_view fallback =
        (*p)->default_ ? base::unicode::strip(*(*p)->default_) : std::u32string_view();
    return !spoken.empty() && spoken != fallback;
  });
}

EhrTourCardsNotifier::EhrTourCardsNotifier(EhrTourCardsDeps deps)
    : deps_(std::move(deps)), lastOffer_(deps_.sources.autofillOffer()) {
  scheduleSync();
}

EhrTourCardsNotifier::~EhrTourCardsNotifier() {
  *alive_ = false;
  detach();
}

void EhrTourCardsNotifier::publish(EhrTourCardsState next) {
  if (next == state_) return;
  state_ = std::move(next);
  deps_.onChange();
}

void EhrTourCardsNotifier::scheduleSync() {
  if (syncScheduled_) return;
  syncScheduled_ = true;
  QTimer::singleShot(0, [this, alive = alive_] {
    if (!*alive) return;
    syncScheduled_ = false;
    sync();
  });
}

void EhrTourCardsNotifier::sync() {
  const std::optional<WalkthroughStep> step = tourCardStep(deps_.controller.state());
  if (!step) {
    detach();
    setStep(Text());
    return;
  }
  setStep((*step)->id);
  if ((*step)->id == kTryMacro && !state_->macroBaselineCaptured) {
    captureMacroBaseline(deps_.sources.trackedMacro());
  }
  attach();
}

void EhrTourCardsNotifier::setStep(const Text& id) {
  if (id == state_->stepId) return;
  EhrTourCardsStateFields next = state_.fields();
  next.stepId = id;
  next.fieldValueSpoken = false;
  next.macroBaselineCaptured = false;
  next.macroDidNotWork = false;
  next.macroAtOpenSequence.reset();
  publish(EhrTourCardsState(std::move(next)));
}

void EhrTourCardsNotifier::captureMacroBaseline(const std::optional<EhrTrackedMacro>& macro) {
  EhrTourCardsStateFields next = state_.fields();
  next.macroBaselineCaptured = true;
  next.macroAtOpenSequence = macro ? std::optional<std::int64_t>(macro->sequence) : std::nullopt;
  publish(EhrTourCardsState(std::move(next)));
}

void EhrTourCardsNotifier::attach() {
  if (!subscriptions_.empty()) return;
  const EhrTourCardsSources& s = deps_.sources;
  auto guarded = [this, alive = alive_](void (EhrTourCardsNotifier::*handler)()) {
    return [this, alive, handler] {
      if (*alive) (this->*handler)();
    };
  };
  subscriptions_.push_back(s.listenDictation(guarded(&EhrTourCardsNotifier::onEvidence)));
  subscriptions_.push_back(s.listenEhrTarget(guarded(&EhrTourCardsNotifier::onEhrTargetChanged)));
  subscriptions_.push_back(s.listenTrackedMacro(guarded(&EhrTourCardsNotifier::onEvidence)));
  subscriptions_.push_back(s.listenMacroIssues([this, alive = alive_](MacroIssue) {
    if (*alive) onMacroIssue();
  }));
  // The dictation and the EHR target count at once; a target seen first
  // counts as changed.
  lastReadiness_.reset();
  onEvidence();
  onEhrTargetChanged();
}

void EhrTourCardsNotifier::detach() {
  std::vector<std::function<void()>> cancels;
  cancels.swap(subscriptions_);
  for (const std::function<void()>& cancel : cancels) {
    if (cancel) cancel();
  }
  lastReadiness_.reset();
}

void EhrTourCardsNotifier::onEvidence() {
  const std::optional<EhrTourDictation> dictation = deps_.sources.dictation();
  if (!dictation) return;
  if (dictation->status == DareduzivStatus::active) signalIfCurrent(AdvanceSignal::dareduzivStarted);
  const std::optional<WalkthroughStep> step = tourCardStep(deps_.controller.state());
  const Text stepId = step ? (*step)->id : Text();
  if (stepId == kAutofillStart && dictation->status == DareduzivStatus::active && dictation->flowActive) {
    signalIfCurrent(AdvanceSignal::phrase);
  }
  const std::optional<EhrTrackedMacro> macro = deps_.sources.trackedMacro();
  // The signals above may have moved the tour on.
  const std::optional<WalkthroughStep> now = tourCardStep(deps_.controller.state());
  const Text nowId = now ? (*now)->id : Text();
  setStep(nowId);
  // While the scratchpad is armed, open or flushing nothing from the
  // placeholder service counts: a macro inserted then only moves the
  // baseline.
  if (deps_.sources.scratchpadPhase() != ScratchpadPhase::idle) {
    if (nowId == kTryMacro) captureMacroBaseline(macro);
    return;
  }
  if (nowId == kTryMacro) checkMacroInserted(macro);
  if (nowId == kTryFields && anySpokenPlaceholder(macro)) {
    EhrTourCardsStateFields next = state_.fields();
    next.fieldValueSpoken = true;
    next.macroDidNotWork = false;
    publish(EhrTourCardsState(std::move(next)));
  }
}

void EhrTourCardsNotifier::signalIfCurrent(AdvanceSignal signal) {
  const TourControllerState& state = deps_.controller.state();
  // A step the user went back to waits for its buttons.
  if (state->activeTourId && state->stepIndex < state->furthestStepIndex) return;
  deps_.controller.signal(signal);
}

void EhrTourCardsNotifier::checkMacroInserted(const std::optional<EhrTrackedMacro>& macro) {
  if (!state_->macroBaselineCaptured) {
    captureMacroBaseline(macro);
    return;
  }
  if (!macro) return;
  if (state_->macroAtOpenSequence && *state_->macroAtOpenSequence == macro->sequence) return;
  // An insertion counts on a step the user went back to as well.
  deps_.controller.signal(AdvanceSignal::macroInserted);
}

void EhrTourCardsNotifier::onMacroIssue() {
  const std::optional<WalkthroughStep> step = tourCardStep(deps_.controller.state());
  if (!step || !showsMacroIssue((*step)->id)) return;
  setStep((*step)->id);
  EhrTourCardsStateFields next = state_.fields();
  next.macroDidNotWork = true;
  publish(EhrTourCardsState(std::move(next)));
}

void EhrTourCardsNotifier::onEhrTargetChanged() {
  const EhrReadiness readiness = deps_.sources.ehrTarget()->readiness;
  const std::optional<EhrReadiness> before = std::exchange(lastReadiness_, readiness);
  if (readiness != EhrReadiness::citrixAvailable && readiness != EhrReadiness::citrixReconnect) return;
  if (before == readiness) return;
  deps_.sources.connectRemoteSession();
}

void EhrTourCardsNotifier::tourChanged(const TourControllerState& previous) {
  const TourControllerState& next = deps_.controller.state();
  const bool ehrTryCompleted = previous->activeTourId == Text(U"ehr_try") && !next->activeTourId &&
                               deps_.progress.statusOf(U"ehr_try", 1) == TourStatus::completed;
  if (ehrTryCompleted) {
    detach();
    EhrTourCardsStateFields banner = state_.fields();
    banner.showingGuideComplete = true;
    publish(EhrTourCardsState(std::move(banner)));
    return;
  }
  if (next->activeTourId && state_->showingGuideComplete) {
    EhrTourCardsStateFields hidden = state_.fields();
    hidden.showingGuideComplete = false;
    publish(EhrTourCardsState(std::move(hidden)));
  }
  scheduleSync();
}

void EhrTourCardsNotifier::handleCardAction(TourCardAction action) {
  if (state_->showingGuideComplete) {
    EhrTourCardsStateFields next = state_.fields();
    next.showingGuideComplete = false;
    if (action == TourCardAction::primary) next.navigation = EhrTourNavigation::openGuides;
    publish(EhrTourCardsState(std::move(next)));
    return;
  }
  const std::optional<WalkthroughStep> step = tourCardStep(deps_.controller.state());
  if (!step) return;
  std::optional<EhrTourNavigation> navigation;
  switch (action) {
    case TourCardAction::primary:
      deps_.controller.next();
      break;
    case TourCardAction::previous:
      deps_.controller.previous();
      // Back to a step of the main window (the EHR start dialog).
      if (!tourCardStep(deps_.controller.state())) navigation = EhrTourNavigation::bringMainWindowForward;
      break;
    case TourCardAction::secondary:
      if ((*step)->secondaryAction == SecondaryAction::dismiss) {
        deps_.controller.dismiss();
      } else {
        navigation = EhrTourNavigation::openVoiceCommands;
      }
      break;
    case TourCardAction::dismiss:
      deps_.controller.dismiss();
      break;
  }
  if (navigation) {
    EhrTourCardsStateFields next = state_.fields();
    next.navigation = navigation;
    publish(EhrTourCardsState(std::move(next)));
  }
}

void EhrTourCardsNotifier::consumeNavigation() {
  if (!state_->navigation) return;
  EhrTourCardsStateFields next = state_.fields();
  next.navigation.reset();
  publish(EhrTourCardsState(std::move(next)));
}

bool EhrTourCardsNotifier::autofillTourDue() const {
  const EhrTourCardsSources& s = deps_.sources;
  return s.onboardingEnabled() && s.siteEhrSupportsTours() && s.autofillOffer() &&
         !deps_.controller.state()->activeTourId && s.autofillMacroDictations() > kAutofillDictationsBefore &&
         !deps_.progress.statusOf(U"ehr_autofill", 1);
}

void EhrTourCardsNotifier::autofillOfferChanged() {
  const bool offer = deps_.sources.autofillOffer();
  const bool raised = offer && !lastOffer_;
  lastOffer_ = offer;
  if (!raised) return;
  const bool due = autofillTourDue();
  // Reset once the due check above has seen it set.
  QTimer::singleShot(0, [this, alive = alive_] {
    if (*alive) deps_.sources.clearAutofillOffer();
  });
  if (due) deps_.controller.startTour(U"ehr_autofill", false, false);
}

}  // namespace app
