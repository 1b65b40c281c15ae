#pragma once
// Dictation into the app's own text fields: the field that holds the
// keyboard focus in the main window, and edits applied to it as typing
// would apply them. Each edit is computed on the field's value with
// TextValueEdits and goes through the field's own insert, remove and cursor
// operations, so its length limit, validator and change handlers run; the
// result is whether the text came out as computed. Nothing is cached: each
// operation reads the focused field afresh. GUI thread only.
#include <functional>

#include <QString>

#include "app/injection/text_value_edits.h"

class QQuickItem;
class QQuickWindow;

namespace app {

// The app's own editable text (a text input or text edit that is not
// read-only) that holds the window's keyboard focus, or the nearest one
// around the focused item; null when there is none.
QQuickItem* focusedInAppEditable(QQuickWindow* window);
bool isInAppTextFieldFocused(QQuickWindow* window);

// The field's value: its text, selection (base, extent) and no composing.
TextValue readFieldValue(const QQuickItem& field);
bool isSingleLineField(const QQuickItem& field);

class InAppTextEditor {
 public:
  // The main window, or null while there is none.
  using Window = std::function<QQuickWindow*()>;
  using Transform = std::function<TextValue(const TextValue&)>;

  explicit InAppTextEditor(Window window) : window_(std::move(window)) {}

  // False without a focused field; true when nothing changes; else whether
  // the field's text equals the computed one afterwards.
  bool editInAppField(const Transform& transform);
  bool insertIntoInAppField(const QString& text);
  bool insertNewline();
  bool deleteBackward();
  bool deleteForward();
  bool moveCaretBy(int delta, bool extend);
  bool moveByWord(bool extend, bool forward);
  bool moveToLineEdge(bool extend, bool toEnd);
  bool moveToDocumentEdge(bool extend, bool toEnd);
  // Focus from the focused item to the next or previous one of the
  // window's focus chain; false when nothing has the focus.
  bool moveFocus(bool forward);
  // False when the field has nothing to undo (or redo).
  bool undoOrRedo(bool redo);

  // The focused editable field, or null; read afresh on every call.
  QQuickItem* focusedField() const { return field(); }

 private:
  QQuickItem* field() const { return focusedInAppEditable(window_()); }

  Window window_;
};

}  // namespace app
