#pragma once
// The macro content while Format Macro runs: the field's own text turns
// transparent and this item draws a copy of it over the field, laid out as
// the field lays it out, through a black-white-black band that moves
// across the box. `phase` runs from 0 to 1 once per cycle (QML animates
// it, 3.5 s, repeating), and the band's centre with it from -2 to 3 in the
// box's alignment units (-1 the left edge, 1 the right): it enters from
// beyond the left edge and leaves beyond the right.
#include <QFont>
#include <QLinearGradient>
#include <QQuickPaintedItem>
#include <QString>

namespace app {

// The band for a box `width` wide at `phase`: from alignment c - 1 to
// c + 1, c = -2 + 5 × phase, stops black, white, black at 0, 0.5 and 1.
QLinearGradient shimmerBand(qreal width, qreal phase);

class MacroProcessingShimmer : public QQuickPaintedItem {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
  // The field's padding round its text.
  Q_PROPERTY(qreal padding READ padding WRITE setPadding NOTIFY changed)
  Q_PROPERTY(qreal phase READ phase WRITE setPhase NOTIFY changed)

 public:
  explicit MacroProcessingShimmer(QQuickItem* parent = nullptr);

  QString text() const { return text_; }
  void setText(const QString& text);
  QFont font() const { return font_; }
  void setFont(const QFont& font);
  qreal padding() const { return padding_; }
  void setPadding(qreal padding);
  qreal phase() const { return phase_; }
  void setPhase(qreal phase);

  void paint(QPainter* painter) override;

 signals:
  void changed();

 private:
  QString text_;
  QFont font_;
  qreal padding_ = 0;
  qreal phase_ = 0;
};

}  // namespace app
