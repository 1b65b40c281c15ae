#include "uiruntime/accessibility/control_accessible.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QByteArray>
#include <QLatin1String>
#include <QList>
#include <QMetaObject>
#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "uiruntime/accessibility/item_accessible_parts.h"
#include "uiruntime/accessibility/field_accessible.h"
#include "uiruntime/accessibility/text_accessible.h"
#include "uiruntime/accessibility/value_accessible.h"

namespace uiruntime {

namespace {

bool attachedFlag(const QObject* attached, const char* name) {
  return attached != nullptr && attached->property(name).toBool();
}

// The QML's own property of a control that opens something: whether it is
// open (this Qt's `Accessible` has no such state).
constexpr char kExpanded[] = "accessibleExpanded";
// The QML's own property of a plain item drawn as a dialog: whether it
// keeps the user on it, the page behind out of reach (the same).
constexpr char kModal[] = "accessibleModal";

// Tells the accessibility layer each time a control's `accessibleExpanded`
// changes, as this Qt tells it of a change of `Accessible.checked`: a
// screen reader hears the menu open and close. One per control, its child.
class ExpandedWatch : public QObject {
  Q_OBJECT

 public:
  static void watch(QQuickItem* item) {
    const QMetaObject* type = item->metaObject();
    const int index = type->indexOfProperty(kExpanded);
    if (index < 0 || item->findChild<ExpandedWatch*>(QString(), Qt::FindDirectChildrenOnly) != nullptr) return;
    const QMetaProperty property = type->property(index);
    if (!property.hasNotifySignal()) return;
    auto* watcher = new ExpandedWatch(item);
    QObject::connect(item, property.notifySignal(), watcher,
                     watcher->metaObject()->method(watcher->metaObject()->indexOfSlot("changed()")));
  }

 private slots:
  void changed() {
    QAccessible::State changes;
    changes.expanded = true;
    changes.collapsed = true;
    QAccessibleStateChangeEvent event(item_, changes);
    QAccessible::updateAccessibility(&event);
  }

 private:
  explicit ExpandedWatch(QQuickItem* item) : QObject(item), item_(item) {}

  QQuickItem* item_;
};

class ControlAccessible : public ItemAccessible, public QAccessibleActionInterface {
 public:
  explicit ControlAccessible(QQuickItem* item) : ItemAccessible(item) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
    return ItemAccessible::interface_cast(type);
  }

  QAccessibleInterface* child(int index) const override {
    const QList<QQuickItem*> children = childItems();
    return index >= 0 && index < children.size() ? QAccessible::queryAccessibleInterface(children.at(index)) : nullptr;
  }
  int childCount() const override { return static_cast<int>(childItems().size()); }
  int indexOfChild(const QAccessibleInterface* child) const override {
    return child != nullptr ? static_cast<int>(childItems().indexOf(qobject_cast<QQuickItem*>(child->object()))) : -1;
  }

  QString text(QAccessible::Text type) const override { return attachedText(type); }
  QAccessible::Role role() const override {
    const QObject* attached = attachedAccessibleOf(item());
    int given = attached != nullptr ? attached->property("role").toInt() : QAccessible::NoRole;
    // This Qt puts the control's own class's role (none) in place of the
    // QML's once the control is complete: the QML's own property keeps it.
    if (given == QAccessible::NoRole) given = item() != nullptr ? item()->property("accessibleRole").toInt() : 0;
    return given != QAccessible::NoRole ? static_cast<QAccessible::Role>(given) : QAccessible::Client;
  }

  QAccessible::State state() const override {
    QAccessible::State state = itemState();
    QQuickItem* self = item();
    if (self == nullptr) return state;
    const QObject* attached = attachedAccessibleOf(self);
    state.focusable = self->activeFocusOnTab() || attachedFlag(attached, "focusable");
    // Focused while it has the keyboard itself: a focus scope (a page's
    // body, a control holding a field) has the active focus too while a
    // control inside it has the keyboard, and a screen reader would hear
    // two objects focused.
    state.focused = self->hasActiveFocus() && (self->window() == nullptr || self->window()->activeFocusItem() == self);
    state.pressed = attachedFlag(attached, "pressed");
    state.checkable = attachedFlag(attached, "checkable");
    state.checked = attachedFlag(attached, "checked");
    state.selected = attachedFlag(attached, "selected");
    state.defaultButton = attachedFlag(attached, "defaultButton");
    // A control that opens a menu or a list tells whether it is open.
    const QVariant modal = self->property(kModal);
    if (modal.isValid()) state.modal = modal.toBool();
    const QVariant expanded = self->property(kExpanded);
    if (expanded.isValid()) {
      state.expandable = true;
      state.hasPopup = true;
      state.expanded = expanded.toBool();
      state.collapsed = !state.expanded;
    }
    // A control whose QML blocks its presses (its own `interactive` false:
    // no action, loading, or turned off) is as disabled as one Qt disables.
    const QVariant interactive = self->property("interactive");
    if (!self->isEnabled() || (interactive.isValid() && !interactive.toBool())) {
      state.disabled = true;
      state.focusable = false;
    }
    return state;
  }

  QStringList actionNames() const override {
    QStringList names;
    const QAccessible::Role shown = role();
    if (shown == QAccessible::Button || shown == QAccessible::ComboBox || shown == QAccessible::RadioButton ||
        shown == QAccessible::CheckBox) {
      names.append(pressAction());
    }
    if (state().focusable) names.append(setFocusAction());
    return names;
  }
  void doAction(const QString& name) override {
    QQuickItem* self = item();
    if (self == nullptr || !actionNames().contains(name)) return;
    if (name == pressAction()) {
      pressAttached(self);
    } else if (name == setFocusAction()) {
      self->forceActiveFocus(Qt::OtherFocusReason);
    }
  }
  QStringList keyBindingsForAction(const QString&) const override { return {}; }

 private:
  QList<QQuickItem*> childItems() const {
    const QAccessible::Role shown = role();
    const bool pressed = shown == QAccessible::Button || shown == QAccessible::RadioButton || shown == QAccessible::CheckBox;
    return item() != nullptr && !pressed ? accessibleChildrenOf(item()) : QList<QQuickItem*>{};
  }
};

// Asked for each class of an object, most derived first, before Qt Quick's
// own factory (which answers at QQuickItem and QQuickWindow).
QAccessibleInterface* controlFactory(const QString& class_name, QObject* object) {
  if (object == nullptr) return nullptr;
  // Qt Quick's own object serves the window; its texts are watched from the
  // first time the window or anything in it is asked for (whichever factory
  // is asked first for the window).
  if (class_name == QLatin1String("QQuickWindow")) {
    exposeSceneTexts(qobject_cast<QQuickWindow*>(object));
    return nullptr;
  }
  if (auto* item = qobject_cast<QQuickItem*>(object)) exposeSceneTexts(item->window());
  if (class_name == QLatin1String("QQuickText") && isQuickText(object)) {
    return makeTextAccessible(qobject_cast<QQuickItem*>(object));
  }
  if ((class_name == QLatin1String("QQuickTextInput") || class_name == QLatin1String("QQuickTextEdit")) &&
      isServedField(object)) {
    return makeFieldAccessible(object);
  }
  // A plain item drawn as a level bar: its value, read at its own class.
  if (class_name == QLatin1String(object->metaObject()->className()) && !object->inherits("QQuickControl") &&
      declaresAccessibleValue(object)) {
    if (auto* item = qobject_cast<QQuickItem*>(object)) return makeValueAccessible(item);
  }
  // A plain item drawn as a button (a mouse area, a drawn icon button)
  // whose QML says whether what it opens is open, or one drawn as a dialog
  // that says whether it is modal: served as a control is, so that the
  // state is read (and each change of the first told). Asked at the
  // object's own class, before Qt Quick's factory answers at its base.
  if (class_name == QLatin1String(object->metaObject()->className()) && !object->inherits("QQuickControl") &&
      (object->metaObject()->indexOfProperty(kExpanded) >= 0 ||
       object->metaObject()->indexOfProperty(kModal) >= 0)) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item == nullptr) return nullptr;
    ExpandedWatch::watch(item);
    return new ControlAccessible(item);
  }
  // A focus scope its QML makes accessible (a page's body, named by the
  // page): served as a control is, so that it says it is focused only
  // while it has the keyboard itself.
  if (class_name == QLatin1String("QQuickFocusScope")) {
    auto* item = qobject_cast<QQuickItem*>(object);
    if (item == nullptr) return nullptr;
    ExpandedWatch::watch(item);
    return new ControlAccessible(item);
  }
  if (class_name != QLatin1String("QQuickControl") || nativeClassNameOf(object) != QByteArrayLiteral("QQuickControl")) {
    return nullptr;
  }
  auto* item = qobject_cast<QQuickItem*>(object);
  if (item == nullptr) return nullptr;
  ExpandedWatch::watch(item);
  return new ControlAccessible(item);
}

}  // namespace

void installControlAccessibility() {
  static const bool installed = [] {
    QAccessible::installFactory(&controlFactory);
    maskSecretFieldEvents();
    return true;
  }();
  (void)installed;
}

}  // namespace uiruntime

#include "control_accessible.moc"
