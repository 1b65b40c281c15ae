#include "app/history/line_fit.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

namespace app {

namespace {

int linesOf(QTextDocument& probe, const QString& text) {
  probe.setPlainText(text);
  probe.documentLayout()->documentSize();
  int lines = 0;
  for (QTextBlock block = probe.begin(); block.isValid(); block = block.next()) {
    lines += block.layout() != nullptr ? block.layout()->lineCount() : 0;
  }
  return lines;
}

}  // namespace

QString fitToLines(const QString& text, int lines, QTextDocument& probe) {
  if (lines <= 0 || text.isEmpty() || linesOf(probe, text) <= lines) return text;
  const auto headOf = [&text](qsizetype length) {
    if (length > 0 && text.at(length - 1).isHighSurrogate()) --length;
    while (length > 0 && text.at(length - 1).isSpace()) --length;
    return text.left(length) + QChar(0x2026);
  };
  // The lines a head takes only grow with its length.
  qsizetype fits = 0;
  qsizetype over = text.size();
  while (over - fits > 1) {
    const qsizetype middle = fits + (over - fits) / 2;
    if (linesOf(probe, headOf(middle)) <= lines) {
      fits = middle;
    } else {
      over = middle;
    }
  }
  return headOf(fits);
}

void LineFit::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  refit();
}

void LineFit::setFont(const QFont& font) {
  if (font_ == font) return;
  font_ = font;
  refit();
}

void LineFit::setLineWidth(qreal width) {
  if (qFuzzyCompare(lineWidth_ + 1.0, width + 1.0)) return;
  lineWidth_ = width;
  refit();
}

void LineFit::setMaximumLineCount(int lines) {
  if (maximumLineCount_ == lines) return;
  maximumLineCount_ = lines;
  refit();
}

void LineFit::refit() {
  if (lineWidth_ > 0) {
    QTextDocument probe;
    probe.setDefaultFont(font_);
    probe.setDocumentMargin(0);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    probe.setDefaultTextOption(option);
    probe.setTextWidth(lineWidth_);
    shown_ = fitToLines(text_, maximumLineCount_, probe);
  } else {
    shown_ = text_;
  }
  emit changed();
}

}  // namespace app
