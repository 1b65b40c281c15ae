#pragma once
// The presenter of the EHR tours' cards: every new card goes to the tour
// card window (two equal cards never cause a second update), and the
// window's four buttons come back as tour card actions. Dropping the
// presenter hides a card it showed and unhooks the buttons.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <qcoro/qcorotask.h>

#include "app/store/enums/tour_enums.h"
#include "app/store/records/overlay_records.h"

namespace app {

class AppLogger;
class DesktopOverlayEngine;
class DetachedTasks;

// The window's button names on the channel; none for any other name.
std::optional<TourCardAction> tourCardActionNamed(std::string_view name);

// The window side: shows a card (none hides it; throws what went wrong
// outside the window) and the slot the window's button names arrive in.
struct TourCardWindowHost {
  std::function<QCoro::Task<>(std::optional<RecordingBarTourCard>)> show;
  std::function<void(std::function<void(const std::string&)>)> setActionHandler;
  std::function<void()> clearActionHandler;
};

// The tour card window of the overlay engine: cards through its tour card
// sender (none sends the empty card, which hides the window), the buttons
// through the engine's tour card slot. The window answering with an error,
// or no handler taking the card, is logged under the engine's tag and
// goes no further.
TourCardWindowHost tourCardWindowHost(DesktopOverlayEngine& engine);

class EhrTourCardPresenter {
 public:
  static constexpr const char* kLogTag = "EhrTourCardPresenter";

  // `onAction`: the tour's handling of a button (the cards state's).
  EhrTourCardPresenter(TourCardWindowHost host, std::function<void(TourCardAction)> onAction, AppLogger& logger,
                       DetachedTasks& tasks);
  ~EhrTourCardPresenter();
  EhrTourCardPresenter(const EhrTourCardPresenter&) = delete;
  EhrTourCardPresenter& operator=(const EhrTourCardPresenter&) = delete;

  // The card content changed; none: nothing to show.
  void push(std::optional<RecordingBarTourCard> card);
  const std::optional<RecordingBarTourCard>& lastCard() const { return last_->card; }

 private:
  struct Last {
    // None before the first card and after a failed update.
    std::optional<RecordingBarTourCard> card;
  };
  static QCoro::Task<> send(TourCardWindowHost host, std::optional<RecordingBarTourCard> card,
                            std::shared_ptr<Last> last, AppLogger& logger);

  TourCardWindowHost host_;
  AppLogger& logger_;
  DetachedTasks& tasks_;
  std::shared_ptr<Last> last_ = std::make_shared<Last>();
  bool pushedCard_ = false;
};

}  // namespace app
