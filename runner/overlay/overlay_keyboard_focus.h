#pragma once
// Handing the keyboard to the overlay's scratchpad and back. The overlay
// window never takes the focus by itself; a grant lets it accept the focus
// and asks for its activation. On X11 the window manager activates windows
// asynchronously, so the grant succeeds when the window turns active
// within kGrantBound (the manager's active window, not only Qt's), else it
// is undone and the overlay engine told. A revoke gives the focus back to
// the remembered text target and makes the window non-activating again
// once it has let go. While the pad shows, the window takes the keyboard
// from the desktop's own window switching too: an activation no grant
// asked for counts as one, the window in front before it the one the
// keyboard goes back to.
#include <chrono>
#include <functional>

#include <QTimer>

namespace runner {

class NativeLog;
struct OverlayHostState;

inline constexpr std::chrono::milliseconds kGrantBound{300};

// The overlay host window as the focus hand-over sees it.
class FocusableOverlayWindow {
 public:
  virtual ~FocusableOverlayWindow() = default;
  virtual bool exists() const = 0;
  // The window is the active one (in front, with the input focus).
  virtual bool isActive() const = 0;
  // Drops (true) or restores (false) the "does not accept focus" flag.
  virtual void setAcceptsFocus(bool accepts) = 0;
  virtual void requestActivate() = 0;
};

// The remembered text target the focus returns to. Both steps may run
// later, in the order they were asked for; the overlay is never
// remembered, and a restore without a remembered target does nothing.
class FocusReturnTarget {
 public:
  virtual ~FocusReturnTarget() = default;
  // Remembers the window in front unless it is one of this program's.
  virtual void save() = 0;
  virtual void restore(bool prefer_focus_child) = 0;
  // The EHR scratchpad letting go: the remembered target comes back, with
  // its focused element, when PickFocusReturnWindow picks it over the
  // window in front (the overlay holds the front, `restore_target` is set
  // and a target other than the overlay is remembered).
  virtual void returnFromOverlay(bool restore_target) = 0;
  // Remembers the window of another program that was in front last (the
  // overlay already is): the desktop gave the overlay the keyboard. A
  // target that follows no windows has none to remember.
  virtual void saveLastActive() {}
};

class OverlayKeyboardFocus {
 public:
  // `focus_lost` sends "scratchpadKeyboardFocusLost" to the overlay engine
  // (when it runs and is not tearing down).
  OverlayKeyboardFocus(OverlayHostState& state, FocusableOverlayWindow& window, FocusReturnTarget& target,
                       NativeLog& log, std::function<void()> focus_lost);
  ~OverlayKeyboardFocus();
  OverlayKeyboardFocus(const OverlayKeyboardFocus&) = delete;
  OverlayKeyboardFocus& operator=(const OverlayKeyboardFocus&) = delete;

  // requestKeyboardFocus. The outcome follows the window's activation.
  void GrantOverlayKeyboardFocus();
  // The window turned active, or let go of the focus.
  void windowActivated();
  // The desktop gave the window the keyboard with no grant asked (its
  // window switching reaches the window while the pad shows): that counts
  // as a grant, the window in front before it the one the keyboard goes
  // back to.
  void windowActivatedByDesktop();
  void windowDeactivated();
  void RevokeOverlayKeyboardFocus(const char* reason, bool restore_target, bool notify);

 private:
  void finishGrant(bool granted);
  // The window made non-activating again, once it no longer holds the
  // focus.
  void SetOverlayNoActivate();

  OverlayHostState& state_;
  FocusableOverlayWindow& window_;
  FocusReturnTarget& target_;
  NativeLog& log_;
  std::function<void()> focus_lost_;
  QTimer grant_deadline_;
  bool non_activating_when_inactive_ = false;
};

}  // namespace runner
