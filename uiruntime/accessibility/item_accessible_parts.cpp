#include "uiruntime/accessibility/item_accessible_parts.h"

#include <QAccessible>
#include <QMetaObject>
#include <QMetaType>
#include <QPointF>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSize>
#include <QtQml/qqml.h>

namespace uiruntime {

QObject* attachedAccessibleOf(const QObject* item) {
  if (item == nullptr) return nullptr;
  // Qt Quick makes it a child of the item it is attached to.
  for (QObject* child : item->children()) {
    if (child->inherits("QQuickAccessibleAttached")) return child;
  }
  return nullptr;
}

QObject* ensureAttachedAccessible(QQuickItem* item) {
  if (item == nullptr) return nullptr;
  if (QObject* found = attachedAccessibleOf(item)) return found;
  // Qt Quick's `Accessible` type, known once its QML types are registered
  // (which they are by the time any of its items exists).
  static QQmlAttachedPropertiesFunc make = nullptr;
  if (make == nullptr) {
    const QMetaObject* attached_type = QMetaType::fromName("QQuickAccessibleAttached*").metaObject();
    if (attached_type != nullptr) make = qmlAttachedPropertiesFunction(nullptr, attached_type);
  }
  return make != nullptr ? qmlAttachedPropertiesObject(item, make, true) : nullptr;
}

QByteArray nativeClassNameOf(const QObject* object) {
  for (const QMetaObject* meta = object->metaObject(); meta != nullptr; meta = meta->superClass()) {
    const QByteArray name(meta->className());
    if (!name.contains("_QMLTYPE_") && !name.contains("_QML_")) return name;
  }
  return {};
}

bool itemHidden(const QQuickItem* item) {
  const QQuickWindow* scene = item != nullptr ? item->window() : nullptr;
  return scene == nullptr || !scene->isVisible() || !item->isVisible() || qFuzzyIsNull(item->opacity());
}

QRect itemScreenRect(const QQuickItem* item) {
  if (itemHidden(item)) return {};
  const QPointF scene = item->mapToScene(QPointF(0, 0));
  return QRect(item->window()->mapToGlobal(scene.toPoint()), QSize(qRound(item->width()), qRound(item->height())));
}

QAccessibleInterface* accessibleParentOf(const QQuickItem* item) {
  if (item == nullptr) return nullptr;
  QQuickWindow* scene = item->window();
  for (QQuickItem* up = item->parentItem(); up != nullptr; up = up->parentItem()) {
    if (scene != nullptr && up == scene->contentItem()) break;
    if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(up)) return found;
  }
  return scene != nullptr ? QAccessible::queryAccessibleInterface(scene) : nullptr;
}

namespace {

void collectAccessible(const QQuickItem* item, QList<QQuickItem*>& found) {
  for (QQuickItem* child : item->childItems()) {
    if (QAccessible::queryAccessibleInterface(child) != nullptr) {
      found.append(child);
    } else {
      collectAccessible(child, found);
    }
  }
}

}  // namespace

QList<QQuickItem*> accessibleChildrenOf(const QQuickItem* item) {
  QList<QQuickItem*> found;
  if (item != nullptr) collectAccessible(item, found);
  return found;
}

void pressAttached(QQuickItem* item) {
  if (QObject* attached = attachedAccessibleOf(item)) QMetaObject::invokeMethod(attached, "pressAction");
}

ItemAccessible::ItemAccessible(QQuickItem* item) : QAccessibleObject(item) {}

QQuickItem* ItemAccessible::item() const { return static_cast<QQuickItem*>(object()); }

QWindow* ItemAccessible::window() const { return item() != nullptr ? item()->window() : nullptr; }

QAccessibleInterface* ItemAccessible::parent() const { return accessibleParentOf(item()); }

QRect ItemAccessible::rect() const { return itemScreenRect(item()); }

QString ItemAccessible::attachedText(QAccessible::Text type) const {
  const QObject* attached = attachedAccessibleOf(item());
  if (attached == nullptr) return {};
  switch (type) {
    case QAccessible::Name: return attached->property("name").toString();
    case QAccessible::Description: return attached->property("description").toString();
    default: return {};
  }
}

QAccessible::State ItemAccessible::itemState() const {
  QAccessible::State state;
  if (item() == nullptr) {
    state.invalid = true;
  } else {
    state.invisible = itemHidden(item());
  }
  return state;
}

}  // namespace uiruntime
