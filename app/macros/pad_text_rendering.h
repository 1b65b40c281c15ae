#pragma once
// The scratchpad pad's text as drawn: its character styles (one code per
// character: 1 bold, 2 italic, 4 underline, 8 strikethrough), the
// composing range underlined, and a selection kept visible while the field
// has no focus (white on #1A73E8, bold). `buildPadTextSpans` cuts the text
// into the stretches drawn alike; `PadTextHighlighter` draws them over a
// QML text field's document.
#include <QObject>
#include <QPointer>
#include <QQuickTextDocument>
#include <QSyntaxHighlighter>
#include <QTextDocument>
#include <QVariantList>

#include <cstdint>
#include <optional>
#include <vector>

#include "app/store/records/text.h"

namespace app {

// [start, end) in code points.
struct PadTextRange {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool operator==(const PadTextRange&) const = default;
};

struct PadTextState {
  Text text;
  // One style code per character; none: the standard rendering.
  std::optional<std::vector<std::int64_t>> codes;
  bool focused = false;
  // Valid when both ends are 0 or more (either order).
  std::optional<PadTextRange> selection;
  // Shown only when it lies inside the text.
  std::optional<PadTextRange> composing;
};

struct PadTextSpan {
  std::int64_t start = 0;
  std::int64_t end = 0;
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikethrough = false;
  // Inside the selection of a field without the focus.
  bool unfocusedSelection = false;
  bool operator==(const PadTextSpan&) const = default;
};

// The stretches of the text, in order and covering it; one plain stretch
// for the standard rendering, none for an empty text.
std::vector<PadTextSpan> buildPadTextSpans(const PadTextState& state);

// Draws the spans over a text field's document (QML: `document:
// field.textDocument`, the state's offsets in the field's own UTF-16
// units). Redraws when any input changes.
class PadTextHighlighter : public QObject {
  Q_OBJECT
  Q_PROPERTY(QQuickTextDocument* document READ document WRITE setDocument NOTIFY changed)
  Q_PROPERTY(QVariantList styleCodes READ styleCodes WRITE setStyleCodes NOTIFY changed)
  Q_PROPERTY(bool hasStyleCodes READ hasStyleCodes WRITE setHasStyleCodes NOTIFY changed)
  Q_PROPERTY(bool focused READ focused WRITE setFocused NOTIFY changed)
  Q_PROPERTY(int selectionStart READ selectionStart WRITE setSelectionStart NOTIFY changed)
  Q_PROPERTY(int selectionEnd READ selectionEnd WRITE setSelectionEnd NOTIFY changed)
  Q_PROPERTY(int composingStart READ composingStart WRITE setComposingStart NOTIFY changed)
  Q_PROPERTY(int composingEnd READ composingEnd WRITE setComposingEnd NOTIFY changed)

 public:
  explicit PadTextHighlighter(QObject* parent = nullptr);

  QQuickTextDocument* document() const { return document_; }
  void setDocument(QQuickTextDocument* document);
  // Any text document (a QML field's is `document`'s).
  void attach(QTextDocument* document);
  QVariantList styleCodes() const { return codes_; }
  void setStyleCodes(const QVariantList& codes);
  bool hasStyleCodes() const { return hasCodes_; }
  void setHasStyleCodes(bool has);
  bool focused() const { return focused_; }
  void setFocused(bool focused);
  int selectionStart() const { return selectionStart_; }
  void setSelectionStart(int offset);
  int selectionEnd() const { return selectionEnd_; }
  void setSelectionEnd(int offset);
  int composingStart() const { return composingStart_; }
  void setComposingStart(int offset);
  int composingEnd() const { return composingEnd_; }
  void setComposingEnd(int offset);

  // The spans for the document's text as it stands (offsets in code points).
  std::vector<PadTextSpan> spans() const;

 signals:
  void changed();

 private:
  class Painter;
  void redraw();

  QPointer<QQuickTextDocument> document_;
  QPointer<QTextDocument> text_;
  Painter* painter() const;
  QPointer<QSyntaxHighlighter> painter_;  // owned by the document
  QVariantList codes_;
  bool hasCodes_ = false;
  bool focused_ = false;
  int selectionStart_ = -1;
  int selectionEnd_ = -1;
  int composingStart_ = -1;
  int composingEnd_ = -1;
};

}  // namespace app
