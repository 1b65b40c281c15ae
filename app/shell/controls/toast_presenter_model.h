#pragma once
// The toast presenter of the main window: the snackbars shown at the top
// centre, in order, each removed after its display time or when closed.
// QML lays the list out; the banners' close and action buttons call back
// here.
#include <cstdint>
#include <vector>

#include <QObject>
#include <QVariantList>

#include "app/core/time/scheduler.h"
#include "app/shell/controls/app_snackbar.h"

namespace app {

class ToastPresenterModel : public QObject, public ToastPresenter {
  Q_OBJECT
  Q_PROPERTY(QVariantList toasts READ toasts NOTIFY toastsChanged)

 public:
  explicit ToastPresenterModel(Scheduler& scheduler, QObject* parent = nullptr)
      : QObject(parent), scheduler_(scheduler) {}

  ToastItem show(ToastAlignment alignment, std::chrono::milliseconds displayTime,
                 std::function<SnackbarContent(const ToastItem&)> build) override;
  bool remove(ToastAlignment alignment, const ToastItem& item) override;

  // Each toast: id, type (the alert type's name), title, message (empty
  // when none), actionLabel (empty unless an action is shown).
  QVariantList toasts() const;

  Q_INVOKABLE void close(int id);
  Q_INVOKABLE void triggerAction(int id);

 signals:
  void toastsChanged();

 private:
  struct Shown {
    ToastItem item;
    SnackbarContent content;
  };
  const Shown* find(std::uint64_t id) const;

  Scheduler& scheduler_;
  std::vector<Shown> shown_;
  std::uint64_t next_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
