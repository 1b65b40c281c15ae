#include "app/tests/qml/accessibility_probe.h"

#include <QAccessible>
#include <QQuickItem>
#include <QStringList>

#include "uiruntime/accessibility/control_accessible.h"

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
  return out;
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
  if (actions == nullptr || !actions->actionNames().contains(QAccessibleActionInterface::pressAction())) return false;
  actions->doAction(QAccessibleActionInterface::pressAction());
  return true;
}
