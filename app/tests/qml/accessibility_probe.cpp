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
