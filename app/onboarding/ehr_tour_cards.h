#pragma once
// The EHR tours' cards as the program shows them: the cards state
// (`EhrTourCardsNotifier`) over the dictation, the placeholder service, the
// scratchpad and the EHR target; the card computed from it, the tour and
// those same sources after every change of any of them (the EHR target's
// changes are told by its watcher, which watches only while a card
// shows); and the presenter that sends each new card to the tour card
// window and brings the window's buttons back. A request of the cards for the main window goes to
// `navigate` and is then taken back. Dropping it hides a card it showed.
#include <functional>
#include <optional>
#include <vector>

#include "app/onboarding/ehr_tour_card_presenter.h"
#include "app/onboarding/ehr_tour_cards_notifier.h"

namespace app {

class AppLogger;
class DetachedTasks;

struct EhrTourCardsWorldDeps {
  TourController& controller;
  TourProgressStore& progress;
  EhrTourCardsSources sources{};
  TourCardWindowHost window{};
  // The main window carries out a request of the cards.
  std::function<void(EhrTourNavigation)> navigate;
  AppLogger& logger;
  DetachedTasks& tasks;
};

class EhrTourCards {
 public:
  explicit EhrTourCards(EhrTourCardsWorldDeps deps);
  ~EhrTourCards();
  EhrTourCards(const EhrTourCards&) = delete;
  EhrTourCards& operator=(const EhrTourCards&) = delete;

  // After every change of the controller's state, given the one before.
  void tourChanged(const TourControllerState& previous);
  // The dictation's Autofill offer changed.
  void autofillOfferChanged() { notifier_.autofillOfferChanged(); }
  // The EHR target changed: its warning on the card follows.
  void ehrTargetChanged() { refresh(); }
  const EhrTourCardsNotifier& notifier() const { return notifier_; }
  // The card the window was last given; none: nothing shows.
  const std::optional<RecordingBarTourCard>& card() const { return presenter_.lastCard(); }

 private:
  void cardsChanged();
  void refresh();

  EhrTourCardsWorldDeps deps_;
  EhrTourCardsNotifier notifier_;
  EhrTourCardPresenter presenter_;
  std::vector<std::function<void()>> subscriptions_;
};

}  // namespace app
