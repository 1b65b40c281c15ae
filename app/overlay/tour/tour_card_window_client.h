#pragma once
// The main side's sender of the tour card: each card goes to the desktop
// program's "setTourCardWindow" with its window fields, placed beside the
// overlay, or at the fallback position near the bottom centre of the
// primary monitor's work area when the overlay window is not up. Before a
// card the overlay is un-minimised and shown; an empty title hides the
// card.
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/overlay/overlay_placement.h"
#include "app/store/records/overlay_records.h"
#include "uiruntime/channel/channel_value.h"

namespace app {

class DesktopOverlayEngine;

// The card's window size and its offsets from the overlay, logical pixels.
struct TourCardWindowSize {
  double width = 0;
  double height = 0;
  double anchorOffsetX = 0;
  double anchorOffsetBottom = 0;
};
TourCardWindowSize tourCardWindowSize(bool banner);

// The "setTourCardWindow" map of a card: the card's fields, the window
// fields and the fallback x, y in physical pixels. The fallback counts from
// the work area's own left and top, so a primary monitor away from the
// desktop's origin, or a panel on its left or top, keeps the card on it.
uiruntime::ChannelMap tourCardWindowArguments(const RecordingBarTourCard& card, const WorkArea& area, double scale);

struct TourCardWindowClientDeps {
  // The host's call, awaited; throws when it failed.
  std::function<QCoro::Task<>(std::string method, uiruntime::ChannelValue arguments)> call;
  // "resetMinimizedState", awaited; it also ends the overlay's dismissal.
  std::function<QCoro::Task<>()> resetMinimizedState;
  std::function<bool()> overlayVisible;
  std::function<QCoro::Task<>()> showOverlay;
  std::function<QCoro::Task<WorkArea>()> workArea;
  std::function<double()> scale;
};

class TourCardWindowClient {
 public:
  explicit TourCardWindowClient(TourCardWindowClientDeps deps) : deps_(std::move(deps)) {}
  // Throws what the host's call threw.
  QCoro::Task<> setTourCardWindow(RecordingBarTourCard card);

 private:
  TourCardWindowClientDeps deps_;
};

// The sender over the main side's overlay: its host calls, its shown state
// and show, the work area and the display scale it reads.
TourCardWindowClient tourCardWindowClient(DesktopOverlayEngine& engine);

}  // namespace app
