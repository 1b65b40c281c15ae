#pragma once
// The connectivity notice's life: it fades in, may dismiss itself after a
// while, and on dismissal fades out and then reports `dismissed` once. A
// notice removed from the screen (disposed) reports nothing, and a second
// close while fading out restarts the one exit instead of adding another.
// The fade itself is the QML component's; it calls `exitFinished` when the
// notice is fully transparent.
#include <chrono>
#include <memory>

#include <QObject>

#include "app/core/time/scheduler.h"

namespace app {

class NoticeLifecycle : public QObject {
  Q_OBJECT
  Q_PROPERTY(int autoDismissAfterMs READ autoDismissAfterMs WRITE setAutoDismissAfterMs)
  Q_PROPERTY(bool exiting READ exiting NOTIFY exitingChanged)

 public:
  explicit NoticeLifecycle(QObject* parent = nullptr);
  ~NoticeLifecycle() override;

  // Tests hand in their own clock before `start`.
  void setScheduler(Scheduler* scheduler) { scheduler_ = scheduler; }

  int autoDismissAfterMs() const { return autoDismissAfterMs_; }
  // 0 or less: no automatic dismissal.
  void setAutoDismissAfterMs(int ms) { autoDismissAfterMs_ = ms; }
  bool exiting() const { return exiting_; }

  Q_INVOKABLE void start();
  Q_INVOKABLE void dismiss();
  // The close control: asks the owner (`closeRequested`) and dismisses.
  Q_INVOKABLE void close();
  Q_INVOKABLE void exitFinished();
  Q_INVOKABLE void dispose();

 signals:
  void exitingChanged();
  // Run the exit animation (again, from where it is).
  void exitStarted();
  void closeRequested();
  void dismissed();

 private:
  QtScheduler ownScheduler_;
  Scheduler* scheduler_ = &ownScheduler_;
  int autoDismissAfterMs_ = 0;
  bool exiting_ = false;
  bool disposed_ = false;
  // Cleared on disposal, so that a pending timer finds the notice gone.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
