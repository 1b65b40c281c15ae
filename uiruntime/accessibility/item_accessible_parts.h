#pragma once
// What the program's accessible objects of Qt Quick items share: the item's
// attached `Accessible` object, the item's own C++ class, whether it is on
// the screen and where, its accessible parent and children.
#include <QAccessible>
#include <QAccessibleObject>
#include <QByteArray>
#include <QList>
#include <QRect>
#include <QString>

class QObject;
class QQuickItem;
class QWindow;

namespace uiruntime {

// The item's attached `Accessible` object, or null while it has none.
QObject* attachedAccessibleOf(const QObject* item);
// The item's attached `Accessible` object, made when it has none yet (an
// item that has one is accessible, and Qt Quick's own objects list it among
// their children); null where Qt Quick's type is not known.
QObject* ensureAttachedAccessible(QQuickItem* item);
// The object's first class that is not one the QML engine made for a QML
// type.
QByteArray nativeClassNameOf(const QObject* object);
// Not on the screen: no window, its window hidden, the item hidden or drawn
// fully transparent.
bool itemHidden(const QQuickItem* item);
// On the screen, in device-independent pixels as Qt Quick's own objects
// give theirs; nothing while it is hidden.
QRect itemScreenRect(const QQuickItem* item);
// The nearest accessible item above, or the window for an item at the top
// of its scene: where Qt Quick's own objects put it among their children.
QAccessibleInterface* accessibleParentOf(const QQuickItem* item);
// The accessible items below `item`, each with what is below it left to its
// own object; items that are not accessible are looked through.
QList<QQuickItem*> accessibleChildrenOf(const QQuickItem* item);
// Emits the item's attached `Accessible.pressAction` (its QML's
// `Accessible.onPressAction` runs).
void pressAttached(QQuickItem* item);

// The part every accessible object of an item here shares: its window, its
// parent, its place, the attached name and description, and the states an
// item always has.
class ItemAccessible : public QAccessibleObject {
 public:
  explicit ItemAccessible(QQuickItem* item);

  QWindow* window() const override;
  QAccessibleInterface* parent() const override;
  QRect rect() const override;

 protected:
  QQuickItem* item() const;
  // The attached `Accessible` object's name or description; empty for
  // other texts or without one.
  QString attachedText(QAccessible::Text type) const;
  // Invalid once the item is gone, else invisible while it is hidden.
  QAccessible::State itemState() const;
};

}  // namespace uiruntime
