#include "app/shell/controls/app_theme.h"

#include <mutex>

#include <QQuickStyle>

namespace app {
namespace {

QEasingCurve cubic(const std::array<double, 4>& points) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(points[0], points[1]), QPointF(points[2], points[3]), QPointF(1.0, 1.0));
  return curve;
}

}  // namespace

AppTheme buildAppTheme() {
  AppTheme theme;
  theme.typography = AppTypography{};
  return theme;
}

void installAppControlStyle() {
  static std::once_flag once;
  std::call_once(once, [] {
    // The controls the app's style does not draw itself come from the
    // style the desktop gave the windows so far.
    QQuickStyle::setStyle(QStringLiteral("Ovelin.Style"));
    QQuickStyle::setFallbackStyle(QStringLiteral("Fusion"));
  });
}

QColor dialogBarrierColor(const AppTheme& theme) {
  if (theme.dialogBarrier) return *theme.dialogBarrier;
  QColor color = theme.scrim.value_or(QColor(Qt::black));
  color.setAlphaF(0.22f);
  return color;
}

DialogTransition dialogTransition() {
  DialogTransition transition;
  transition.forward = cubic(transition.forwardPoints);
  transition.reverse = cubic(transition.reversePoints);
  return transition;
}

std::array<double, 4> DialogTransition::closingPoints() const {
  const auto& [x1, y1, x2, y2] = reversePoints;
  return {1.0 - x2, 1.0 - y2, 1.0 - x1, 1.0 - y1};
}

}  // namespace app
