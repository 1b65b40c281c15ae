#include "uiruntime/accessibility/value_accessible.h"

#include <QAccessible>
#include <QMetaObject>
#include <QObject>
#include <QQuickItem>
#include <QVariant>

#include "uiruntime/accessibility/item_accessible_parts.h"

namespace uiruntime {

namespace {

constexpr char kValue[] = "accessibleValue";
constexpr char kMinimum[] = "accessibleMinimum";
constexpr char kMaximum[] = "accessibleMaximum";

class ValueAccessible : public ItemAccessible, public QAccessibleValueInterface {
 public:
  explicit ValueAccessible(QQuickItem* item) : ItemAccessible(item) {}

  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return ItemAccessible::interface_cast(type);
  }

  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }
  QString text(QAccessible::Text type) const override { return attachedText(type); }
  QAccessible::Role role() const override {
    const QObject* attached = attachedAccessibleOf(item());
    const int given = attached != nullptr ? attached->property("role").toInt() : QAccessible::NoRole;
    return given != QAccessible::NoRole ? static_cast<QAccessible::Role>(given) : QAccessible::ProgressBar;
  }
  QAccessible::State state() const override {
    QAccessible::State state = itemState();
    state.readOnly = true;
    return state;
  }

  QVariant currentValue() const override { return read(kValue); }
  // A level is read, never set.
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return read(kMaximum); }
  QVariant minimumValue() const override { return read(kMinimum); }
  QVariant minimumStepSize() const override { return QVariant(0); }

 private:
  QVariant read(const char* name) const { return item() != nullptr ? item()->property(name) : QVariant(); }
};

}  // namespace

bool declaresAccessibleValue(const QObject* object) {
  return object != nullptr && object->metaObject()->indexOfProperty(kValue) >= 0;
}

QAccessibleInterface* makeValueAccessible(QQuickItem* item) { return new ValueAccessible(item); }

}  // namespace uiruntime
