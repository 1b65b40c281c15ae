/*
 * Turns the pill's state and measurements into plain values that a view can draw or send on. The
 * level meter and the drag tracker keep state between calls: update sets targets and restarts the
 * clock that tick runs down, and a press arms the tracker that moves are measured against. The
 * remaining functions work from their arguments, apart from the opacity sync, which compares with
 * the alpha last reported as sent.
 */
#include "app/overlay/view/pill_models.h"

#include <algorithm>
#include <cmath>

namespace app {

double readAmplitude(double value) {
  if (!std::isfinite(value)) return 0.0;
  return std::clamp(value, 0.0, 1.0);
}

PillView pillViewFor(bool transferring, bool recording, bool processing) {
  if (transferring) return PillView::transferring;
  if (recording) return PillView::recording;
  if (processing) return PillView::processing;
  return PillView::idle;
}

ProcessingText processingTextFor(FlowOverlayState flow, const std::optional<std::string>& label) {
  // An empty label counts as none, so the fixed text is shown instead.
  const bool hasLabel = label && !label->empty();
  switch (flow) {
    case FlowOverlayState::complete:
      return {"Done", false};
    case FlowOverlayState::error:
      return {hasLabel ? *label : "Edit failed", true};
    default:
      return {hasLabel ? *label : "Processing\u2026", false};
  }
}

LevelMeterModel::LevelMeterModel(Random random) : random_(std::move(random)) {
  targets_.fill(kRest);
  shown_.fill(kRest);
}

void LevelMeterModel::update(bool recording, double amplitude) {
  const bool stopped = recording_ && !recording;
  const bool silenced = amplitude == 0.0 && amplitude_ != 0.0;
  const bool changed = amplitude != amplitude_;
  recording_ = recording;
  amplitude_ = amplitude;
  // Stopping and falling silent both send the bars back to rest through the same animation; the
  // shown levels are left alone here, so the bars sink instead of jumping.
  if (stopped || silenced) {
    targets_.fill(kRest);
    clockRunning_ = true;
    clockElapsedMs_ = 0.0;
    return;
  }
  // An unchanged amplitude neither draws new jitter nor restarts the clock, so repeated updates
  // with equal values leave a running animation to end.
  if (!recording || !changed || amplitude == 0.0) return;
  targets_ = recordingBarHeights(amplitude, random_);
  clockRunning_ = true;
  clockElapsedMs_ = 0.0;
}

void LevelMeterModel::frame() {
  const std::vector<double> stepped = stepOverlayLevelBars(shown_, targets_);
  std::copy(stepped.begin(), stepped.end(), shown_.begin());
}

void LevelMeterModel::tick(double sinceMs) {
  if (!clockRunning_) return;
  // The levels move before the time is added, so the frame that crosses the limit still counts:
  // ticks of 40, 40 and 40 ms move the bars three times and stop the clock at 120.
  frame();
  clockElapsedMs_ += std::isfinite(sinceMs) ? std::max(0.0, sinceMs) : 0.0;
  if (clockElapsedMs_ >= 100.0) clockRunning_ = false;
}

void DragTracker::pointerDown(double x, double y) {
  if (skipNext_) {
    skipNext_ = false;
    return;
  }
  armed_ = true;
  pressAt_ = std::make_pair(x, y);
  started_ = false;
}

void DragTracker::pointerMove(double x, double y) {
  if (!armed_ || !pressAt_ || started_) return;
  // The distance is measured straight from the press point: a move of 3 and 4 gives exactly 5 and
  // starts the drag.
  if (std::hypot(x - pressAt_->first, y - pressAt_->second) < kStartDistance) return;
  started_ = true;
  if (startDrag_) startDrag_();
}

void DragTracker::pointerUp() {
  armed_ = false;
  pressAt_.reset();
  started_ = false;
}

void DragTracker::disarm() {
  armed_ = false;
  pressAt_.reset();
}

int OpacitySync::alphaFor(double opacity) {
  // An opacity that is not finite counts as fully opaque; 0.5 gives 127.5, which rounds to 128.
  const double kept = std::isfinite(opacity) ? std::clamp(opacity, 0.0, 1.0) : 1.0;
  return static_cast<int>(std::lround(kept * 255.0));
}

std::optional<int> OpacitySync::pending(double opacity) const {
  const int alpha = alphaFor(opacity);
  if (alpha == last_) return std::nullopt;
  return alpha;
}

std::optional<OverlayContentInsets> extentInsets(const std::vector<MeasuredBox>& boxes, double viewWidth,
                                                 double viewHeight, double dpr) {
  std::optional<double> left, top, right, bottom;
  for (const MeasuredBox& box : boxes) {
    if (!box.laidOut || box.width <= 0.0 || box.height <= 0.0) continue;
    left = std::min(left.value_or(box.left), box.left);
    top = std::min(top.value_or(box.top), box.top);
    right = std::max(right.value_or(box.left + box.width), box.left + box.width);
    bottom = std::max(bottom.value_or(box.top + box.height), box.top + box.height);
  }
  if (!left) return std::nullopt;
  const auto physical = [dpr](double value, double limit) {
    // The inner maximum keeps the clamp's bounds in order for a negative view size. A box from 10
    // to 110 in a view 200 wide at ratio 1.5 gives a left inset of 15 and a right inset of 135.
    return static_cast<double>(std::lround(std::clamp(value, 0.0, std::max(0.0, limit)) * dpr));
  };
  return OverlayContentInsets({.left = physical(*left, viewWidth),
                               .top = physical(*top, viewHeight),
                               .right = physical(viewWidth - *right, viewWidth),
                               .bottom = physical(viewHeight - *bottom, viewHeight)});
}

std::vector<DrawnBox> drawnShape(const std::vector<MeasuredBox>& boxes, double viewWidth, double viewHeight,
                                 double dpr) {
  std::vector<DrawnBox> shape;
  if (!std::isfinite(dpr) || dpr <= 0.0 || !std::isfinite(viewWidth) || !std::isfinite(viewHeight)) return shape;
  for (const MeasuredBox& box : boxes) {
    if (!box.laidOut || !std::isfinite(box.left) || !std::isfinite(box.top) || !std::isfinite(box.width) ||
        !std::isfinite(box.height)) {
      continue;
    }
    const double left = std::clamp(box.left, 0.0, std::max(0.0, viewWidth));
    const double top = std::clamp(box.top, 0.0, std::max(0.0, viewHeight));
    const double right = std::clamp(box.left + box.width, left, std::max(left, viewWidth));
    const double bottom = std::clamp(box.top + box.height, top, std::max(top, viewHeight));
    // No window is wider than 2^24 pixels; the bound keeps the casts defined.
    const auto pixel = [dpr](double value, bool up) {
      const double scaled = up ? std::ceil(value * dpr) : std::floor(value * dpr);
      return static_cast<std::int32_t>(std::min(scaled, 16777216.0));
    };
    // Width comes from the two rounded edges, not from the scaled width: 10.3 to 20.2 at ratio 1.5
    // is 15.45 to 30.3, so the box runs from 15 to 31 and is 16 wide.
    const std::int32_t low = pixel(left, false);
    const std::int32_t high = pixel(top, false);
    const std::int32_t width = pixel(right, true) - low;
    const std::int32_t height = pixel(bottom, true) - high;
    if (width <= 0 || height <= 0) continue;
    // This is an integer division, so a smaller side of 15 allows a radius of 7.
    const double halfSide = std::min(width, height) / 2;
    const double radius = std::isfinite(box.radius) ? std::clamp(std::floor(box.radius * dpr), 0.0, halfSide) : 0.0;
    shape.push_back(DrawnBox{
        .left = low, .top = high, .width = width, .height = height, .radius = static_cast<std::int32_t>(radius)});
  }
  return shape;
}

std::optional<std::vector<std::int64_t>> styleCodes(const std::u32string& text, const std::vector<FormatRun>& runs) {
  if (runs.empty()) return std::nullopt;
  const auto length = static_cast<std::int64_t>(text.size());
  std::vector<std::int64_t> codes(text.size(), 0);
  for (const FormatRun& run : runs) {
    const std::int64_t start = std::clamp<std::int64_t>(run.start, 0, length);
    // Clamping the end from the start upwards makes a reversed run empty: 5 to 3 becomes 5 to 5
    // and fills nothing.
    const std::int64_t end = std::clamp<std::int64_t>(run.end, start, length);
    std::fill(codes.begin() + start, codes.begin() + end, run.style);
  }
  return codes;
}

std::int64_t utf16Offset(const std::u32string& text, std::int64_t codePoints) {
  const auto count = std::clamp<std::int64_t>(codePoints, 0, static_cast<std::int64_t>(text.size()));
  std::int64_t units = 0;
  // Code points above U+FFFF take a surrogate pair in UTF-16, so offset 2 in a text of one letter
  // and one emoji becomes 3.
  for (std::int64_t i = 0; i < count; ++i) units += text[static_cast<std::size_t>(i)] > 0xFFFF ? 2 : 1;
  return units;
}

std::int64_t codePointOffset(const std::u32string& text, std::int64_t utf16Units) {
  std::int64_t units = 0;
  std::int64_t points = 0;
  for (const char32_t c : text) {
    const std::int64_t width = c > 0xFFFF ? 2 : 1;
    // An offset inside a surrogate pair falls back to the position before it, so the result never
    // splits a character.
    if (units + width > utf16Units) break;
    units += width;
    ++points;
  }
  return points;
}

}  // namespace app
