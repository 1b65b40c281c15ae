/*
 * Connects the item properties to the painter functions. Setters pass through assign(), which
 * stops at an unchanged value; otherwise the field is stored first, then the signal goes out, then
 * a repaint is requested, so listeners already read the new value. The paint methods only read
 * fields, turning them into the form the painter is given.
 */
#include "app/shell/controls/painted_items.h"

#include <array>
#include <vector>

#include <QPainter>
#include <QtMath>

#include "app/shell/controls/painters.h"

namespace app {

namespace {

// Stores the value and returns true only if it differs, which lets the setters skip both signal
// and repaint when a binding delivers the same value again.
template <class T>
bool assign(T& field, const T& value) {
  if (field == value) return false;
  field = value;
  return true;
}

}  // namespace

LevelBarsItem::LevelBarsItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}
void LevelBarsItem::setLevels(const QList<qreal>& levels) {
  if (!assign(levels_, levels)) return;
  emit levelsChanged();
  update();
}
void LevelBarsItem::paint(QPainter* painter) {
  const std::vector<double> levels(levels_.begin(), levels_.end());
  paintLevelBars(*painter, size(), levels);
}

UpCaretItem::UpCaretItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}
void UpCaretItem::setColor(const QColor& color) {
  if (!assign(color_, color)) return;
  emit colorChanged();
  update();
}
void UpCaretItem::paint(QPainter* painter) { paintUpCaret(*painter, size(), color_); }

SpotlightItem::SpotlightItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}
void SpotlightItem::setHole(const QRectF& hole) {
  // QRectF compares approximately, so a tiny move counts as no change.
  if (!assign(hole_, hole)) return;
  emit holeChanged();
  update();
}
void SpotlightItem::setHasHole(bool hasHole) {
  if (!assign(has_hole_, hasHole)) return;
  emit holeChanged();
  update();
}
void SpotlightItem::setColor(const QColor& color) {
  if (!assign(color_, color)) return;
  emit colorChanged();
  update();
}
void SpotlightItem::paint(QPainter* painter) {
  // While the flag is off the painter gets no rectangle at all, but hole_ keeps its value for when
  // the flag returns.
  paintSpotlight(*painter, size(), has_hole_ ? std::optional<QRectF>(hole_) : std::nullopt, color_);
}

GradientRingItem::GradientRingItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}
void GradientRingItem::setAngle(qreal angle) {
  if (!assign(angle_, angle)) return;
  emit angleChanged();
  update();
}
void GradientRingItem::setColors(const QList<QColor>& colors) {
  // The size is tested first, so a list of the wrong length never reaches the field; paint()
  // indexes entries 0 to 2 unchecked.
  if (colors.size() != 3 || !assign(colors_, colors)) return;
  emit colorsChanged();
  update();
}
void GradientRingItem::paint(QPainter* painter) {
  // The screens give the angle in degrees, like every rotation of theirs.
  paintGradientRing(*painter, size(), qDegreesToRadians(angle_), {colors_[0], colors_[1], colors_[2]});
}

DiagonalGradientItem::DiagonalGradientItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}
void DiagonalGradientItem::setRadius(qreal radius) {
  if (!assign(radius_, radius)) return;
  emit looksChanged();
  update();
}
void DiagonalGradientItem::setColors(const QList<QColor>& colors) {
  if (!assign(colors_, colors)) return;
  emit looksChanged();
  update();
}
void DiagonalGradientItem::paint(QPainter* painter) { paintDiagonalGradientBox(*painter, size(), radius_, colors_); }

GradientBorderItem::GradientBorderItem(QQuickItem* parent) : QQuickPaintedItem(parent) {}
void GradientBorderItem::setBorderWidth(qreal width) {
  if (!assign(width_, width)) return;
  emit borderChanged();
  update();
}
void GradientBorderItem::setRadius(qreal radius) {
  if (!assign(radius_, radius)) return;
  emit borderChanged();
  update();
}
void GradientBorderItem::setTopOnly(bool topOnly) {
  if (!assign(top_only_, topOnly)) return;
  emit borderChanged();
  update();
}
void GradientBorderItem::setColors(const QList<QColor>& colors) {
  if (!assign(colors_, colors)) return;
  emit borderChanged();
  update();
}
void GradientBorderItem::paint(QPainter* painter) {
  const QRectF box(QPointF(0, 0), size());
  // In this mode radius_ and colors_ have no effect, though changing them still signals and
  // repaints.
  if (top_only_) {
    paintGradientTopBorder(*painter, box, brandGradientStops(), width_);
  } else {
    // Only a negative radius becomes "none": -1 passes no value, while 0 passes a radius of 0. An
    // empty colour list likewise becomes empty stops.
    paintGradientFocusBorder(*painter, box, width_, radius_ >= 0 ? std::optional<double>(radius_) : std::nullopt,
                             colors_.isEmpty() ? QGradientStops() : evenStops(colors_));
  }
}

}  // namespace app
