/*
 * Reads and drives a Qt Quick item through the interface QAccessible hands out for it, not through
 * its QML properties. Each call looks the interface up afresh and falls back to an empty value, -1
 * or false when the item has none. Listening is the one part with state: a connection to the
 * announcer's visibility collects names until they are taken.
 */
#include "app/tests/qml/accessibility_probe.h"

#include <QAccessible>
#include <QQuickItem>
#include <QStringList>

#include <utility>

#include "uiruntime/accessibility/control_accessible.h"

// Qt keeps the interface it first makes for an object, so this comes before any item is queried.
AccessibilityProbe::AccessibilityProbe() { uiruntime::installControlAccessibility(); }

QString AccessibilityProbe::name(QQuickItem* item) const {
  QAccessibleInterface* object = QAccessible::queryAccessibleInterface(item);
  return object != nullptr ? object->text(QAccessible::Name) : QString();
}

QString AccessibilityProbe::description(QQuickItem* item) const {
  QAccessibleInterface* object = QAccessible::queryAccessibleInterface(item);
  return object != nullptr ? object->text(QAccessible::Description) : QString();
}

QStringList AccessibilityProbe::states(QQuickItem* item) const {
  QAccessibleInterface* object = QAccessible::queryAccessibleInterface(item);
  if (object == nullptr) return {};
  const QAccessible::State state = object->state();
  QStringList out;
  if (state.checkable) out.append(QStringLiteral("checkable"));
  if (state.checked) out.append(QStringLiteral("checked"));
  if (state.disabled) out.append(QStringLiteral("disabled"));
  if (state.invisible) out.append(QStringLiteral("invisible"));
  if (state.readOnly) out.append(QStringLiteral("readOnly"));
  if (state.editable) out.append(QStringLiteral("editable"));
  if (state.expandable) out.append(QStringLiteral("expandable"));
  if (state.expanded) out.append(QStringLiteral("expanded"));
  if (state.focused) out.append(QStringLiteral("focused"));
  if (state.modal) out.append(QStringLiteral("modal"));
  if (state.multiLine) out.append(QStringLiteral("multiLine"));
  if (state.selected) out.append(QStringLiteral("selected"));
  return out;
}

bool AccessibilityProbe::write(QQuickItem* item, const QString& text) const {
  QAccessibleInterface* object = QAccessible::queryAccessibleInterface(item);
  QAccessibleEditableTextInterface* editable = object != nullptr ? object->editableTextInterface() : nullptr;
  // The editable interface replaces a range but cannot tell the length, so the text interface
  // supplies the end: "abc" is replaced over 0 to 3.
  QAccessibleTextInterface* reading = object != nullptr ? object->textInterface() : nullptr;
  if (editable == nullptr || reading == nullptr) return false;
  editable->replaceText(0, reading->characterCount(), text);
  return true;
}

void AccessibilityProbe::listen(QQuickItem* announcer) {
  // Dropping the former connection first keeps a second call from hearing one showing twice. A
  // null announcer therefore just stops the listening and clears the list.
  QObject::disconnect(showing_);
  heard_.clear();
  if (announcer == nullptr) return;
  // The signal comes on hiding too, hence the visibility check. An announcer already in view is
  // not heard until it is hidden and shown again.
  showing_ = QObject::connect(announcer, &QQuickItem::visibleChanged, this, [this, announcer] {
    QAccessibleInterface* object = QAccessible::queryAccessibleInterface(announcer);
    if (announcer->isVisible() && object != nullptr && object->role() == QAccessible::Notification) {
      heard_.append(object->text(QAccessible::Name));
    }
  });
}

QStringList AccessibilityProbe::heard() {
  QObject::disconnect(showing_);
  // The exchange leaves the list empty, so a second call without a new `listen` returns nothing.
  return std::exchange(heard_, {});
}
QString AccessibilityProbe::text(QQuickItem* item) const {
  QAccessibleInterface* object = QAccessible::queryAccessibleInterface(item);
  QAccessibleTextInterface* text = object != nullptr ? object->textInterface() : nullptr;
  return text != nullptr ? text->text(0, text->characterCount()) : QString();
}

int AccessibilityProbe::role(QQuickItem* item) const {
  QAccessibleInterface* object = QAccessible::queryAccessibleInterface(item);
  return object != nullptr ? static_cast<int>(object->role()) : -1;
}

bool AccessibilityProbe::press(QQuickItem* item) const {
  QAccessibleInterface* object = QAccessible::queryAccessibleInterface(item);
  QAccessibleActionInterface* actions = object != nullptr ? object->actionInterface() : nullptr;
  // doAction returns nothing, so the action's presence is checked beforehand to give the caller a
  // true or false.
  if (actions == nullptr || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
  actions->doAction(QAccessibleActionInterface::pressAction());
  return true;
}
