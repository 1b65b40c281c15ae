#pragma once
// The tour card placement for the QML layout item: the overlay's size, the
// anchor, the step's placement fields and the card's measured heights in;
// the card's position and height limit and the caret out.
#include <QObject>
#include <QRectF>
#include <QVariantMap>

namespace app {

class TourCardLayoutModel : public QObject {
  Q_OBJECT
 public:
  explicit TourCardLayoutModel(QObject* parent = nullptr) : QObject(parent) {}

  // `caret` is "topLeft", "topRight", "bottomLeft" or "bottomRight";
  // `metrics` {bodyViewportHeight, bodyContentHeight, mediaHeight}.
  // Gives {x, y, width, height, maxHeight (-1: no new layout), hasCaret,
  // caretX, caretY, caretPointsDown}.
  Q_INVOKABLE QVariantMap place(double overlayWidth, double overlayHeight, const QRectF& anchor, const QString& caret,
                                bool placeBeside, bool alignBesideBottom, const QVariantMap& metrics,
                                double textScale, double cardWidth, double cardHeight) const;
  Q_INVOKABLE double maxCardWidth(double overlayWidth) const;
  Q_INVOKABLE double maxCardHeight(double overlayHeight) const;
};

}  // namespace app
