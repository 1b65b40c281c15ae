/*
 * Gives QML one item class per painter, each holding plain values that bindings can set in any
 * order. A changed value only requests a repaint; Qt Quick calls paint() later, so several changes
 * made together can end in one drawing. The item's size is read at that moment and is not stored
 * here. Where properties share a signal, a change to one makes bindings on the others evaluate
 * again too.
 */
#pragma once
// The painters as Qt Quick items: each repaints when one of its fields
// changes. Registered as Ovelin.Shell types.
#include <QColor>
#include <QList>
#include <QQuickPaintedItem>
#include <QRectF>

namespace app {

// The whole list is replaced at once; there is no way to change a single level. It starts empty,
// and an empty list is still handed to the painter.
class LevelBarsItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QList<qreal> levels READ levels WRITE setLevels NOTIFY levelsChanged)
 public:
  explicit LevelBarsItem(QQuickItem* parent = nullptr);
  QList<qreal> levels() const { return levels_; }
  void setLevels(const QList<qreal>& levels);
  void paint(QPainter* painter) override;
 signals:
  void levelsChanged();

 private:
  QList<qreal> levels_;
};

class UpCaretItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
 public:
  explicit UpCaretItem(QQuickItem* parent = nullptr);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  void paint(QPainter* painter) override;
 signals:
  void colorChanged();

 private:
  QColor color_ = Qt::white;
};

// The rectangle counts only while hasHole is true, so it can be set beforehand or left in place
// while the hole is off. A zero-sized rectangle does not switch the hole off; only the flag does.
class SpotlightItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QRectF hole READ hole WRITE setHole NOTIFY holeChanged)
  Q_PROPERTY(bool hasHole READ hasHole WRITE setHasHole NOTIFY holeChanged)
  Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)
 public:
  explicit SpotlightItem(QQuickItem* parent = nullptr);
  QRectF hole() const { return hole_; }
  void setHole(const QRectF& hole);
  bool hasHole() const { return has_hole_; }
  void setHasHole(bool hasHole);
  QColor color() const { return color_; }
  void setColor(const QColor& color);
  void paint(QPainter* painter) override;
 signals:
  void holeChanged();
  void colorChanged();

 private:
  QRectF hole_;
  bool has_hole_ = false;
  // Black at alpha 160 of 255, about 63 percent opaque.
  QColor color_ = QColor(0, 0, 0, 160);
};

// Keeps three colours at all times, because painting reads exactly three entries. The angle is
// stored as given, without wrapping, so 0 and 360 are different values and each change between
// them repaints.
class GradientRingItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(qreal angle READ angle WRITE setAngle NOTIFY angleChanged)
  Q_PROPERTY(QList<QColor> colors READ colors WRITE setColors NOTIFY colorsChanged)
 public:
  explicit GradientRingItem(QQuickItem* parent = nullptr);
  qreal angle() const { return angle_; }
  void setAngle(qreal angle);
  QList<QColor> colors() const { return colors_; }
  // Exactly three colours; another count keeps the current ones.
  void setColors(const QList<QColor>& colors);
  void paint(QPainter* painter) override;
 signals:
  void angleChanged();
  void colorsChanged();

 private:
  qreal angle_ = 0;
  // Filled from the start, so that painting before any colours are set has its three entries.
  QList<QColor> colors_{QColor(128, 68, 255), QColor(38, 112, 255), QColor(0, 200, 255)};
};

// Both properties share one signal. Unlike the ring, it accepts a colour list of any length,
// including none, and passes it on unchanged.
class DiagonalGradientItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY looksChanged)
  // Evenly spaced from the top-left corner to the bottom-right one.
  Q_PROPERTY(QList<QColor> colors READ colors WRITE setColors NOTIFY looksChanged)
 public:
  explicit DiagonalGradientItem(QQuickItem* parent = nullptr);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  QList<QColor> colors() const { return colors_; }
  void setColors(const QList<QColor>& colors);
  void paint(QPainter* painter) override;
 signals:
  void looksChanged();

 private:
  qreal radius_ = 0;
  QList<QColor> colors_;
};

// Draws in one of two modes: topOnly uses just the width, while the full border also uses the
// radius and the colours. The unused values are kept, so turning topOnly off brings them back.
class GradientBorderItem : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(qreal borderWidth READ borderWidth WRITE setBorderWidth NOTIFY borderChanged)
  // Negative: square corners.
  Q_PROPERTY(qreal radius READ radius WRITE setRadius NOTIFY borderChanged)
  // The top edge only, in the brand gradient.
  Q_PROPERTY(bool topOnly READ topOnly WRITE setTopOnly NOTIFY borderChanged)
  // The whole border's colours, evenly spaced from left to right; none:
  // the brand gradient.
  Q_PROPERTY(QList<QColor> colors READ colors WRITE setColors NOTIFY borderChanged)
 public:
  explicit GradientBorderItem(QQuickItem* parent = nullptr);
  QList<QColor> colors() const { return colors_; }
  void setColors(const QList<QColor>& colors);
  qreal borderWidth() const { return width_; }
  void setBorderWidth(qreal width);
  qreal radius() const { return radius_; }
  void setRadius(qreal radius);
  bool topOnly() const { return top_only_; }
  void setTopOnly(bool topOnly);
  void paint(QPainter* painter) override;
 signals:
  void borderChanged();

 private:
  qreal width_ = 1.5;
  // Corners are rounded unless a negative value is set.
  qreal radius_ = 10;
  bool top_only_ = false;
  QList<QColor> colors_;
};

}  // namespace app
