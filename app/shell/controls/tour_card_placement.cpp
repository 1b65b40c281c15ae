#include "app/shell/controls/tour_card_placement.h"

#include <algorithm>
#include <cmath>

namespace app {

namespace {

double finite(double v) { return std::isfinite(v) ? v : 0.0; }
double size(double v) { return std::max(0.0, finite(v)); }

struct Clean {
  double W, H, w, h, m;
  TourRect a;
};

Clean clean(const TourCardRequest& r) {
  Clean c{};
  c.W = size(r.width);
  c.H = size(r.height);
  c.w = std::min(size(r.cardWidth), tourCardMaxWidth(c.W));
  c.h = std::min(size(r.cardHeight), tourCardMaxHeight(c.H));
  c.a = TourRect{finite(r.anchor.left), finite(r.anchor.top), finite(r.anchor.right), finite(r.anchor.bottom)};
  if (c.a.right < c.a.left) c.a.right = c.a.left;
  if (c.a.bottom < c.a.top) c.a.bottom = c.a.top;
  const double viewport = size(r.metrics.bodyViewportHeight);
  const double content = size(r.metrics.bodyContentHeight);
  const double media = size(r.metrics.mediaHeight);
  c.m = std::min(c.h, std::max(0.0, c.h - viewport) + std::min(content, media + size(r.minBodyHeight)));
  return c;
}

TourRect rectAt(double x, double y, double w, double h) { return TourRect{x, y, x + w, y + h}; }

TourCardPlacement besidePlacement(const Clean& c, bool alignBottom) {
  double x = 0;
  if (c.a.right + kTourBesideGap + c.w <= c.W - kTourScreenMargin) {
    x = c.a.right + kTourBesideGap;
  } else if (c.a.left - kTourBesideGap - c.w >= kTourScreenMargin) {
    x = c.a.left - kTourBesideGap - c.w;
  } else {
    x = tourAxisClamp(c.w, c.a.right + kTourBesideGap, c.W);
  }
  const double y = tourAxisClamp(c.h, alignBottom ? c.a.bottom - c.h : c.a.top, c.H);
  return TourCardPlacement{rectAt(x, y, c.w, c.h), std::nullopt, std::nullopt};
}

std::optional<TourCardPlacement> besideFallback(const Clean& c) {
  const double right = tourAxisClamp(c.w, c.a.right + kTourBesideGap, c.W);
  const double leftPos = tourAxisClamp(c.w, c.a.left - kTourBesideGap - c.w, c.W);
  double x = 0;
  if (right >= c.a.right) {
    x = right;
  } else if (leftPos + c.w <= c.a.left) {
    x = leftPos;
  } else {
    return std::nullopt;
  }
  const double y = tourAxisClamp(c.h, c.a.centerY() - c.h / 2, c.H);
  return TourCardPlacement{rectAt(x, y, c.w, c.h), std::nullopt, std::nullopt};
}

TourCardPlacement cornerFallback(const Clean& c) {
  const double x = tourAxisClamp(c.w, c.a.right - kTourScreenMargin - c.w, c.W);
  const double y = tourAxisClamp(c.h, c.a.bottom - kTourScreenMargin - c.h, c.H);
  return TourCardPlacement{rectAt(x, y, c.w, c.h), std::nullopt, std::nullopt};
}

std::optional<PopoverArrowPlacement> caretFor(const TourRect& a, const TourRect& rect, bool above, bool left) {
  const bool adjacent = above ? std::abs(a.top - rect.bottom - kTourAnchorGap) < 0.5
                              : std::abs(rect.top - a.bottom - kTourAnchorGap) < 0.5;
  if (!adjacent) return std::nullopt;
  const double lo = std::max(rect.left + kTourCaretCornerInset, std::min(a.left + kTourCaretAnchorInset, a.centerX()));
  const double hi =
      std::min(rect.right - kTourCaretCornerInset, std::max(a.right - kTourCaretAnchorInset, a.centerX()));
  if (lo > hi) return std::nullopt;
  const double x = std::clamp(left ? rect.left + kTourCaretCornerInset : rect.right - kTourCaretCornerInset, lo, hi);
  return PopoverArrowPlacement({.x = x, .y = above ? rect.bottom : rect.top, .pointsDown = above});
}

TourCardPlacement aboveOrBelow(const Clean& c, CaretCorner corner) {
  bool above = corner == CaretCorner::bottomLeft || corner == CaretCorner::bottomRight;
  const double spaceAbove = c.a.top - kTourAnchorGap - kTourScreenMargin;
  const double spaceBelow = c.H - kTourScreenMargin - c.a.bottom - kTourAnchorGap;
  double cardHeight = c.h;
  if ((above ? spaceAbove : spaceBelow) < c.h) {
    if ((above ? spaceBelow : spaceAbove) >= c.h) {
      above = !above;
    } else if (c.m <= std::max(spaceAbove, spaceBelow)) {
      above = spaceAbove >= spaceBelow;
      cardHeight = std::max(0.0, above ? spaceAbove : spaceBelow);
    } else {
      if (auto beside = besideFallback(c)) return *beside;
      return cornerFallback(c);
    }
  }
  const bool left = corner == CaretCorner::bottomLeft || corner == CaretCorner::topLeft;
  const double x = tourAxisClamp(c.w, left ? c.a.left : c.a.right - c.w, c.W);
  const double y =
      tourAxisClamp(cardHeight, above ? c.a.top - kTourAnchorGap - cardHeight : c.a.bottom + kTourAnchorGap, c.H);
  const TourRect rect = rectAt(x, y, c.w, cardHeight);
  return TourCardPlacement{rect, caretFor(c.a, rect, above, left), std::nullopt};
}

}  // namespace

double tourCardMaxWidth(double overlayWidth) { return std::max(0.0, size(overlayWidth) - 2 * kTourScreenMargin); }
double tourCardMaxHeight(double overlayHeight) { return std::max(0.0, size(overlayHeight) - 2 * kTourScreenMargin); }

double tourAxisClamp(double extent, double position, double within) {
  const double upper = within - kTourScreenMargin - extent;
  if (upper < kTourScreenMargin) return kTourScreenMargin;
  return std::clamp(position, kTourScreenMargin, upper);
}

TourCardPlacement placeTourCard(const TourCardRequest& request) {
  const Clean c = clean(request);
  TourCardPlacement out =
      request.placeBeside ? besidePlacement(c, request.alignBesideBottom) : aboveOrBelow(c, request.caret);
  if (out.card.height() < c.h - 0.5) out.relayoutHeight = out.card.height();
  return out;
}

}  // namespace app
