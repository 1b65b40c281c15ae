#pragma once
// Keeps the desktop program told whether dictation goes into one of the
// app's own text fields: the focus gate's changes, and every keyboard-focus
// change inside the window, pushed through InAppTargetSync.
#include <functional>

#include <qcoro/qcorotask.h>

namespace app {

class InAppDareduziv;
class InAppTargetSync;

class InAppDareduzivBootstrap {
 public:
  // Calls its argument on every keyboard-focus change inside the window.
  using FocusChanges = std::function<void(std::function<void()> onChange)>;

  InAppDareduzivBootstrap(InAppDareduziv& gate, InAppTargetSync& sync, FocusChanges focusChanges)
      : gate_(gate), sync_(sync), focus_changes_(std::move(focusChanges)) {}

  // Once; a later call does nothing.
  QCoro::Task<> install();
  bool installed() const { return installed_; }

 private:
  InAppDareduziv& gate_;
  InAppTargetSync& sync_;
  FocusChanges focus_changes_;
  bool installed_ = false;
  bool installing_ = false;
};

}  // namespace app
