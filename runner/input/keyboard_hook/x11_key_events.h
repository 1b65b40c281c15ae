#pragma once
// The keyboard hook's keys on an X server: the XInput 2.2 raw key events of
// the root window, read on an XCB connection and a thread of their own, and
// the navigation chords grabbed on the root. A grab is synchronous: the
// grabbed press waits until the hook has seen the raw event of the same
// press, and is then kept (the hook took it) or replayed to the focused
// window (it did not, or the program sent it itself). Events this program
// sent through XTest are marked injected (XTestSentKeys); all other events,
// other programs' XTest events among them, are the user's. Keyboards that
// come and go are followed.
#include <functional>
#include <memory>
#include <string>

#include "runner/input/keyboard_hook/keyboard_hook.h"

namespace runner::keyboard_hook {

class X11KeyEvents final : public KeyEventDevice {
 public:
  using Sink = std::function<bool(const HookKeyEvent&)>;

  // Empty: the display named by DISPLAY. Nullptr without an X display.
  static std::unique_ptr<X11KeyEvents> connect(NativeLog& log, const std::string& display_name = {});
  ~X11KeyEvents() override;
  X11KeyEvents(const X11KeyEvents&) = delete;
  X11KeyEvents& operator=(const X11KeyEvents&) = delete;

  // Where the events go, on the reader thread; set before install.
  void setSink(Sink sink);

  // Error 1: the server has no XInput 2.2; 2: the selection was refused.
  bool install(unsigned long& error) override;
  void uninstall() override;
  void setGrabs(const std::vector<GrabbedChord>& chords) override;
  // The server's keymap of held keys (QueryKeymap).
  std::vector<HookKeyEvent> heldKeys() override;

 private:
  struct State;
  explicit X11KeyEvents(std::shared_ptr<State> state);
  std::shared_ptr<State> state_;
};

// A device for a desktop without X: the hook cannot be installed.
class UnavailableKeyEvents final : public KeyEventDevice {
 public:
  bool install(unsigned long& error) override {
    error = 0;
    return false;
  }
  void uninstall() override {}
  void setGrabs(const std::vector<GrabbedChord>&) override {}
};

}  // namespace runner::keyboard_hook
