#pragma once
// Pure edits of an editable field's value, on the field's own offsets
// (UTF-16 code units, as QString indexes them). A character beyond the BMP
// is two units; deleting and caret steps take both, and a caret step never
// stops between them, so Backspace after an emoji removes the emoji.
// Every operation returns a new value with the composing range cleared.
#include <QString>

namespace app {

struct TextSelection {
  int base = -1;
  int extent = -1;

  int start() const { return base < extent ? base : extent; }
  int end() const { return base < extent ? extent : base; }
  bool collapsed() const { return base == extent; }
  // A field that never had a caret holds (-1, -1).
  bool valid() const { return start() >= 0; }
  static TextSelection collapsedAt(int offset) { return {offset, offset}; }
  bool operator==(const TextSelection&) const = default;
};

struct TextRange {
  int start = -1;
  int end = -1;
  bool operator==(const TextRange&) const = default;
};

struct TextValue {
  QString text;
  TextSelection selection;
  TextRange composing;
  bool operator==(const TextValue&) const = default;
};

// Whitespace for word moves: space, tab, line feed, carriage return.
bool isWordSeparator(QChar c);

class TextValueEdits {
 public:
  // The selection when both ends are >= 0 (clamped to the text), else a
  // caret at the end of the text.
  static TextSelection normalizeSelection(const TextValue& value);
  static TextValue replaceSelection(const TextValue& value, const QString& insert);
  static TextValue collapseAt(const TextValue& value, int offset);
  static TextValue extendTo(const TextValue& value, TextSelection selection, int offset);

  static int previousWordStart(const QString& text, int position);
  static int nextWordStart(const QString& text, int position);
  static int lineStart(const QString& text, int position);
  static int lineEnd(const QString& text, int position);

  static TextValue moveByWord(const TextValue& value, bool extend, bool forward);
  static TextValue moveToLineEdge(const TextValue& value, bool extend, bool toEnd);
  static TextValue moveToDocumentEdge(const TextValue& value, bool extend, bool toEnd);
  // From the selection's extent by `delta` characters (a surrogate pair is
  // one); extending keeps the base, else the caret collapses there.
  static TextValue moveCaretBy(const TextValue& value, int delta, bool extend);
  static TextValue deleteBackward(const TextValue& value);
  static TextValue deleteForward(const TextValue& value);

  // The offset `count` characters from `from` (negative: backward), within
  // the text; never between the halves of a surrogate pair.
  static int stepCharacters(const QString& text, int from, int count);
};

}  // namespace app
