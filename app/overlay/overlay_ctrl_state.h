#pragma once
// Whether the overlay counts as visible, as the overlay controller believes:
// it gates the controller's pushes. Readers watch `visibleChanged`.
#include <QObject>

namespace app {

class OverlayCtrlState final : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool visible READ visible NOTIFY visibleChanged)

 public:
  bool visible() const { return visible_; }
  void setVisible(bool visible) {
    if (visible_ == visible) return;
    visible_ = visible;
    emit visibleChanged();
  }

 signals:
  void visibleChanged();

 private:
  bool visible_ = false;
};

}  // namespace app
