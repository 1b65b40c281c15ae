#pragma once
// Marks the matches of a search query over a QML text field's document
// (QML: `document: field.textDocument`): the field holds the plain text,
// and the matches are drawn bold in the accent colour on an accent-tinted
// background. Nothing in the text is read as markup.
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

 public:
  explicit MatchHighlighter(QObject* parent = nullptr) : QObject(parent) {}

  QQuickTextDocument* document() const { return document_; }
  void setDocument(QQuickTextDocument* document);
  QString query() const { return query_; }
  void setQuery(const QString& query);
  QColor accent() const { return accent_; }
  void setAccent(const QColor& accent);
  int matchCount() const;

 signals:
  void changed();
  void painted();

 private:
  class Painter;
  void repaint();

  QPointer<QQuickTextDocument> document_;
  QPointer<QSyntaxHighlighter> painter_;  // owned by the document
  QString query_;
  QColor accent_{0x1A, 0x73, 0xE8};
};

}  // namespace app
