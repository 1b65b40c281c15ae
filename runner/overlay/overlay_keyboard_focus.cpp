#include "runner/overlay/overlay_keyboard_focus.h"

#include <cstdint>
#include <utility>

#include "runner/log/native_log.h"
#include "runner/overlay/overlay_host_channel.h"

namespace runner {

OverlayKeyboardFocus::OverlayKeyboardFocus(OverlayHostState& state, FocusableOverlayWindow& window,
                                           FocusReturnTarget& target, NativeLog& log,
                                           std::function<void()> focus_lost)
    : state_(state), window_(window), target_(target), log_(log), focus_lost_(std::move(focus_lost)) {
  grant_deadline_.setSingleShot(true);
  grant_deadline_.setInterval(kGrantBound);
  QObject::connect(&grant_deadline_, &QTimer::timeout, [this] {
    if (state_.grant_in_progress) finishGrant(window_.isActive());
  });
}

OverlayKeyboardFocus::~OverlayKeyboardFocus() = default;

void OverlayKeyboardFocus::GrantOverlayKeyboardFocus() {
  if (!window_.exists() || state_.tearing_down.load() || state_.grant_in_progress) return;
  target_.save();
  state_.grant_in_progress = true;
  non_activating_when_inactive_ = false;
  window_.setAcceptsFocus(true);
  state_.keyboard_focus_granted = true;
  window_.requestActivate();
  if (window_.isActive()) {
    finishGrant(true);
    return;
  }
  grant_deadline_.start();
}

void OverlayKeyboardFocus::windowActivated() {
  // Qt may say active before the window manager does; the deadline looks
  // again.
  if (state_.grant_in_progress && window_.isActive()) finishGrant(true);
}

void OverlayKeyboardFocus::windowActivatedByDesktop() {
  if (state_.grant_in_progress) {
    windowActivated();
    return;
  }
  if (state_.keyboard_focus_granted || !window_.exists() || state_.tearing_down.load()) return;
  // The keyboard is the overlay's until it gives it back, to the window
  // the user came from.
  state_.keyboard_focus_granted = true;
  non_activating_when_inactive_ = false;
  target_.saveLastActive();
  log_.NativeLogPrintf("[Overlay] Keyboard focus granted to scratchpad hwnd=%p",
                       reinterpret_cast<void*>(static_cast<std::uintptr_t>(state_.host_window.load())));
}

void OverlayKeyboardFocus::windowDeactivated() {
  if (!non_activating_when_inactive_) return;
  non_activating_when_inactive_ = false;
  window_.setAcceptsFocus(false);
}

void OverlayKeyboardFocus::SetOverlayNoActivate() {
  // While the window holds the focus the flag waits for it to let go: a
  // window manager may keep the focus on a focused window that says it
  // takes no input (seen with openbox: the target asked for did not come
  // back).
  if (window_.exists() && window_.isActive()) {
    non_activating_when_inactive_ = true;
    return;
  }
  non_activating_when_inactive_ = false;
  window_.setAcceptsFocus(false);
}

void OverlayKeyboardFocus::finishGrant(bool granted) {
  grant_deadline_.stop();
  state_.grant_in_progress = false;
  void* const host = reinterpret_cast<void*>(static_cast<std::uintptr_t>(state_.host_window.load()));
  if (granted) {
    log_.NativeLogPrintf("[Overlay] Keyboard focus granted to scratchpad hwnd=%p", host);
    return;
  }
  state_.keyboard_focus_granted = false;
  SetOverlayNoActivate();
  log_.NativeLogPrintf("[Overlay] Keyboard focus grant failed hwnd=%p", host);
  if (focus_lost_) focus_lost_();
}

void OverlayKeyboardFocus::RevokeOverlayKeyboardFocus(const char* reason, bool restore_target, bool notify) {
  if (state_.grant_in_progress) {
    // A revoke during the hand-over ends it: the window goes back to not
    // taking the focus, and the deadline no longer decides.
    grant_deadline_.stop();
    state_.grant_in_progress = false;
  }
  if (state_.ehr_scratchpad_mode) {
    const bool overlay_in_front = window_.exists() && window_.isActive();
    if (!overlay_in_front) target_.save();
    if (!state_.keyboard_focus_granted) return;
    state_.keyboard_focus_granted = false;
    SetOverlayNoActivate();
    target_.returnFromOverlay(restore_target);
    if (notify && focus_lost_) focus_lost_();
    log_.NativeLogPrintf("[Overlay] Keyboard focus revoked from overlay (%s)", reason != nullptr ? reason : "unknown");
    return;
  }
  if (!state_.keyboard_focus_granted) return;
  state_.keyboard_focus_granted = false;
  SetOverlayNoActivate();
  if (restore_target) target_.restore(false);
  if (notify && focus_lost_) focus_lost_();
}

}  // namespace runner
