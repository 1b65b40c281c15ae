/*
 * Edits the focused field by reading it into a TextValue, letting a transform compute the next
 * value and writing back only the difference. Text and caret commands go through editInAppField,
 * which checks the field against the computed text before it sets the selection. Fields are
 * reached through Qt properties and methods by name, so one path serves text inputs and text edits
 * alike.
 */
#include "app/injection/in_app_text_editor.h"

#include <algorithm>

#include <QQuickItem>
#include <QQuickWindow>
#include <QVariant>

namespace app {

namespace {

bool isEditableText(const QQuickItem* item) {
  if (item == nullptr) return false;
  // Matches by class name, so controls derived from these two types count as well.
  if (!item->inherits("QQuickTextInput") && !item->inherits("QQuickTextEdit")) return false;
  return !item->property("readOnly").toBool();
}

int intProperty(const QQuickItem& field, const char* name) { return field.property(name).toInt(); }

void setSelection(QQuickItem& field, TextSelection selection) {
  // The caret goes to base first, which drops the old selection; extending from there leaves it at
  // extent, so a backward selection keeps its direction.
  field.setProperty("cursorPosition", selection.base);
  if (selection.extent != selection.base) {
    QMetaObject::invokeMethod(&field, "moveCursorSelection", Q_ARG(int, selection.extent));
  }
}

// The shortest replacement that turns `from` into `to`, never splitting a
// surrogate pair at its ends.
struct Splice {
  int start = 0;
  int removeEnd = 0;
  QString insert;
};

// Takes the common prefix, then the common suffix of what remains: "cat" to "cart" shares "ca" and
// "t", giving start 2, removeEnd 2 and insert "r". Limiting the suffix to the rest keeps the two
// from overlapping when letters repeat: "aa" to "aaa" inserts one "a" at 2.
Splice spliceBetween(const QString& from, const QString& to) {
  const int a = static_cast<int>(from.size());
  const int b = static_cast<int>(to.size());
  int prefix = 0;
  while (prefix < a && prefix < b && from[prefix] == to[prefix]) ++prefix;
  // Two different emoji may share their first half; stepping back replaces the whole pair.
  if (prefix > 0 && from[prefix - 1].isHighSurrogate()) --prefix;
  int suffix = 0;
  while (suffix < a - prefix && suffix < b - prefix && from[a - 1 - suffix] == to[b - 1 - suffix]) ++suffix;
  if (suffix > 0 && from[a - suffix].isLowSurrogate()) --suffix;
  return Splice{prefix, a - suffix, to.mid(prefix, b - suffix - prefix)};
}

}  // namespace

QQuickItem* focusedInAppEditable(QQuickWindow* window) {
  if (window == nullptr) return nullptr;
  for (QQuickItem* item = window->activeFocusItem(); item != nullptr; item = item->parentItem()) {
    if (isEditableText(item)) return item;
  }
  return nullptr;
}

bool isInAppTextFieldFocused(QQuickWindow* window) { return focusedInAppEditable(window) != nullptr; }

TextValue readFieldValue(const QQuickItem& field) {
  const QString text = field.property("text").toString();
  const int cursor = intProperty(field, "cursorPosition");
  const int start = intProperty(field, "selectionStart");
  const int end = intProperty(field, "selectionEnd");
  TextSelection selection = TextSelection::collapsedAt(cursor);
  // Start never exceeds end, so the caret tells the direction: 2 to 5 with the caret at 2 becomes
  // base 5, extent 2.
  if (start != end) selection = cursor == start ? TextSelection{end, start} : TextSelection{start, end};
  return TextValue{text, selection, TextRange{}};
}

bool isSingleLineField(const QQuickItem& field) { return field.inherits("QQuickTextInput"); }

bool InAppTextEditor::editInAppField(const Transform& transform) {
  QQuickItem* field = this->field();
  if (field == nullptr) return false;
  const TextValue current = readFieldValue(*field);
  const TextValue next = transform(current);
  if (next == current) return true;
  if (next.text != current.text) {
    const Splice splice = spliceBetween(current.text, next.text);
    // Removing first makes room under a length limit, and the insert position stays valid because
    // the removed range begins there.
    if (splice.removeEnd > splice.start) {
      QMetaObject::invokeMethod(field, "remove", Q_ARG(int, splice.start), Q_ARG(int, splice.removeEnd));
    }
    if (!splice.insert.isEmpty()) {
      QMetaObject::invokeMethod(field, "insert", Q_ARG(int, splice.start), Q_ARG(QString, splice.insert));
    }
  }
  // If the field altered the text, the result is false and the selection stays where the field put
  // it.
  const bool applied = field->property("text").toString() == next.text;
  if (applied) setSelection(*field, TextValueEdits::normalizeSelection(next));
  return applied;
}

bool InAppTextEditor::insertIntoInAppField(const QString& text) {
  return editInAppField([&](const TextValue& v) { return TextValueEdits::replaceSelection(v, text); });
}

bool InAppTextEditor::insertNewline() {
  QQuickItem* field = this->field();
  if (field == nullptr || isSingleLineField(*field)) return false;
  return insertIntoInAppField(QStringLiteral("\n"));
}

bool InAppTextEditor::deleteBackward() { return editInAppField(&TextValueEdits::deleteBackward); }
bool InAppTextEditor::deleteForward() { return editInAppField(&TextValueEdits::deleteForward); }

bool InAppTextEditor::moveCaretBy(int delta, bool extend) {
  if (field() == nullptr) return false;
  // The result is dropped: with a field focused the move counts as handled, even when the caret
  // cannot go further.
  editInAppField([&](const TextValue& v) { return TextValueEdits::moveCaretBy(v, delta, extend); });
  return true;
}

bool InAppTextEditor::moveByWord(bool extend, bool forward) {
  return editInAppField([&](const TextValue& v) { return TextValueEdits::moveByWord(v, extend, forward); });
}

bool InAppTextEditor::moveToLineEdge(bool extend, bool toEnd) {
  return editInAppField([&](const TextValue& v) { return TextValueEdits::moveToLineEdge(v, extend, toEnd); });
}

bool InAppTextEditor::moveToDocumentEdge(bool extend, bool toEnd) {
  return editInAppField([&](const TextValue& v) { return TextValueEdits::moveToDocumentEdge(v, extend, toEnd); });
}

bool InAppTextEditor::moveFocus(bool forward) {
  QQuickWindow* window = window_();
  QQuickItem* focused = window != nullptr ? window->activeFocusItem() : nullptr;
  if (focused == nullptr) return false;
  QQuickItem* next = focused->nextItemInFocusChain(forward);
  // The chain can lead back to the same item when nothing else takes the focus.
  if (next == nullptr || next == focused) return false;
  next->forceActiveFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
  return true;
}

bool InAppTextEditor::undoOrRedo(bool redo) {
  QQuickItem* field = this->field();
  if (field == nullptr) return false;
  // The history is the field's own, so no TextValue is computed here.
  if (!field->property(redo ? "canRedo" : "canUndo").toBool()) return false;
  QMetaObject::invokeMethod(field, redo ? "redo" : "undo");
  return true;
}

}  // namespace app
