#include "uiruntime/accessibility/field_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QMetaObject>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <memory>

#include "uiruntime/accessibility/item_accessible_parts.h"

namespace uiruntime {

namespace {

// TextInput's `echoMode` while it shows its text.
constexpr int kNormalEcho = 0;

class FieldAccessible : public ItemAccessible,
                              public QAccessibleTextInterface,
                              public QAccessibleEditableTextInterface,
                              public QAccessibleActionInterface {
 public:
  explicit FieldAccessible(QQuickItem* field)
      : ItemAccessible(field), area_(field != nullptr && field->inherits("QQuickTextEdit")) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    switch (type) {
      case QAccessible::TextInterface: return static_cast<QAccessibleTextInterface*>(this);
      case QAccessible::EditableTextInterface: return static_cast<QAccessibleEditableTextInterface*>(this);
      case QAccessible::ActionInterface: return static_cast<QAccessibleActionInterface*>(this);
      default: return ItemAccessible::interface_cast(type);
    }
  }

  QAccessibleInterface* child(int index) const override {
    const QList<QQuickItem*> children = accessibleChildrenOf(item());
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index)) : nullptr;
  }
  int childCount() const override { return static_cast<int>(accessibleChildrenOf(item()).size()); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr
               ? static_cast<int>(accessibleChildrenOf(item()).indexOf(qobject_cast<QQuickItem*>(child->object())))
               : -1;
  }

  QString text(QAccessible::Text type) const override {
    if (item() == nullptr) return {};
    switch (type) {
      case QAccessible::Name: return item()->property("accessibleName").toString();
      case QAccessible::Description: return attachedText(type);
      case QAccessible::Value: return shown();
      default: return {};
    }
  }
  QAccessible::Role role() const override { return readOnlyArea() ? QAccessible::StaticText : QAccessible::EditableText; }
  QAccessible::State state() const override {
    QAccessible::State state = itemState();
    QQuickItem* self = item();
    if (self == nullptr) return state;
    state.editable = !readOnlyArea();
    state.multiLine = area_;
    state.selectableText = true;
    state.passwordEdit = hides();
    state.readOnly = self->property("readOnly").toBool();
    state.focusable = self->isEnabled();
    state.focused = self->hasActiveFocus();
    if (!self->isEnabled()) state.disabled = true;
    return state;
  }
  // Text.
  void selection(int selection_index, int* start_offset, int* end_offset) const override {
    const int start = intProperty("selectionStart");
    const int end = intProperty("selectionEnd");
    if (selection_index != 0 || start == end) {
      *start_offset = *end_offset = 0;
      return;
    }
    *start_offset = start;
    *end_offset = end;
  }
  int selectionCount() const override { return intProperty("selectionStart") != intProperty("selectionEnd") ? 1 : 0; }
  void addSelection(int start_offset, int end_offset) override { select(start_offset, end_offset); }
  void removeSelection(int) override {
    if (item() != nullptr) QMetaObject::invokeMethod(item(), "deselect");
  }
  void setSelection(int, int start_offset, int end_offset) override { select(start_offset, end_offset); }
  int cursorPosition() const override { return intProperty("cursorPosition"); }
  void setCursorPosition(int position) override {
    if (item() != nullptr) item()->setProperty("cursorPosition", clamped(position));
  }
  QString text(int start_offset, int end_offset) const override {
    const QString all = shown();
    const int start = std::clamp(start_offset, 0, static_cast<int>(all.size()));
    const int size = static_cast<int>(all.size());
    const int end = end_offset < 0 ? size : std::clamp(end_offset, start, size);
    return all.mid(start, end - start);
  }
  int characterCount() const override { return static_cast<int>(shown().size()); }
  QRect characterRect(int offset) const override {
    QQuickItem* self = item();
    if (self == nullptr || self->window() == nullptr || itemHidden(self)) return {};
    QRectF box;
    if (!QMetaObject::invokeMethod(self, "positionToRectangle", Q_RETURN_ARG(QRectF, box),
                                   Q_ARG(int, clamped(offset)))) {
      return {};
    }
    const QPointF scene = self->mapToScene(box.topLeft());
    return QRect(self->window()->mapToGlobal(scene.toPoint()), box.size().toSize());
  }
  int offsetAtPoint(const QPoint&) const override { return -1; }
  void scrollToSubstring(int, int) override {}
  QString attributes(int offset, int* start_offset, int* end_offset) const override {
    *start_offset = *end_offset = clamped(offset);
    return {};
  }

  // Editable text.
  void deleteText(int start_offset, int end_offset) override {
    if (item() == nullptr) return;
    QMetaObject::invokeMethod(item(), "remove", Q_ARG(int, clamped(start_offset)), Q_ARG(int, clamped(end_offset)));
  }
  void insertText(int offset, const QString& text) override {
    if (item() == nullptr) return;
    QMetaObject::invokeMethod(item(), "insert", Q_ARG(int, clamped(offset)), Q_ARG(QString, text));
  }
  void replaceText(int start_offset, int end_offset, const QString& text) override {
    if (item() == nullptr) return;
    // The whole text at once, so that the field changes once.
    if (clamped(start_offset) == 0 && clamped(end_offset) == characterCount()) {
      item()->setProperty("text", text);
      return;
    }
    deleteText(start_offset, end_offset);
    insertText(start_offset, text);
  }

  // Action.
  QStringList actionNames() const override { return state().focusable ? QStringList{setFocusAction()} : QStringList{}; }
  void doAction(const QString& name) override {
    if (item() != nullptr && name == setFocusAction() && item()->isEnabled()) {
      item()->forceActiveFocus(Qt::OtherFocusReason);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  int intProperty(const char* name) const { return item() != nullptr ? item()->property(name).toInt() : 0; }
  bool hides() const { return !area_ && item() != nullptr && item()->property("echoMode").toInt() != kNormalEcho; }
  bool readOnlyArea() const { return area_ && item() != nullptr && item()->property("readOnly").toBool(); }
  // What the field draws, as plain text: its mask while it hides its text,
  // a text area's words without the markup of a rich text.
  QString shown() const {
    if (item() == nullptr) return {};
    if (area_) {
      QString plain;
      QMetaObject::invokeMethod(item(), "getText", Q_RETURN_ARG(QString, plain), Q_ARG(int, 0),
                                Q_ARG(int, intProperty("length")));
      return plain;
    }
    return item()->property(hides() ? "displayText" : "text").toString();
  }
  int clamped(int offset) const { return std::clamp(offset, 0, characterCount()); }
  void select(int start_offset, int end_offset) {
    if (item() == nullptr) return;
    QMetaObject::invokeMethod(item(), "select", Q_ARG(int, clamped(start_offset)), Q_ARG(int, clamped(end_offset)));
  }

  // A TextEdit (or a control built on it), not a TextInput.
  const bool area_;
};

// What the accessibility layer hears of a change to a field that hides its
// text: this Qt's text input tells of it with the text in the clear (the
// bus's bridge sends it on to every listener, a screen reader speaking
// it). The same change with the field's mask in its place, as many
// characters as the text has; null for any other event.
std::unique_ptr<QAccessibleEvent> maskedTextEvent(QAccessibleEvent* event) {
  QObject* field = event->object();
  if (field == nullptr || !field->inherits("QQuickTextInput") || field->property("echoMode").toInt() == kNormalEcho) {
    return nullptr;
  }
  const QString character = field->property("passwordCharacter").toString();
  const QChar mask = character.isEmpty() ? QChar(0x2022) : character.at(0);
  const auto masked = [mask](const QString& text) { return QString(text.size(), mask); };
  // Qt gives each of these kinds of change as its own event class.
  if (const auto* inserted = dynamic_cast<QAccessibleTextInsertEvent*>(event)) {
    return std::make_unique<QAccessibleTextInsertEvent>(field, inserted->changePosition(),
                                                        masked(inserted->textInserted()));
  }
  if (const auto* removed = dynamic_cast<QAccessibleTextRemoveEvent*>(event)) {
    return std::make_unique<QAccessibleTextRemoveEvent>(field, removed->changePosition(),
                                                        masked(removed->textRemoved()));
  }
  if (const auto* updated = dynamic_cast<QAccessibleTextUpdateEvent*>(event)) {
    return std::make_unique<QAccessibleTextUpdateEvent>(field, updated->changePosition(),
                                                        masked(updated->textRemoved()),
                                                        masked(updated->textInserted()));
  }
  return nullptr;
}

QAccessible::UpdateHandler before_masking = nullptr;

// Every accessibility event passes here once installed; each goes on to
// the bus's bridge (or the handler there was before) as it came, but a
// text change of a field that hides its text, which goes masked.
void maskingUpdateHandler(QAccessibleEvent* event) {
  // Qt's own table objects took their model change before this was asked;
  // given again, a table would count the change twice, and the bridge
  // makes nothing of it.
  if (event->type() == QAccessible::TableModelChanged && before_masking == nullptr) return;
  const std::unique_ptr<QAccessibleEvent> masked = maskedTextEvent(event);
  QAccessibleEvent* sent = masked ? masked.get() : event;
  if (before_masking != nullptr) {
    before_masking(sent);
    return;
  }
  // Without a handler the layer hands its events to the bridge itself.
  QAccessible::installUpdateHandler(nullptr);
  QAccessible::updateAccessibility(sent);
  QAccessible::installUpdateHandler(&maskingUpdateHandler);
}

}  // namespace

void maskSecretFieldEvents() {
  static const bool installed = [] {
    before_masking = QAccessible::installUpdateHandler(&maskingUpdateHandler);
    return true;
  }();
  (void)installed;
}

bool isServedField(const QObject* object) {
  if (object == nullptr) return false;
  // The accessibility layer may ask while the field is being made, before
  // its echo mode's binding has run: a field that names itself so is one
  // from the start.
  const bool named = object->metaObject()->indexOfProperty("accessibleName") >= 0;
  if (object->inherits("QQuickTextEdit")) return named;
  return object->inherits("QQuickTextInput") && (named || object->property("echoMode").toInt() != kNormalEcho);
}

QAccessibleInterface* makeFieldAccessible(QObject* field) {
  auto* item = qobject_cast<QQuickItem*>(field);
  return item != nullptr ? new FieldAccessible(item) : nullptr;
}

}  // namespace uiruntime
