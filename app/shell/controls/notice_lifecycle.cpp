/*
 * Moves the notice from showing to exiting to disposed; the last state is final, and no call emits
 * anything after it.
 */
#include "app/shell/controls/notice_lifecycle.h"

namespace app {

NoticeLifecycle::NoticeLifecycle(QObject* parent) : QObject(parent) {}

NoticeLifecycle::~NoticeLifecycle() { dispose(); }

void NoticeLifecycle::start() {
  if (autoDismissAfterMs_ <= 0 || disposed_) return;
  std::weak_ptr<bool> alive = alive_;
  // The callback holds only a weak reference, so a late timer does not touch a destroyed notice.
  scheduler_->after(std::chrono::milliseconds(autoDismissAfterMs_), [this, alive] {
    if (alive.lock()) dismiss();
  });
}

void NoticeLifecycle::dismiss() {
  if (disposed_) return;
  if (!exiting_) {
    exiting_ = true;
    emit exitingChanged();
  }
  emit exitStarted();
}

void NoticeLifecycle::close() {
  if (disposed_) return;
  emit closeRequested();
  dismiss();
}

void NoticeLifecycle::exitFinished() {
  if (disposed_ || !exiting_) return;
  exiting_ = false;
  // Set before the signal, so a listener calling back in cannot cause a second `dismissed`.
  disposed_ = true;
  emit dismissed();
}

void NoticeLifecycle::dispose() {
  disposed_ = true;
  alive_.reset();
}

}  // namespace app
