#pragma once
// System-wide hotkeys on an X server: each combination is a passive key grab
// on the root window, on an XCB connection of this plug-in's own. It is made
// and used on the GUI thread and runs the handlers there; a thread of its
// own reads the events and lets go of each press's grab at once, so that
// the keyboard never waits for a busy GUI thread and no key sent meanwhile
// is lost. Key-down runs once per physical press (repeats are dropped); key-up
// runs once, on the grab's release or the raw release of the key, whichever
// the server reports first.
#include <cstdint>
#include <memory>
#include <string>

#include "uiruntime/plugins/hotkeys/global_hotkeys.h"

namespace uiruntime {

class X11GlobalHotkeys final : public GlobalHotkeys {
 public:
  // Empty: the display named by DISPLAY. Nullptr when there is no X display
  // to connect to (a Wayland session without XWayland, no desktop at all).
  static std::unique_ptr<X11GlobalHotkeys> connect(const std::string& display_name = {});
  ~X11GlobalHotkeys() override;
  X11GlobalHotkeys(const X11GlobalHotkeys&) = delete;
  X11GlobalHotkeys& operator=(const X11GlobalHotkeys&) = delete;

  // Throws PluginError for a key the keyboard has no key for, and for a
  // combination another X client has grabbed.
  void register_hotkey(const Hotkey& hotkey, HotkeyHandler key_down, HotkeyHandler key_up) override;
  void unregister(const QString& identifier) override;
  void unregister_all() override;

 private:
  struct State;
  explicit X11GlobalHotkeys(std::unique_ptr<State> state);

  std::unique_ptr<State> state_;
};

}  // namespace uiruntime
