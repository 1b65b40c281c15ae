#pragma once
// A plain text cut to a number of lines with an ellipsis after what fits,
// measured as a text field lays it out. Qt's own elision leaves the
// ellipsis out when the last line shown ends at a line break and what
// follows would fit on it, so a cut there would read as the text's end.
#include <QFont>
#include <QObject>
#include <QString>

class QTextDocument;

namespace app {

// `text` whole when `probe` lays it out in at most `lines` lines; else the
// longest head of it (whole code points, trailing blanks left out) that
// takes at most `lines` lines with an ellipsis after it. `probe` holds the
// field's font, width and wrapping (and any formats a highlighter gives);
// its text is left changed.
QString fitToLines(const QString& text, int lines, QTextDocument& probe);

// The same for QML: what a word-wrapped plain Text of `font` and
// `lineWidth` shows of `text` in at most `maximumLineCount` lines.
class LineFit : public QObject {
  Q_OBJECT
  Q_PROPERTY(QString text READ text WRITE setText NOTIFY changed)
  Q_PROPERTY(QFont font READ font WRITE setFont NOTIFY changed)
  Q_PROPERTY(qreal lineWidth READ lineWidth WRITE setLineWidth NOTIFY changed)
  Q_PROPERTY(int maximumLineCount READ maximumLineCount WRITE setMaximumLineCount NOTIFY changed)
  Q_PROPERTY(QString shownText READ shownText NOTIFY changed)

 public:
  explicit LineFit(QObject* parent = nullptr) : QObject(parent) {}

  QString text() const { return text_; }
  void setText(const QString& text);
  QFont font() const { return font_; }
  void setFont(const QFont& font);
  qreal lineWidth() const { return lineWidth_; }
  void setLineWidth(qreal width);
  int maximumLineCount() const { return maximumLineCount_; }
  void setMaximumLineCount(int lines);
  QString shownText() const { return shown_; }

 signals:
  void changed();

 private:
  void refit();

  QString text_;
  QFont font_;
  qreal lineWidth_ = 0;
  int maximumLineCount_ = 0;
  QString shown_;
};

}  // namespace app
