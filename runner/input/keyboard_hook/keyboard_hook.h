#pragma once
// The keyboard hook: the program watches the keyboard system-wide for two
// features of the module. While the dictation chord is armed
// (setDareduzivMode), the release of its main key or of one of its modifiers
// ends the hold (`onDareduzivKeyUp`); the main key's presses are held away
// from the focused program by the press-and-hold grab of the hotkeys while
// the whole chord is down, and by a grab of the hook's own of the main key
// with each part of the chord's modifiers, in place from the hold on, once
// a modifier is let go first (the auto-repeats then come without it), until
// the key is let go, also after the dictation mode went off.
// While field navigation may intercept (tabNavigationReady, and macroMode
// or tabInterceptActive, and no probe override), the next-field and
// previous-field chords are grabbed with exact modifiers, so that Alt+Tab,
// Win+Tab and Ctrl+Tab pass, and each press is reported
// (`onMacroTabNavigation`).
//
// Keys come from a KeyEventDevice (on X11 the raw key events of the root
// window); events the program sent itself never end a hold or navigate.
// Thread-safe: modes are set on the automation thread, key events arrive on
// the device's thread, notifications leave through `notify` on that thread.
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "runner/text_automation/seams/seams.h"
#include "uiruntime/channel/channel_value.h"

namespace runner {
class NativeLog;
}

namespace runner::keyboard_hook {

using text_automation::HookModes;
using text_automation::KeyChord;

// One key event, as the device read it.
struct HookKeyEvent {
  std::uint8_t keycode = 0;
  // The key's unshifted keysym; 0 for a keycode the keymap does not know.
  std::uint32_t keysym = 0;
  bool press = false;
  // Sent by this program.
  bool injected = false;
};

// A chord grabbed away from the focused program: the key's keysym with
// exactly these modifiers.
struct GrabbedChord {
  std::uint32_t keysym = 0;
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  // A held key's auto-repeats: a grabbed press is kept unless the hook let
  // it pass (the program's own keystroke), and the keyboard is let go at
  // once, so that the focused field keeps its focus.
  bool repeats = false;
  bool operator==(const GrabbedChord&) const = default;
};

class KeyEventDevice {
 public:
  virtual ~KeyEventDevice() = default;
  // Starts delivering key events; false (with `error` set) when it cannot.
  virtual bool install(unsigned long& error) = 0;
  virtual void uninstall() = 0;
  // Exactly these chords are grabbed from now on.
  virtual void setGrabs(const std::vector<GrabbedChord>& chords) = 0;

  // The keys down now, as presses; asked before each install, so that a
  // key pressed while the hook was away has its press when it is let go.
  virtual std::vector<HookKeyEvent> heldKeys() { return {}; }
};

// Whether the focused field holds placeholders; asked when the focus
// changes, never per key.
class FocusedTextProbe {
 public:
  virtual ~FocusedTextProbe() = default;
  virtual bool focusedTextHasPlaceholders() = 0;
};

// The chord matched by a key press: 0 none, 1 next, 2 previous. Modifiers
// must match exactly; next is tested first.
int MatchFieldNavigationChord(const HookModes& modes, std::uint16_t vk, bool ctrl, bool shift, bool alt);
const char* FieldNavigationDirectionName(int direction);

class KeyboardHook {
 public:
  using Notify = std::function<void(const char* method, uiruntime::ChannelMap arguments)>;

  // `module_name` only appears in the log lines; `teardown_active` is the
  // main window's teardown flag.
  KeyboardHook(NativeLog& log, KeyEventDevice& device, FocusedTextProbe& probe, Notify notify,
               std::string module_name, const std::atomic<bool>& teardown_active);
  // Where the calls to the module go from now on (empty: nowhere, the
  // swallowing unchanged).
  void setNotify(Notify notify);
  KeyboardHook(const KeyboardHook&) = delete;
  KeyboardHook& operator=(const KeyboardHook&) = delete;

  // At start, before any mode is set.
  void InstallKeyboardHook();
  // The main window's teardown: the modes off and the hook removed.
  void Teardown();

  // The seams the mode methods reach.
  text_automation::KeyboardHookModes& modesSeam() { return modes_seam_; }
  text_automation::RefreshKeyboardHook& refreshSeam() { return refresh_seam_; }
  text_automation::SetProbeTabOverride& probeOverrideSeam() { return probe_seam_; }

  // From the device's thread: true when the event is taken from the
  // focused program (a grabbed navigation chord).
  bool onKey(const HookKeyEvent& event);
  // The focus moved to another field: placeholder detection.
  void onFocusChanged();

  HookModes modes() const;
  bool installed() const;
  bool mainKeyHeld() const;
  bool probeOverrideActive() const;

 private:
  class ModesSeam final : public text_automation::KeyboardHookModes {
   public:
    explicit ModesSeam(KeyboardHook& hook) : hook_(hook) {}
    HookModes modes() const override { return hook_.modes(); }
    void setModes(const HookModes& modes) override;

   private:
    KeyboardHook& hook_;
  };
  class RefreshSeam final : public text_automation::RefreshKeyboardHook {
   public:
    explicit RefreshSeam(KeyboardHook& hook) : hook_(hook) {}
    void refresh() override;

   private:
    KeyboardHook& hook_;
  };
  class ProbeSeam final : public text_automation::SetProbeTabOverride {
   public:
    explicit ProbeSeam(KeyboardHook& hook) : hook_(hook) {}
    void setOverride(bool on) override;

   private:
    KeyboardHook& hook_;
  };

  struct Call {
    const char* method;
    uiruntime::ChannelMap arguments;
  };

  void installLocked();
  void refreshLocked();
  void applyGrabsLocked();
  bool interceptsLocked() const;
  void noteHeldMainKeyLocked();
  bool handleLocked(const HookKeyEvent& event, std::vector<Call>& calls);
  void send(std::vector<Call>& calls);

  NativeLog& log_;
  KeyEventDevice& device_;
  FocusedTextProbe& probe_;
  Notify notify_;
  std::string module_name_;
  const std::atomic<bool>& teardown_active_;
  ModesSeam modes_seam_{*this};
  RefreshSeam refresh_seam_{*this};
  ProbeSeam probe_seam_{*this};

  mutable std::mutex mutex_;
  std::mutex notify_mutex_;
  HookModes modes_;
  bool installed_ = false;
  bool main_key_held_ = false;
  bool probe_override_active_ = false;
  bool saved_macro_mode_ = false;
  bool saved_tab_intercept_active_ = false;
  bool saved_tab_navigation_ready_ = false;
  std::vector<GrabbedChord> grabs_;
  // The hold's main key, down since its chord was armed, with the chord's
  // modifiers: its repeats are taken until it is let go.
  struct HeldMainKey {
    std::uint8_t keycode = 0;
    std::uint32_t keysym = 0;
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
  };
  std::optional<HeldMainKey> held_main_;
  // The user's keys down now, by keycode, with their keysyms.
  std::vector<std::pair<std::uint8_t, std::uint32_t>> down_;
  // Keys that were down when the chord was last disarmed, by keycode: their
  // releases belong to the hold that ended. Key events can reach the hook
  // after the chord of the next press was armed (a re-press right after a
  // release, on a busy machine); reported, such a release would end the
  // new hold at once. A new press of the chord's main key makes every key
  // held then part of it.
  std::set<std::uint8_t> before_disarm_;
  // The chord's main key as last armed.
  std::uint16_t last_armed_vk_ = 0;
};

}  // namespace runner::keyboard_hook
