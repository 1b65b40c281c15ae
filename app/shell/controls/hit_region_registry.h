#pragma once
// The overlay window's interactive areas: each HitRegionMarker registers
// its item while it is shown, in registration order. Reporting them to the
// desktop program is off and nothing switches it on, so the registration
// is all there is. One per QML engine (an Ovelin.Shell singleton).
#include <vector>

#include <QObject>
#include <QPointer>
#include <QQuickItem>

namespace app {

class HitRegionRegistry : public QObject {
  Q_OBJECT
  Q_PROPERTY(int count READ count NOTIFY regionsChanged)
 public:
  explicit HitRegionRegistry(QObject* parent = nullptr) : QObject(parent) {}
  // Adding an item twice keeps its first place.
  Q_INVOKABLE void add(QQuickItem* marker);
  Q_INVOKABLE void remove(QQuickItem* marker);
  int count() const;
  // The registered items that are still alive, in order.
  std::vector<QQuickItem*> regions() const;
  bool reporting() const { return false; }

 signals:
  void regionsChanged();

 private:
  std::vector<QPointer<QQuickItem>> regions_;
};

}  // namespace app
