#pragma once
// An item as an assistive technology meets it through the program's
// accessible objects (the host's, installed here too): its name, role,
// states and text, and its "Press" action taken, for the screens' tests
// ("accessibility").
#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>

class QQuickItem;

class AccessibilityProbe : public QObject {
  Q_OBJECT

 public:
  AccessibilityProbe();

  // Empty, and -1, for an item that is not accessible.
  Q_INVOKABLE QString name(QQuickItem* item) const;
  Q_INVOKABLE QString description(QQuickItem* item) const;
  Q_INVOKABLE int role(QQuickItem* item) const;
  // Among "checkable", "checked", "disabled", "editable", "expandable",
  // "expanded", "focused", "invisible", "multiLine", "readOnly" and
  // "selected", the ones it has; empty for an item that is not accessible.
  Q_INVOKABLE QStringList states(QQuickItem* item) const;
  // What its text interface gives; empty without one.
  Q_INVOKABLE QString text(QQuickItem* item) const;
  // False when the item has no "Press" action.
  Q_INVOKABLE bool press(QQuickItem* item) const;
  // Its whole text replaced through its editable text, as an assistive
  // technology writes a field; false without an editable text.
  Q_INVOKABLE bool write(QQuickItem* item, const QString& text) const;

  // From now on, until `heard`, the accessible name of the notification
  // `announcer` each time it comes into view, as a screen reader speaks a
  // notification shown (this platform has no bus to carry the showing).
  Q_INVOKABLE void listen(QQuickItem* announcer);
  // What was heard since `listen`, in order.
  Q_INVOKABLE QStringList heard();

 private:
  QStringList heard_;
  QMetaObject::Connection showing_;
};
