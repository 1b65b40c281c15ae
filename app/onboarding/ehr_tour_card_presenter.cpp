/*
 * Shows the EHR tour's card in the overlay's card window and brings the card's button presses back
 * as TourCardAction values. The presenter sees the window through the hooks of a
 * TourCardWindowHost, which tourCardWindowHost fills from the overlay engine. A pushed card is
 * compared with the last one and sent by a detached task, and that task may outlive the presenter.
 */
#include "app/onboarding/ehr_tour_card_presenter.h"

#include <exception>
#include <utility>

#include "app/core/time/detached_tasks.h"
#include "app/overlay/overlay_engine.h"
#include "app/overlay/tour/tour_card_window_client.h"
#include "app/store/db/app_logger.h"
#include "base/failure.h"

namespace app {

// Matches exactly; a name that is not listed gives none, and the presenter's handler then ignores
// the press.
std::optional<TourCardAction> tourCardActionNamed(std::string_view name) {
  if (name == "tourCardPrimary") return TourCardAction::primary;
  if (name == "tourCardPrevious") return TourCardAction::previous;
  if (name == "tourCardSecondary") return TourCardAction::secondary;
  if (name == "tourCardDismiss") return TourCardAction::dismiss;
  return std::nullopt;
}

// The hooks hold the engine by reference, so it must outlive the returned host and its copies.
TourCardWindowHost tourCardWindowHost(DesktopOverlayEngine& engine) {
  return {.show = [&engine](std::optional<RecordingBarTourCard> card) -> QCoro::Task<> {
            TourCardWindowClient client = tourCardWindowClient(engine);
            // The window call takes a card, not an optional, so "no card" goes out as a default
            // one.
            RecordingBarTourCard shown = card.value_or(RecordingBarTourCard());
            // The window's own failures end here; any other reaches the
            // presenter.
            try {
              auto update = client.setTourCardWindow(std::move(shown));
              co_await std::move(update);
            } catch (const OverlayHostError& error) {
              engine.log().warning("Tour card window update failed: " + error.message());
            } catch (const OverlayHostMissing&) {
              engine.log().warning("Tour card window is not available");
            }
          },
          .setActionHandler =
              [&engine](std::function<void(const std::string&)> handler) {
                engine.handlerSlots().tourCardActionHandler = std::move(handler);
              },
          .clearActionHandler = [&engine] { engine.handlerSlots().tourCardActionHandler = nullptr; }};
}

EhrTourCardPresenter::EhrTourCardPresenter(TourCardWindowHost host, std::function<void(TourCardAction)> onAction,
                                           AppLogger& logger, DetachedTasks& tasks)
    : host_(std::move(host)), logger_(logger), tasks_(tasks) {
  if (host_.setActionHandler) {
    // Captures the callback and not the presenter, so a press does not depend on the presenter's
    // members.
    host_.setActionHandler([onAction = std::move(onAction)](const std::string& name) {
      const std::optional<TourCardAction> action = tourCardActionNamed(name);
      if (action && onAction) onAction(*action);
    });
  }
}

// The handler goes first, so no press is delivered for a tour that is ending. If no card was ever
// pushed, the window is left alone.
EhrTourCardPresenter::~EhrTourCardPresenter() {
  if (host_.clearActionHandler) host_.clearActionHandler();
  if (!pushedCard_ || !host_.show) return;
  // The window goes on showing a card the tour no longer drives.
  tasks_.spawn([host = host_, &logger = logger_]() { return send(host, std::nullopt, std::make_shared<Last>(), logger); });
}

void EhrTourCardPresenter::push(std::optional<RecordingBarTourCard> card) {
  if (last_->card == card) return;
  // Recorded before sending, so a repeat pushed while the first is still on its way is dropped.
  last_->card = card;
  if (card) pushedCard_ = true;
  if (!host_.show) return;
  // The task gets copies and a share of the last-card record, but a reference to the logger, which
  // must outlive it.
  tasks_.spawn([host = host_, card = std::move(card), last = last_, &logger = logger_]() {
    return send(host, card, last, logger);
  });
}

// Static and without access to the presenter, which may be gone when show finishes.
QCoro::Task<> EhrTourCardPresenter::send(TourCardWindowHost host, std::optional<RecordingBarTourCard> card,
                                         std::shared_ptr<Last> last, AppLogger& logger) {
  std::exception_ptr failure;
  try {
    co_await host.show(std::move(card));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return;
  // The next card goes out even when it equals the one that failed.
  last->card.reset();
  logger.warning("Tour card update failed: " + base::failure_type(failure), kLogTag);
}

}  // namespace app
