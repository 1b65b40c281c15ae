#pragma once
// Marks the matches of a search query over a QML text field's document
// (QML: `document: field.textDocument`): the field holds the plain text,
// and the matches are drawn bold in the accent colour on an accent-tinted
// background. Nothing in the text is read as markup.
//
// Given a `text` and a `maximumLineCount`, it also says what the field
// shows (`shownText`): `fitToLines` (line_fit.h) at the field's width
// (`lineWidth`), measured as the field lays it out, matches in bold
// included.
#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QString>
#include <QSyntaxHighlighter>

namespace app {

class MatchHighlighter : public QObject {
  Q_OBJECT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY changed)
  Q_PROPERTY(QString query READ query WRITE setQuery NOTIFY changed)
  Q_PROPERTY(QColor accent READ accent WRITE setAccent NOTIFY changed)
  // The number of matches drawn.
  Q_PROPERTY(int matchCount READ matchCount NOTIFY painted)
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  // 0: no limit.
  Q_PROPERTY(int maximumLineCount READ maximumLineCount WRITE setMaximumLineCount NOTIFY changed)
  Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
  Q_PROPERTY(QString shownText READ shownText NOTIFY shownTextChanged)

 public:
  explicit MatchHighlighter(QObject* parent = nullptr) : QObject(parent) {}

  QQuickTextDocument* document() const { return document_; }
  void setDocument(QQuickTextDocument* document);
  QString query() const { return query_; }
  void setQuery(const QString& query);
  QColor accent() const { return accent_; }
  void setAccent(const QColor& accent);
  int matchCount() const;
  QString text() const { return text_; }
  void setText(const QString& text);
  int maximumLineCount() const { return maximumLineCount_; }
  void setMaximumLineCount(int lines);
  qreal lineWidth() const { return lineWidth_; }
  void setLineWidth(qreal width);
  QString shownText() const { return shown_; }

 signals:
  void changed();
  void painted();
  void shownTextChanged();

 private:
  class Painter;
  void repaint();
  void refit();

  QPointer<QQuickTextDocument> document_;
  QPointer<QSyntaxHighlighter> painter_;  // owned by the document
  QString query_;
  QColor accent_{0x1A, 0x73, 0xE8};
  QString text_;
  int maximumLineCount_ = 0;
  qreal lineWidth_ = 0;
  QString shown_;
};

}  // namespace app
