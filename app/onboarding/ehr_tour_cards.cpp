#include "app/onboarding/ehr_tour_cards.h"

#include "app/onboarding/ehr_start_texts.h"
#include "app/onboarding/tour_card_content.h"
#include "app/onboarding/tour_controller.h"

namespace app {

EhrTourCards::EhrTourCards(EhrTourCardsWorldDeps deps)
    : deps_(std::move(deps)),
      notifier_(EhrTourCardsDeps{.controller = deps_.controller,
                                 .progress = deps_.progress,
                                 .sources = deps_.sources,
                                 .onChange = [this] { cardsChanged(); }}),
      presenter_(
          deps_.window, [this](TourCardAction action) { notifier_.handleCardAction(action); }, deps_.logger,
          deps_.tasks) {
  // The card also shows the Autofill dictation and the scratchpad,
  // whether or not the cards state watches them now; the EHR target's
  // warning is told by whoever watches the target.
  const EhrTourCardsSources& s = deps_.sources;
  subscriptions_.push_back(s.listenDictation([this] { refresh(); }));
  subscriptions_.push_back(s.listenScratchpad([this] { refresh(); }));
  refresh();
}

EhrTourCards::~EhrTourCards() {
  for (const std::function<void()>& cancel : subscriptions_) {
    if (cancel) cancel();
  }
}

void EhrTourCards::tourChanged(const TourControllerState& previous) {
  notifier_.tourChanged(previous);
  refresh();
}

void EhrTourCards::cardsChanged() {
  if (const std::optional<EhrTourNavigation> navigation = notifier_.state()->navigation) {
    if (deps_.navigate) deps_.navigate(*navigation);
    // Taken back at once; the change it makes comes here again without one.
    notifier_.consumeNavigation();
    return;
  }
  refresh();
}

void EhrTourCards::refresh() {
  const EhrTourCardsState& cards = notifier_.state();
  const std::optional<EhrTourDictation> dictation = deps_.sources.dictation();
  const EhrTarget target = deps_.sources.ehrTarget();
  const ScratchpadPhase phase = deps_.sources.scratchpadPhase();
  presenter_.push(tourCardContent(TourCardContentInputs{
      .showingGuideComplete = cards->showingGuideComplete,
      .cardsStepId = cards->stepId,
      .fieldValueSpoken = cards->fieldValueSpoken,
      .macroDidNotWork = cards->macroDidNotWork,
      .tour = deps_.controller.state(),
      .autofillActive = dictation && dictation->status == DareduzivStatus::active && dictation->flowActive,
      .readiness = target->readiness,
      .ehrStatusMessage = ehrStatusMessage(target).value_or(Text()),
      .scratchpadOpen = phase == ScratchpadPhase::open || phase == ScratchpadPhase::flushing,
  }));
}

}  // namespace app
