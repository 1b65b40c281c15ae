#include "app/macros/macro_processing_shimmer.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>
#include <QTextOption>

namespace app {

QLinearGradient shimmerBand(qreal width, qreal phase) {
  const qreal centre = -2 + 5 * phase;
  // Alignment a is at x = (a + 1) / 2 × width.
  const auto at = [width](qreal alignment) { return (alignment + 1) / 2 * width; };
  QLinearGradient band(at(centre - 1), 0, at(centre + 1), 0);
  band.setColorAt(0, Qt::black);
  band.setColorAt(0.5, Qt::white);
  band.setColorAt(1, Qt::black);
  return band;
}

MacroProcessingShimmer::MacroProcessingShimmer(QQuickItem* parent) : QQuickPaintedItem(parent) {}

void MacroProcessingShimmer::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  emit changed();
  update();
}

void MacroProcessingShimmer::setFont(const QFont& font) {
  if (font == font_) return;
  font_ = font;
  emit changed();
  update();
}

void MacroProcessingShimmer::setPadding(qreal padding) {
  if (padding == padding_) return;
  padding_ = padding;
  emit changed();
  update();
}

void MacroProcessingShimmer::setPhase(qreal phase) {
  if (phase == phase_) return;
  phase_ = phase;
  emit changed();
  update();
}

void MacroProcessingShimmer::paint(QPainter* painter) {
  if (text_.isEmpty() || width() <= 2 * padding_) return;
  // The field's own layout: its font, its wrapping, no margin of its own.
  QTextDocument document;
  document.setDocumentMargin(0);
  document.setDefaultFont(font_);
  QTextOption option = document.defaultTextOption();
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  document.setDefaultTextOption(option);
  document.setPlainText(text_);
  document.setTextWidth(width() - 2 * padding_);

  painter->save();
  painter->translate(padding_, padding_);
  QLinearGradient band = shimmerBand(width(), phase_);
  // The band is the box's, not the text's: undo the padding's shift.
  band.setStart(band.start() - QPointF(padding_, 0));
  band.setFinalStop(band.finalStop() - QPointF(padding_, 0));
  QAbstractTextDocumentLayout::PaintContext context;
  context.palette.setBrush(QPalette::Text, QBrush(band));
  document.documentLayout()->draw(painter, context);
  painter->restore();
}

}  // namespace app
