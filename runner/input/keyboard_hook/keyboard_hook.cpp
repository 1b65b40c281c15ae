#include "runner/input/keyboard_hook/keyboard_hook.h"

#include <algorithm>
#include <optional>

#include <X11/keysym.h>

#include "runner/input/keyboard_hook/held_shift.h"
#include "runner/log/native_log.h"
#include "uiruntime/plugins/key_press/xtest_key_press.h"

namespace runner::keyboard_hook {

namespace {

constexpr std::uint16_t kVkTab = 0x09;
constexpr std::uint16_t kVkLeftShift = 0xA0;
constexpr std::uint16_t kVkRightShift = 0xA1;
constexpr std::uint16_t kVkLeftControl = 0xA2;
constexpr std::uint16_t kVkRightControl = 0xA3;
constexpr std::uint16_t kVkLeftMenu = 0xA4;
constexpr std::uint16_t kVkRightMenu = 0xA5;
constexpr std::uint16_t kVkLeftWin = 0x5B;
constexpr std::uint16_t kVkRightWin = 0x5C;

// The virtual key of a modifier's keysym; nothing for other keys.
std::optional<std::uint16_t> modifierVk(std::uint32_t keysym) {
  switch (keysym) {
    case XK_Shift_L: return kVkLeftShift;
    case XK_Shift_R: return kVkRightShift;
    case XK_Control_L: return kVkLeftControl;
    case XK_Control_R: return kVkRightControl;
    case XK_Alt_L:
    case XK_Meta_L: return kVkLeftMenu;
    case XK_Alt_R:
    case XK_Meta_R: return kVkRightMenu;
    case XK_Super_L: return kVkLeftWin;
    case XK_Super_R: return kVkRightWin;
    default: return std::nullopt;
  }
}

bool isShift(std::uint16_t vk) { return vk == kVkLeftShift || vk == kVkRightShift; }
bool isControl(std::uint16_t vk) { return vk == kVkLeftControl || vk == kVkRightControl; }
bool isAlt(std::uint16_t vk) { return vk == kVkLeftMenu || vk == kVkRightMenu; }
bool isWin(std::uint16_t vk) { return vk == kVkLeftWin || vk == kVkRightWin; }

bool keyIs(std::uint32_t keysym, std::uint16_t vk) {
  if (vk == 0 || keysym == 0) return false;
  const std::optional<std::uint32_t> wanted = uiruntime::x11_keysym_for_virtual_key(vk);
  return wanted && *wanted == keysym;
}

// Whether a modifier belongs to the armed dictation chord.
bool chordModifier(const HookModes& modes, std::uint16_t vk) {
  return (modes.dareduziv_ctrl && isControl(vk)) || (modes.dareduziv_shift && isShift(vk)) ||
         (modes.dareduziv_alt && isAlt(vk));
}

std::optional<GrabbedChord> grabOf(const KeyChord& chord) {
  const std::optional<std::uint32_t> keysym = uiruntime::x11_keysym_for_virtual_key(chord.virtual_key);
  if (!keysym) return std::nullopt;
  return GrabbedChord{*keysym, chord.ctrl, chord.shift, chord.alt};
}

}  // namespace

int MatchFieldNavigationChord(const HookModes& modes, std::uint16_t vk, bool ctrl, bool shift, bool alt) {
  const auto matches = [&](const KeyChord& chord) {
    return vk == chord.virtual_key && ctrl == chord.ctrl && shift == chord.shift && alt == chord.alt;
  };
  if (matches(modes.next_field)) return 1;
  if (matches(modes.previous_field)) return 2;
  return 0;
}

const char* FieldNavigationDirectionName(int direction) { return direction == 2 ? "previous" : "next"; }

KeyboardHook::KeyboardHook(NativeLog& log, KeyEventDevice& device, FocusedTextProbe& probe, Notify notify,
                           std::string module_name, const std::atomic<bool>& teardown_active)
    : log_(log),
      device_(device),
      probe_(probe),
      notify_(std::move(notify)),
      module_name_(std::move(module_name)),
      teardown_active_(teardown_active) {}

void KeyboardHook::InstallKeyboardHook() {
  const std::lock_guard lock(mutex_);
  installLocked();
}

void KeyboardHook::installLocked() {
  if (installed_) return;
  // The hold's chord is armed once its press has started a dictation, and
  // the hook comes back with it: the chord's keys are down already, and
  // their releases end the hold. The keys are read before the events start,
  // so that no release falls between the two.
  const std::vector<HookKeyEvent> held = device_.heldKeys();
  unsigned long error = 0;
  if (!device_.install(error)) {
    log_.NativeLogPrintf("[KeyboardHook] Failed to install hook: error=%lu", error);
    return;
  }
  for (const HookKeyEvent& key : held) {
    const auto known = std::find_if(down_.begin(), down_.end(), [&](const auto& d) { return d.first == key.keycode; });
    if (known == down_.end()) down_.emplace_back(key.keycode, key.keysym);
  }
  installed_ = true;
  log_.NativeLogPrintf("[KeyboardHook] Low-level keyboard hook installed");
}

void KeyboardHook::refreshLocked() {
  // Once the teardown has begun, a late mode setter installs nothing.
  // A hold's main key still down keeps the hook until its release, which
  // ends the grab of its repeats.
  if (!teardown_active_.load() && (modes_.macro_mode || modes_.tab_intercept_active ||
                                   modes_.dareduziv_key_active || modes_.tab_navigation_ready || held_main_)) {
    installLocked();
  } else if (installed_) {
    device_.uninstall();
    installed_ = false;
    down_.clear();
    before_disarm_.clear();
    held_main_.reset();
    log_.NativeLogPrintf("[KeyboardHook] Keyboard hook uninstalled");
  }
  applyGrabsLocked();
}

bool KeyboardHook::interceptsLocked() const {
  return installed_ && !teardown_active_.load() && modes_.tab_navigation_ready && (modes_.macro_mode || modes_.tab_intercept_active) &&
         !probe_override_active_;
}

void KeyboardHook::noteHeldMainKeyLocked() {
  if (held_main_ || !installed_ || !modes_.dareduziv_key_active || modes_.dareduziv_vk == 0) return;
  for (const auto& [keycode, keysym] : down_) {
    if (keyIs(keysym, modes_.dareduziv_vk)) {
      held_main_ = HeldMainKey{keycode, keysym, modes_.dareduziv_ctrl, modes_.dareduziv_shift, modes_.dareduziv_alt};
      return;
    }
  }
}

void KeyboardHook::applyGrabsLocked() {
  noteHeldMainKeyLocked();
  std::vector<GrabbedChord> wanted;
  if (interceptsLocked()) {
    for (const KeyChord& chord : {modes_.next_field, modes_.previous_field}) {
      const std::optional<GrabbedChord> grab = grabOf(chord);
      if (grab && std::find(wanted.begin(), wanted.end(), *grab) == wanted.end()) wanted.push_back(*grab);
    }
  }
  if (installed_ && !teardown_active_.load() && held_main_) {
    // While the whole chord is down its repeats reach the hotkeys' own
    // grab; once a modifier is let go they come with a part of the chord's
    // modifiers. Those grabs are in place before, from the hold on: placed
    // only at the modifier's release, a repeat could come first.
    const HeldMainKey& key = *held_main_;
    for (int subset = 0; subset < 8; ++subset) {
      const bool ctrl = (subset & 1) != 0;
      const bool shift = (subset & 2) != 0;
      const bool alt = (subset & 4) != 0;
      if ((ctrl && !key.ctrl) || (shift && !key.shift) || (alt && !key.alt)) continue;
      if (ctrl == key.ctrl && shift == key.shift && alt == key.alt) continue;
      wanted.push_back(GrabbedChord{key.keysym, ctrl, shift, alt, true});
    }
  }
  if (wanted == grabs_) return;
  grabs_ = wanted;
  device_.setGrabs(grabs_);
}

void KeyboardHook::Teardown() {
  const std::lock_guard lock(mutex_);
  modes_.macro_mode = false;
  modes_.tab_intercept_active = false;
  modes_.tab_navigation_ready = false;
  modes_.dareduziv_key_active = false;
  modes_.dareduziv_vk = 0;
  held_main_.reset();
  refreshLocked();
}

HookModes KeyboardHook::modes() const {
  const std::lock_guard lock(mutex_);
  return modes_;
}

bool KeyboardHook::installed() const {
  const std::lock_guard lock(mutex_);
  return installed_;
}

bool KeyboardHook::mainKeyHeld() const {
  const std::lock_guard lock(mutex_);
  return main_key_held_;
}

bool KeyboardHook::probeOverrideActive() const {
  const std::lock_guard lock(mutex_);
  return probe_override_active_;
}

void KeyboardHook::ModesSeam::setModes(const HookModes& modes) {
  const std::lock_guard lock(hook_.mutex_);
  const bool was_armed = hook_.modes_.dareduziv_key_active && hook_.modes_.dareduziv_vk != 0;
  const bool armed = modes.dareduziv_key_active && modes.dareduziv_vk != 0;
  if (armed) hook_.last_armed_vk_ = modes.dareduziv_vk;
  if (was_armed && !armed) {
    hook_.before_disarm_.clear();
    for (const auto& [keycode, keysym] : hook_.down_) hook_.before_disarm_.insert(keycode);
  }
  hook_.modes_ = modes;
  // The grabs follow the chords and flags at once; the hook itself comes
  // and goes with the refresh.
  hook_.applyGrabsLocked();
}

void KeyboardHook::RefreshSeam::refresh() {
  const std::lock_guard lock(hook_.mutex_);
  hook_.refreshLocked();
}

void KeyboardHook::ProbeSeam::setOverride(bool on) {
  const std::lock_guard lock(hook_.mutex_);
  KeyboardHook& h = hook_;
  if (on == h.probe_override_active_) return;
  if (on) {
    h.saved_macro_mode_ = h.modes_.macro_mode;
    h.saved_tab_intercept_active_ = h.modes_.tab_intercept_active;
    h.saved_tab_navigation_ready_ = h.modes_.tab_navigation_ready;
    h.modes_.macro_mode = false;
    h.modes_.tab_intercept_active = false;
    h.modes_.tab_navigation_ready = false;
    h.probe_override_active_ = true;
    h.log_.NativeLogPrintf("[KeyboardHook] Probe tab override ON (saved macro=%d intercept=%d ready=%d)",
                           h.saved_macro_mode_ ? 1 : 0, h.saved_tab_intercept_active_ ? 1 : 0,
                           h.saved_tab_navigation_ready_ ? 1 : 0);
  } else {
    h.modes_.macro_mode = h.saved_macro_mode_;
    h.modes_.tab_intercept_active = h.saved_tab_intercept_active_;
    h.modes_.tab_navigation_ready = h.saved_tab_navigation_ready_;
    h.probe_override_active_ = false;
    h.log_.NativeLogPrintf("[KeyboardHook] Probe tab override OFF (restored macro=%d intercept=%d ready=%d)",
                           h.modes_.macro_mode ? 1 : 0, h.modes_.tab_intercept_active ? 1 : 0,
                           h.modes_.tab_navigation_ready ? 1 : 0);
  }
  h.refreshLocked();
}

bool KeyboardHook::onKey(const HookKeyEvent& event) {
  std::vector<Call> calls;
  bool swallow = false;
  {
    const std::lock_guard lock(mutex_);
    swallow = handleLocked(event, calls);
  }
  send(calls);
  return swallow;
}

bool KeyboardHook::handleLocked(const HookKeyEvent& event, std::vector<Call>& calls) {
  if (teardown_active_.load() || !installed_ || event.keysym == 0) return false;
  const std::optional<std::uint16_t> modifier = modifierVk(event.keysym);
  const bool armed = modes_.dareduziv_key_active && modes_.dareduziv_vk != 0;

  if (event.injected) {
    // The program's own keystrokes (a space typed, a chord's Ctrl let go)
    // never end a hold or navigate.
    if (!event.press && armed && modifier && chordModifier(modes_, *modifier)) {
      log_.NativeLogPrintf("[KeyboardHook] Ignoring INJECTED modifier release VK=0x%02X", *modifier);
    }
    return false;
  }

  const auto down = std::find_if(down_.begin(), down_.end(), [&](const auto& key) { return key.first == event.keycode; });
  bool ended_hold = false;
  if (event.press) {
    if (down == down_.end()) down_.emplace_back(event.keycode, event.keysym);
    before_disarm_.erase(event.keycode);
    if (last_armed_vk_ != 0 && keyIs(event.keysym, last_armed_vk_)) before_disarm_.clear();
  } else {
    // A release whose press this hook never saw changes nothing.
    if (down == down_.end()) return false;
    down_.erase(down);
    ended_hold = before_disarm_.erase(event.keycode) > 0;
  }
  if (modifier && isShift(*modifier)) HeldShift::instance().userShift(*modifier == kVkRightShift, event.press);

  const bool heldMain = held_main_ && held_main_->keycode == event.keycode;
  if (armed) {
    if (keyIs(event.keysym, modes_.dareduziv_vk)) {
      if (event.press) {
        if (!main_key_held_) {
          log_.NativeLogPrintf("[KeyboardHook] Dareduziv main key held VK=0x%02X - swallowing repeats",
                               modes_.dareduziv_vk);
          main_key_held_ = true;
        }
        applyGrabsLocked();
      } else {
        main_key_held_ = false;
        if (ended_hold) {
          log_.NativeLogDebugf("[KeyboardHook] Main key VK=0x%02X let go from the hold that ended - not notifying",
                               modes_.dareduziv_vk);
        } else {
          log_.NativeLogPrintf("[KeyboardHook] Dareduziv main key released VK=0x%02X - notifying %s",
                               modes_.dareduziv_vk, module_name_.c_str());
          calls.push_back({"onDareduzivKeyUp", {{"type", "dareduzivKeyUp"}}});
        }
        if (heldMain) {
          held_main_.reset();
          refreshLocked();
        }
      }
      // The main key never navigates while the chord is armed; its downs
      // are taken where the hook's grab holds them (the repeats).
      return event.press;
    }
    if (!event.press && modifier && chordModifier(modes_, *modifier)) {
      if (ended_hold) {
        log_.NativeLogDebugf("[KeyboardHook] Modifier VK=0x%02X let go from the hold that ended - not notifying",
                             *modifier);
      } else {
        log_.NativeLogPrintf("[KeyboardHook] Dareduziv modifier released VK=0x%02X - notifying %s", *modifier,
                             module_name_.c_str());
        calls.push_back({"onDareduzivKeyUp", {{"type", "dareduzivKeyUp"}}});
      }
    }
  }

  if (heldMain) {
    // The hold is over but its main key is still down: its repeats stay
    // away from the field until it is let go.
    if (event.press) return true;
    held_main_.reset();
    refreshLocked();
    return false;
  }

  if (!event.press || probe_override_active_) return false;
  const KeyChord* chords[] = {&modes_.next_field, &modes_.previous_field};
  const KeyChord* pressed = nullptr;
  for (const KeyChord* chord : chords) {
    if (keyIs(event.keysym, chord->virtual_key)) pressed = chord;
  }
  if (pressed == nullptr) return false;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool win = false;
  for (const auto& [keycode, keysym] : down_) {
    const std::optional<std::uint16_t> held = modifierVk(keysym);
    if (!held) continue;
    ctrl = ctrl || isControl(*held);
    shift = shift || isShift(*held);
    alt = alt || isAlt(*held);
    win = win || isWin(*held);
  }
  // Alt+Tab and Win+Tab always reach the window manager.
  if (pressed->virtual_key == kVkTab && (alt || win)) return false;
  if (!modes_.tab_navigation_ready) return false;
  const int direction = MatchFieldNavigationChord(modes_, pressed->virtual_key, ctrl, shift, alt);
  if (direction == 0) return false;
  if (!modes_.macro_mode && !modes_.tab_intercept_active) return false;
  log_.NativeLogPrintf("[KeyboardHook] Field-nav key VK=0x%02X (%s) - intercepting for placeholder nav",
                       pressed->virtual_key, FieldNavigationDirectionName(direction));
  calls.push_back(
      {"onMacroTabNavigation", {{"type", "tabNavigation"}, {"direction", FieldNavigationDirectionName(direction)}}});
  return true;
}

void KeyboardHook::onFocusChanged() {
  {
    const std::lock_guard lock(mutex_);
    if (!modes_.tab_navigation_ready || modes_.macro_mode || modes_.tab_intercept_active || probe_override_active_) {
      return;
    }
  }
  // The read of the field is slow: outside the lock, and the flags read
  // again after it.
  if (!probe_.focusedTextHasPlaceholders()) return;
  const std::lock_guard lock(mutex_);
  if (!modes_.tab_navigation_ready || modes_.tab_intercept_active || probe_override_active_) return;
  modes_.tab_intercept_active = true;
  applyGrabsLocked();
  // Written once the grabs are in place: a Tab pressed after the line is
  // the hook's, never the field's as well.
  log_.NativeLogPrintf("[KeyboardHook] Auto-detected placeholders in the focused field — enabling tab intercept");
}

void KeyboardHook::setNotify(Notify notify) {
  const std::lock_guard lock(notify_mutex_);
  notify_ = std::move(notify);
}

void KeyboardHook::send(std::vector<Call>& calls) {
  const std::lock_guard lock(notify_mutex_);
  if (!notify_) return;
  for (Call& call : calls) notify_(call.method, std::move(call.arguments));
}

}  // namespace runner::keyboard_hook
