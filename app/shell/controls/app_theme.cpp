#include "app/shell/controls/app_theme.h"

namespace app {
namespace {

QEasingCurve cubic(double x1, double y1, double x2, double y2) {
  QEasingCurve curve(QEasingCurve::BezierSpline);
  curve.addCubicBezierSegment(QPointF(x1, y1), QPointF(x2, y2), QPointF(1.0, 1.0));
  return curve;
}

}  // namespace

AppTheme buildAppTheme() {
  AppTheme theme;
  theme.typography = AppTypography{};
  return theme;
}

QColor dialogBarrierColor(const AppTheme& theme) {
  if (theme.dialogBarrier) return *theme.dialogBarrier;
  QColor color = theme.scrim.value_or(QColor(Qt::black));
  color.setAlphaF(0.22f);
  return color;
}

DialogTransition dialogTransition() {
  return {cubic(0.215, 0.61, 0.355, 1.0), cubic(0.55, 0.055, 0.675, 0.19)};
}

}  // namespace app
