#include "app/shell/controls/tour_card_layout_model.h"

#include "app/shell/controls/tour_card_placement.h"

namespace app {

QVariantMap TourCardLayoutModel::place(double overlayWidth, double overlayHeight, const QRectF& anchor,
                                       const QString& caret, bool placeBeside, bool alignBesideBottom,
                                       const QVariantMap& metrics, double textScale, double cardWidth,
                                       double cardHeight) const {
  TourCardRequest request;
  request.width = overlayWidth;
  request.height = overlayHeight;
  request.anchor = TourRect{anchor.left(), anchor.top(), anchor.right(), anchor.bottom()};
  request.caret = memberByName<CaretCorner>(caret.toStdString()).value_or(CaretCorner::topLeft);
  request.placeBeside = placeBeside;
  request.alignBesideBottom = alignBesideBottom;
  request.metrics = TourCardMetrics{metrics.value(QStringLiteral("bodyViewportHeight")).toDouble(),
                                    metrics.value(QStringLiteral("bodyContentHeight")).toDouble(),
                                    metrics.value(QStringLiteral("mediaHeight")).toDouble()};
  request.minBodyHeight = kTourMinBodyHeight * (textScale > 0 ? textScale : 1.0);
  request.cardWidth = cardWidth;
  request.cardHeight = cardHeight;
  const TourCardPlacement out = placeTourCard(request);
  QVariantMap map{{QStringLiteral("x"), out.card.left},
                  {QStringLiteral("y"), out.card.top},
                  {QStringLiteral("width"), out.card.width()},
                  {QStringLiteral("height"), out.card.height()},
                  {QStringLiteral("maxHeight"), out.relayoutHeight.value_or(-1)},
                  {QStringLiteral("hasCaret"), out.caret.has_value()}};
  if (out.caret) {
    map.insert(QStringLiteral("caretX"), out.caret->fields().x);
    map.insert(QStringLiteral("caretY"), out.caret->fields().y);
    map.insert(QStringLiteral("caretPointsDown"), out.caret->fields().pointsDown);
  }
  return map;
}

double TourCardLayoutModel::maxCardWidth(double overlayWidth) const { return tourCardMaxWidth(overlayWidth); }
double TourCardLayoutModel::maxCardHeight(double overlayHeight) const { return tourCardMaxHeight(overlayHeight); }

}  // namespace app
