#include "app/shell/controls/painters.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include <QConicalGradient>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace app {

namespace {

QRectF rectOf(QSizeF size) { return QRectF(QPointF(0, 0), size); }

}  // namespace

double clampLevel(double level) {
  if (std::isnan(level)) return 0;
  return std::clamp(level, 0.0, 1.0);
}

void paintLevelBars(QPainter& painter, QSizeF size, std::span<const double> levels) {
  const double W = size.width();
  const double H = size.height();
  if (W <= 0 || H <= 0) return;
  painter.save();
  painter.setClipRect(rectOf(size));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  const double left0 = (W - kLevelBarsSpan) / 2;
  for (std::size_t j = 0; j < levels.size(); ++j) {
    const double t = std::clamp(clampLevel(levels[j]) * H, std::min(kLevelBarMinHeight, H), H);
    const QRectF bar(static_cast<double>(j) * kLevelBarPitch + left0, H / 2 - t / 2, kLevelBarWidth, t);
    painter.drawRoundedRect(bar, 3, 3);
  }
  painter.restore();
}

void paintUpCaret(QPainter& painter, QSizeF size, const QColor& color) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(color);
  const QPointF points[] = {{0, size.height()}, {size.width() / 2, 0}, {size.width(), size.height()}};
  painter.drawPolygon(points, 3);
  painter.restore();
}

void paintSpotlight(QPainter& painter, QSizeF size, std::optional<QRectF> hole, const QColor& color) {
  const QRectF r = rectOf(size);
  if (!hole) {
    painter.fillRect(r, color);
    return;
  }
  // The backdrop minus the grown hole: what lies under the hole is left
  // exactly as it was, so the control shows through unchanged.
  QPainterPath backdrop;
  backdrop.addRect(r);
  QPainterPath window;
  const QRectF grown =
      hole->adjusted(-kSpotlightHoleGrowth, -kSpotlightHoleGrowth, kSpotlightHoleGrowth, kSpotlightHoleGrowth);
  window.addRoundedRect(grown, kSpotlightHoleRadius, kSpotlightHoleRadius);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillPath(backdrop.subtracted(window), color);
  painter.restore();
}

void paintGradientRing(QPainter& painter, QSizeF size, double angle, const std::array<QColor, 3>& colors) {
  const QRectF ring = rectOf(size).adjusted(0.9, 0.9, -0.9, -0.9);
  // Screen angles turn clockwise, Qt's conical gradient counter-clockwise;
  // a whole turn gives the same start.
  const double turns = std::isfinite(angle) ? std::fmod(angle, 2 * std::numbers::pi) : 0.0;
  QConicalGradient sweep(rectOf(size).center(), -turns * 180 / std::numbers::pi);
  sweep.setColorAt(0.0, colors[0]);
  sweep.setColorAt(0.33, colors[1]);
  sweep.setColorAt(0.66, colors[2]);
  sweep.setColorAt(1.0, colors[0]);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  painter.setPen(QPen(QBrush(sweep), 1.8));
  painter.drawRoundedRect(ring, 12, 12);
  painter.restore();
}

QGradientStops brandGradientStops() {
  return {{0.0, QColor(128, 68, 255)}, {1.0, QColor(38, 112, 255)}};
}

QGradientStops evenStops(const QList<QColor>& colors) {
  QGradientStops stops;
  if (colors.size() == 1) return {{0.0, colors[0]}, {1.0, colors[0]}};
  for (qsizetype i = 0; i < colors.size(); ++i) {
    stops.append({static_cast<double>(i) / static_cast<double>(colors.size() - 1), colors[i]});
  }
  return stops;
}

void paintGradientFocusBorder(QPainter& painter, QRectF box, double width, std::optional<double> radius,
                              const QGradientStops& stops) {
  if (width <= 0 || box.isEmpty()) return;
  QLinearGradient gradient(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
  gradient.setStops(stops.isEmpty() ? brandGradientStops() : stops);
  const QRectF inner = box.adjusted(width / 2, width / 2, -width / 2, -width / 2);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(Qt::NoBrush);
  QPen pen(QBrush(gradient), width);
  pen.setJoinStyle(Qt::MiterJoin);
  painter.setPen(pen);
  if (radius && *radius > 0) {
    painter.drawRoundedRect(inner, *radius, *radius);
  } else {
    painter.drawRect(inner);
  }
  painter.restore();
}

void paintGradientTopBorder(QPainter& painter, QRectF box, const QGradientStops& stops, double width) {
  if (width <= 0 || box.isEmpty()) return;
  QLinearGradient gradient(QPointF(box.left(), box.center().y()), QPointF(box.right(), box.center().y()));
  gradient.setStops(stops);
  painter.save();
  QPen pen(QBrush(gradient), width);
  pen.setCapStyle(Qt::FlatCap);
  painter.setPen(pen);
  const double y = box.top() + width / 2;
  painter.drawLine(QPointF(box.left(), y), QPointF(box.right(), y));
  painter.restore();
}

void paintDiagonalGradientBox(QPainter& painter, QSizeF size, double radius, const QList<QColor>& colors) {
  if (size.isEmpty() || colors.isEmpty()) return;
  QLinearGradient gradient(QPointF(0, 0), QPointF(size.width(), size.height()));
  const qsizetype last = colors.size() - 1;
  for (qsizetype i = 0; i <= last; ++i) {
    gradient.setColorAt(last == 0 ? 0.0 : static_cast<double>(i) / static_cast<double>(last), colors[i]);
  }
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(gradient);
  painter.drawRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
  painter.restore();
}

}  // namespace app
