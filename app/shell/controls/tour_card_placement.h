#pragma once
// Where a guided-tour card goes against the control it explains: above or
// below it with a caret, flipped when it does not fit, squeezed to the
// larger side, else beside the control or over its bottom-right corner.
// Pure, in the tour overlay's own logical pixels. Numbers that are not
// finite count as 0 and negative sizes as 0, so no result has a negative
// size.
#include <optional>

#include "app/store/enums/tour_enums.h"
#include "app/store/records/tour_records.h"

namespace app {

struct TourRect {
  double left = 0;
  double top = 0;
  double right = 0;
  double bottom = 0;
  double width() const { return right - left; }
  double height() const { return bottom - top; }
  double centerX() const { return (left + right) / 2; }
  double centerY() const { return (top + bottom) / 2; }
  bool operator==(const TourRect&) const = default;
};

struct TourCardMetrics {
  double bodyViewportHeight = 0;
  double bodyContentHeight = 0;
  double mediaHeight = 0;
};

inline constexpr double kTourScreenMargin = 16;
inline constexpr double kTourAnchorGap = 14;
inline constexpr double kTourBesideGap = 12;
inline constexpr double kTourCaretWidth = 12;
inline constexpr double kTourCaretHeight = 6;
inline constexpr double kTourCaretCornerInset = 22;
inline constexpr double kTourCaretAnchorInset = 6;
// Unscaled; the layout's minimum body height is this times the text scale.
inline constexpr double kTourMinBodyHeight = 72;

struct TourCardRequest {
  // The overlay's size.
  double width = 0;
  double height = 0;
  TourRect anchor;
  CaretCorner caret = CaretCorner::topLeft;
  bool placeBeside = false;
  bool alignBesideBottom = false;
  TourCardMetrics metrics;
  double minBodyHeight = kTourMinBodyHeight;
  // The card's size laid out within tourCardMaxWidth/Height.
  double cardWidth = 0;
  double cardHeight = 0;
};

struct TourCardPlacement {
  TourRect card;
  std::optional<PopoverArrowPlacement> caret;
  // The card must be laid out again with at most this height (its body
  // scrolls), when it came out more than 0.5 px shorter than it wanted.
  std::optional<double> relayoutHeight;
};

double tourCardMaxWidth(double overlayWidth);
double tourCardMaxHeight(double overlayHeight);
// Position p of an extent s within E, 16 px from both edges; 16 when it
// cannot fit.
double tourAxisClamp(double extent, double position, double within);

TourCardPlacement placeTourCard(const TourCardRequest& request);

}  // namespace app
