/*
 * Computes the pad's drawn height: a larger target applies at once, a smaller one waits for a
 * scheduler callback that then asks for a redraw. Each layout stores its maximum and text height,
 * which resizeStarted copies into the baseline that switches later layouts to following the window
 * until padClosed.
 */
#include "app/overlay/view/pad_text_height.h"

#include <algorithm>
#include <cmath>

namespace app {

PadTextHeight::PadTextHeight(Scheduler& scheduler, std::function<void()> redraw)
    : scheduler_(scheduler), redraw_(std::move(redraw)) {}

PadTextHeight::~PadTextHeight() { cancelShrink(); }

double PadTextHeight::ceilingFor(double availableHeight) { return 120.0 + std::max(0.0, availableHeight - 368.0); }

double PadTextHeight::layout(double lineHeight, double textHeight, double ceiling) {
  const double maximum = std::max(ceiling, lineHeight + 16.0);
  const double floor = std::min(3.0 * lineHeight + 16.0, maximum);
  maximum_ = maximum;
  text_ = textHeight;
  if (baseline_) {
    const double followed =
        baseline_->height + (maximum - baseline_->maximum) + std::max(0.0, textHeight - baseline_->text);
    shown_ = std::clamp(followed, lineHeight + 16.0, maximum);
    return *shown_;
  }
  const double target = std::clamp(std::ceil(textHeight) + 16.0, floor, maximum);
  const double shown = std::min(shown_.value_or(target), maximum);
  if (target >= shown) {
    shown_ = target;
    cancelShrink();
    return target;
  }
  shown_ = shown;
  // Repeated layouts with the same smaller target keep the running timer, so the delay counts from
  // the first of them.
  if (pending_ != target) {
    cancelShrink();
    pending_ = target;
    timer_ = std::make_shared<bool>(false);
    // The callback can outlive this object, so it tests its shared flag before touching a member;
    // the destructor sets that flag through cancelShrink.
    scheduler_.after(kShrinkDelay, [this, cancelled = timer_] {
      if (*cancelled) return;
      shown_ = pending_;
      pending_.reset();
      timer_.reset();
      if (redraw_) redraw_();
    });
  }
  return shown;
}

void PadTextHeight::resizeStarted() {
  cancelShrink();
  baseline_ = Baseline{shown_.value_or(0.0), maximum_, text_};
}

void PadTextHeight::padClosed() {
  cancelShrink();
  shown_.reset();
  maximum_ = 0.0;
  baseline_.reset();
}

void PadTextHeight::cancelShrink() {
  if (timer_) *timer_ = true;
  timer_.reset();
  pending_.reset();
}

}  // namespace app
