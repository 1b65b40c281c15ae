#include "runner/overlay/overlay_top_level_window.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include <QRegion>
#include <QScreen>
#include <QSurfaceFormat>

#include "runner/overlay/overlay_monitors.h"
#include "uiruntime/channel/channel_args.h"

namespace runner {

namespace {

// Qt shows a window carrying this property without activating it.
constexpr const char* kShowWithoutActivating = "_q_showWithoutActivating";

constexpr Qt::WindowFlags kOverlayFlags =
    Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus;

}  // namespace

OverlayTopLevelWindow::OverlayTopLevelWindow() {
  setFlags(kOverlayFlags);
  QSurfaceFormat surface = format();
  surface.setAlphaBufferSize(8);
  setFormat(surface);
  setColor(Qt::transparent);
}

void OverlayTopLevelWindow::configure(const PixelRect& rect, bool show) {
  setGeometry(toLogical(rect));
  if (show) showWithoutActivation();
}

void OverlayTopLevelWindow::showWithoutActivation() {
  setProperty(kShowWithoutActivating, true);
  show();
  setProperty(kShowWithoutActivating, QVariant());
}

QRect OverlayTopLevelWindow::toLogical(const PixelRect& rect) const {
  const QScreen* on = screen();
  const double scale = on != nullptr ? on->devicePixelRatio() : 1.0;
  const QPoint origin = on != nullptr ? on->geometry().topLeft() : QPoint();
  // In doubles: a position or size far outside the screen (the engines' to
  // give) does not overflow on its way.
  const auto logical = [scale](double v) { return uiruntime::TruncateToInt32(std::round(v / scale)); };
  const auto x = [&](std::int32_t v) { return uiruntime::TruncateToInt32(std::round(origin.x() + (static_cast<double>(v) - origin.x()) / scale)); };
  const auto y = [&](std::int32_t v) { return uiruntime::TruncateToInt32(std::round(origin.y() + (static_cast<double>(v) - origin.y()) / scale)); };
  const std::int64_t left = x(rect.left);
  const std::int64_t top = y(rect.top);
  const std::int64_t width = logical(static_cast<double>(rect.right) - rect.left);
  const std::int64_t height = logical(static_cast<double>(rect.bottom) - rect.top);
  // A rect keeps its last column and row (left + width - 1), which for an
  // edge at the end of the range lies beyond it: they are held to the
  // range instead of wrapping around.
  const auto edge = [](std::int64_t v) {
    return static_cast<int>(std::clamp<std::int64_t>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
  };
  QRect logical_rect;
  logical_rect.setCoords(static_cast<int>(left), static_cast<int>(top), edge(left + width - 1), edge(top + height - 1));
  return logical_rect;
}

std::optional<PixelRect> OverlayTopLevelWindow::rect() const {
  const QScreen* on = screen();
  const double scale = on != nullptr ? on->devicePixelRatio() : 1.0;
  const QPoint origin = on != nullptr ? on->geometry().topLeft() : QPoint();
  const QRect g = geometry();
  const auto x = [&](double v) { return uiruntime::TruncateToInt32(std::round(origin.x() + (v - origin.x()) * scale)); };
  const auto y = [&](double v) { return uiruntime::TruncateToInt32(std::round(origin.y() + (v - origin.y()) * scale)); };
  // From the rect's last column and row: its width, counted in int, can
  // overflow for a rect that spans more than the range.
  return PixelRect{x(g.left()), y(g.top()), x(static_cast<double>(g.right()) + 1), y(static_cast<double>(g.bottom()) + 1)};
}

PixelRect OverlayTopLevelWindow::workArea() const {
  const std::vector<MonitorRecord> monitors = ListMonitors();
  const MonitorRecord* nearest = NearestMonitor(monitors, rect().value_or(PixelRect{}));
  return nearest != nullptr ? nearest->work_area : PixelRect{};
}

void OverlayTopLevelWindow::moveTo(std::int32_t x, std::int32_t y) {
  setPosition(toLogical({x, y, x, y}).topLeft());
}

void OverlayTopLevelWindow::setRect(const PixelRect& r) { setGeometry(toLogical(r)); }

bool OverlayTopLevelWindow::isActive() const {
  if (!QQuickWindow::isActive()) return false;
  const std::optional<std::optional<std::uint32_t>> manager = ReadNetActiveWindow();
  return !manager || *manager == static_cast<std::uint32_t>(winId());
}

void OverlayTopLevelWindow::setAcceptsFocus(bool accepts) {
  setFlag(Qt::WindowDoesNotAcceptFocus, !accepts);
}

void OverlayTopLevelWindow::setAlpha(std::uint8_t alpha) { setOpacity(alpha / 255.0); }

void OverlayTopLevelWindow::setTransferClip(const std::optional<RoundedClip>& clip) {
  if (!clip) {
    setMask(QRegion());
    return;
  }
  // The mask is in logical pixels; the box and the corners in physical.
  const double scale = devicePixelRatio();
  const QRect box(static_cast<int>(std::lround(clip->box.left / scale)),
                  static_cast<int>(std::lround(clip->box.top / scale)),
                  static_cast<int>(std::lround(clip->box.width() / scale)),
                  static_cast<int>(std::lround(clip->box.height() / scale)));
  setMask(roundedRegion(box, static_cast<int>(std::lround(clip->corner_diameter / scale))));
}

void OverlayTopLevelWindow::setDrawnShape(const std::vector<RoundedClip>& boxes) {
  // The mask is in logical pixels; a box's edges round outwards so that no
  // drawn pixel is cut at a fractional ratio.
  const double scale = devicePixelRatio();
  QRegion region;
  for (const RoundedClip& drawn : boxes) {
    const PixelRect& box = drawn.box;
    const int left = static_cast<int>(std::floor(box.left / scale));
    const int top = static_cast<int>(std::floor(box.top / scale));
    const int right = static_cast<int>(std::ceil(box.right / scale));
    const int bottom = static_cast<int>(std::ceil(box.bottom / scale));
    region += roundedRegion(QRect(left, top, right - left, bottom - top),
                            static_cast<int>(std::lround(drawn.corner_diameter / scale)));
  }
  setMask(region);
}

QRegion OverlayTopLevelWindow::roundedRegion(const QRect& box, int diameter) {
  const int r = std::min({diameter / 2, box.width() / 2, box.height() / 2});
  if (r <= 0) return QRegion(box);
  // Only the pixels the rounded box covers (nearly) whole: a pixel whose
  // middle lies within r - 0.4 of its corner's centre, which the painter's
  // antialiased arc (a ramp of one pixel across the edge) covers nine
  // tenths or more. A pixel it covers less is drawn that much transparent,
  // and a desktop without a compositor shows it darkened towards black: a
  // dark dot on the corner.
  QRegion region(box.adjusted(0, r, 0, -r));
  const double inner = r - 0.4;
  for (int row = 0; row < r; ++row) {
    const double dy = r - (row + 0.5);
    const double reach = std::sqrt(std::max(0.0, inner * inner - dy * dy));
    // The first column (from the box's side) whose middle is within reach.
    const int inset = std::clamp(static_cast<int>(std::ceil(r - 0.5 - reach)), 0, r);
    const int width = box.width() - 2 * inset;
    if (width <= 0) continue;
    region += QRegion(box.left() + inset, box.top() + row, width, 1);
    region += QRegion(box.left() + inset, box.bottom() - row, width, 1);
  }
  return region;
}

void OverlayTopLevelWindow::mousePressEvent(QMouseEvent* event) {
  if (on_press_) on_press_();
  QQuickWindow::mousePressEvent(event);
}

std::uint32_t OverlayTopLevelWindow::dpi() const {
  return static_cast<std::uint32_t>(std::lround(96.0 * devicePixelRatio()));
}

}  // namespace runner
