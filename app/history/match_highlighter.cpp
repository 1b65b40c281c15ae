#include "app/history/match_highlighter.h"

#include <QFont>
#include <QTextBlock>
#include <QTextCharFormat>
#include <QTextDocument>

#include "app/history/history_formats.h"
#include "app/history/line_fit.h"

namespace app {

class MatchHighlighter::Painter final : public QSyntaxHighlighter {
 public:
  Painter(QTextDocument* document, const MatchHighlighter& owner) : QSyntaxHighlighter(document), owner_(owner) {}

 protected:
  void highlightBlock(const QString& text) override {
    const QString query = owner_.query_.trimmed();
    if (query.isEmpty()) return;
    QTextCharFormat match;
    match.setFontWeight(QFont::Bold);
    match.setForeground(owner_.accent_);
    QColor tint = owner_.accent_;
    tint.setAlphaF(0.14f);
    match.setBackground(tint);
    // Spans in code points; the block's positions are UTF-16 units.
    int at = 0;
    for (const HighlightSpan& span : highlightMatches(text.toStdU32String(), query.toStdU32String())) {
      const int length = static_cast<int>(QString::fromStdU32String(span.text).size());
      if (span.match) setFormat(at, length, match);
      at += length;
    }
  }

 private:
  const MatchHighlighter& owner_;
};

void MatchHighlighter::setDocument(QQuickTextDocument* document) {
  if (document_ == document) return;
  if (painter_) delete painter_.data();
  if (document_ != nullptr && document_->textDocument() != nullptr) {
    disconnect(document_->textDocument(), nullptr, this, nullptr);
  }
  document_ = document;
  if (document_ != nullptr && document_->textDocument() != nullptr) {
    painter_ = new Painter(document_->textDocument(), *this);
    connect(document_->textDocument(), &QTextDocument::contentsChanged, this, &MatchHighlighter::painted);
  }
  emit changed();
  repaint();
  refit();
}

void MatchHighlighter::setQuery(const QString& query) {
  if (query_ == query) return;
  query_ = query;
  emit changed();
  repaint();
  // Bold matches take more room.
  refit();
}

void MatchHighlighter::setAccent(const QColor& accent) {
  if (accent_ == accent) return;
  accent_ = accent;
  emit changed();
  repaint();
}

void MatchHighlighter::setText(const QString& text) {
  if (text_ == text) return;
  text_ = text;
  emit changed();
  refit();
}

void MatchHighlighter::setMaximumLineCount(int lines) {
  if (maximumLineCount_ == lines) return;
  maximumLineCount_ = lines;
  emit changed();
  refit();
}

void MatchHighlighter::setLineWidth(qreal width) {
  if (qFuzzyCompare(lineWidth_ + 1.0, width + 1.0)) return;
  lineWidth_ = width;
  emit changed();
  refit();
}

void MatchHighlighter::refit() {
  QString shown = text_;
  if (maximumLineCount_ > 0 && lineWidth_ > 0 && !text_.isEmpty()) {
    QTextDocument probe;
    if (document_ != nullptr && document_->textDocument() != nullptr) {
      const QTextDocument* field = document_->textDocument();
      probe.setDefaultFont(field->defaultFont());
      probe.setDefaultTextOption(field->defaultTextOption());
      probe.setDocumentMargin(field->documentMargin());
    }
    probe.setTextWidth(lineWidth_);
    Painter painter(&probe, *this);
    shown = fitToLines(text_, maximumLineCount_, probe);
  }
  if (shown == shown_) return;
  shown_ = shown;
  emit shownTextChanged();
}

void MatchHighlighter::repaint() {
  if (painter_) painter_->rehighlight();
  emit painted();
}

int MatchHighlighter::matchCount() const {
  if (document_ == nullptr || document_->textDocument() == nullptr || query_.trimmed().isEmpty()) return 0;
  int count = 0;
  const std::u32string query = query_.trimmed().toStdU32String();
  for (QTextBlock block = document_->textDocument()->begin(); block.isValid(); block = block.next()) {
    for (const HighlightSpan& span : highlightMatches(block.text().toStdU32String(), query)) count += span.match ? 1 : 0;
  }
  return count;
}

}  // namespace app
