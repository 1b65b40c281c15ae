#pragma once
// The session's lock state as the host last saw it. While the session is
// locked the always-on-top windows (the overlay, then the tour card) are
// hidden; at unlock those it hid come back without taking the focus. A
// request to show one of them while locked is held back the same way (their
// owners set the window's flag instead of showing it).
#include <vector>

namespace runner {

class NativeLog;

// A window the lock hides. Its owner adds it to the tracker and removes it
// before it goes.
class LockHiddenWindow {
 public:
  virtual ~LockHiddenWindow() = default;
  virtual bool visible() const = 0;
  virtual void hide() = 0;
  virtual void showWithoutActivation() = 0;

  // Set when the lock hid the window or held back a request to show it.
  bool show_on_unlock = false;
};

class SessionLockTracker {
 public:
  explicit SessionLockTracker(NativeLog& log) : log_(log) {}

  // In the order they are hidden and shown again.
  void addWindow(LockHiddenWindow* window);
  void removeWindow(LockHiddenWindow* window);

  // Tracking began with the session in state `locked`: stored as it is (no
  // window is touched) and logged.
  void trackingStarted(bool locked);
  // A lock or unlock notification; nothing happens when the state is the
  // same.
  void SetSessionLocked(bool locked);
  bool SessionLocked() const { return locked_; }
  // Tracking ended (teardown): the state is "not locked" again.
  void reset() { locked_ = false; }

 private:
  NativeLog& log_;
  bool locked_ = false;
  std::vector<LockHiddenWindow*> windows_;
};

}  // namespace runner
