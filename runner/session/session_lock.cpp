#include "runner/session/session_lock.h"

#include <algorithm>
#include <utility>

#include "runner/log/native_log.h"

namespace runner {

void SessionLockTracker::addWindow(LockHiddenWindow* window) { windows_.push_back(window); }

void SessionLockTracker::removeWindow(LockHiddenWindow* window) { std::erase(windows_, window); }

void SessionLockTracker::trackingStarted(bool locked) {
  locked_ = locked;
  log_.NativeLogPrintf("[Session] Tracking lock state, locked=%d", locked ? 1 : 0);
}

void SessionLockTracker::SetSessionLocked(bool locked) {
  if (locked == locked_) return;
  locked_ = locked;
  log_.NativeLogPrintf("[Session] Session %s", locked ? "locked" : "unlocked");
  for (LockHiddenWindow* window : windows_) {
    if (locked) {
      // A hidden window keeps its flag as it was.
      if (window->visible()) {
        window->show_on_unlock = true;
        window->hide();
      }
    } else if (std::exchange(window->show_on_unlock, false)) {
      window->showWithoutActivation();
    }
  }
}

}  // namespace runner
