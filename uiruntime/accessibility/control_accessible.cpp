#include "uiruntime/accessibility/control_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QByteArray>
#include <QLatin1String>
#include <QList>
#include <QMetaObject>
#include <QPointF>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QSize>
#include <QString>
#include <QStringList>

namespace uiruntime {

namespace {

// The item's attached `Accessible` object: Qt Quick makes it a child of the
// item it is attached to.
QObject* attachedAccessible(const QObject* item) {
  if (item == nullptr) return nullptr;
  for (QObject* child : item->children()) {
    if (child->inherits("QQuickAccessibleAttached")) return child;
  }
  return nullptr;
}

bool attachedFlag(const QObject* attached, const char* name) {
  return attached != nullptr && attached->property(name).toBool();
}

// The object's first class that is not one the QML engine made for a QML
// type.
QByteArray nativeClassName(const QObject* object) {
  for (const QMetaObject* meta = object->metaObject(); meta != nullptr; meta = meta->superClass()) {
    const QByteArray name(meta->className());
    if (!name.contains("_QMLTYPE_") && !name.contains("_QML_")) return name;
  }
  return {};
}

// The accessible items below `item`, each with what is below it left to
// its own object; items that are not accessible are looked through.
void collectAccessible(QQuickItem* item, QList<QQuickItem*>& found) {
  for (QQuickItem* child : item->childItems()) {
    if (QAccessible::queryAccessibleInterface(child) != nullptr) {
      found.append(child);
    } else {
      collectAccessible(child, found);
    }
  }
}

class ControlAccessible : public QAccessibleObject, public QAccessibleActionInterface {
 public:
  explicit ControlAccessible(QQuickItem* item) : QAccessibleObject(item) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return QAccessibleObject::interface_cast(type);
  }

  QWindow* window() const override { return item() != nullptr ? item()->window() : nullptr; }

  // The nearest accessible item above, or the window for an item at the
  // top of its scene: where Qt Quick's own objects put it among their
  // children.
  QAccessibleInterface* parent() const override {
    QQuickItem* self = item();
    if (self == nullptr) return nullptr;
    QQuickWindow* scene = self->window();
    for (QQuickItem* up = self->parentItem(); up != nullptr; up = up->parentItem()) {
      if (scene != nullptr && up == scene->contentItem()) break;
      if (QAccessibleInterface* found = QAccessible::queryAccessibleInterface(up)) return found;
    }
    return scene != nullptr ? QAccessible::queryAccessibleInterface(scene) : nullptr;
  }
  QAccessibleInterface* child(int index) const override {
    const QList<QQuickItem*> children = childItems();
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index)) : nullptr;
  }
  int childCount() const override { return static_cast<int>(childItems().size()); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr ? static_cast<int>(childItems().indexOf(qobject_cast<QQuickItem*>(child->object()))) : -1;
  }

  QString text(QAccessible::Text type) const override {
    const QObject* attached = attachedAccessible(item());
    if (attached == nullptr) return {};
    switch (type) {
      case QAccessible::Name: return attached->property("name").toString();
      case QAccessible::Description: return attached->property("description").toString();
      default: return {};
    }
  }
  QAccessible::Role role() const override {
    const QObject* attached = attachedAccessible(item());
    int given = attached != nullptr ? attached->property("role").toInt() : QAccessible::NoRole;
    // This Qt puts the control's own class's role (none) in place of the
    // QML's once the control is complete: the QML's own property keeps it.
    if (given == QAccessible::NoRole) given = item() != nullptr ? item()->property("accessibleRole").toInt() : 0;
    return given != QAccessible::NoRole ? static_cast<QAccessible::Role>(given) : QAccessible::Client;
  }

  QAccessible::State state() const override {
    QAccessible::State state;
    QQuickItem* self = item();
    if (self == nullptr) {
      state.invalid = true;
      return state;
    }
    const QObject* attached = attachedAccessible(self);
    const QQuickWindow* scene = self->window();
    state.invisible = scene == nullptr || !scene->isVisible() || !self->isVisible() || qFuzzyIsNull(self->opacity());
    state.focusable = self->activeFocusOnTab() || attachedFlag(attached, "focusable");
    state.focused = self->hasActiveFocus();
    state.pressed = attachedFlag(attached, "pressed");
    state.checkable = attachedFlag(attached, "checkable");
    state.checked = attachedFlag(attached, "checked");
    state.selected = attachedFlag(attached, "selected");
    state.defaultButton = attachedFlag(attached, "defaultButton");
    if (!self->isEnabled()) {
      state.disabled = true;
      state.focusable = false;
    }
    return state;
  }

  // On the screen, in device-independent pixels as Qt Quick's own objects
  // give theirs; nothing while it is hidden.
  QRect rect() const override {
    QQuickItem* self = item();
    if (self == nullptr || self->window() == nullptr || !self->isVisible() || qFuzzyIsNull(self->opacity())) return {};
    const QPointF scene = self->mapToScene(QPointF(0, 0));
    return QRect(self->window()->mapToGlobal(scene.toPoint()),
                 QSize(qRound(self->width()), qRound(self->height())));
  }

  QStringList actionNames() const override {
    QStringList names;
    const QAccessible::Role shown = role();
    if (shown == QAccessible::Button || shown == QAccessible::ComboBox) names.append(pressAction());
    if (state().focusable) names.append(setFocusAction());
    return names;
  }
  void doAction(const QString& name) override {
    QQuickItem* self = item();
    if (self == nullptr || !actionNames().contains(name)) return;
    if (name == pressAction()) {
      if (QObject* attached = attachedAccessible(self)) QMetaObject::invokeMethod(attached, "pressAction");
    } else if (name == setFocusAction()) {
      self->forceActiveFocus(Qt::OtherFocusReason);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QQuickItem* item() const { return static_cast<QQuickItem*>(object()); }
  QList<QQuickItem*> childItems() const {
    QList<QQuickItem*> found;
    if (item() != nullptr && role() != QAccessible::Button) collectAccessible(item(), found);
    return found;
  }
};

// Asked for each class of an object, most derived first, before Qt Quick's
// own factory (which answers at QQuickItem).
QAccessibleInterface* controlFactory(const QString& class_name, QObject* object) {
  if (object == nullptr || class_name != QLatin1String("QQuickControl") ||
      nativeClassName(object) != QByteArrayLiteral("QQuickControl")) {
    return nullptr;
  }
  auto* item = qobject_cast<QQuickItem*>(object);
  return item != nullptr ? new ControlAccessible(item) : nullptr;
}

}  // namespace

void installControlAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&controlFactory);
    return true;
  }();
  (void)installed;
}

}  // namespace uiruntime
