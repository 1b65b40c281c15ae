#pragma once
// Key presses through the X server's XTest extension: they reach the focused
// X11 window (and XWayland windows under Wayland), as typed keys do.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "uiruntime/plugins/key_press/key_press.h"

struct _XDisplay;

namespace uiruntime {

// The X keysym that makes the key of a Windows virtual-key code; nothing for
// a code without one.
std::optional<std::uint32_t> x11_keysym_for_virtual_key(int virtual_key);

// Told of every key event before it is sent (the keycode, down or up), so
// that a program can tell its own keys from the user's.
using XTestSentKeyNote = std::function<void(std::uint8_t keycode, bool press)>;

class XTestKeyPressSimulator final : public KeyPressSimulator {
 public:
  // Empty: the display named by DISPLAY. The connection is opened at the
  // first press that finds the display and kept.
  explicit XTestKeyPressSimulator(std::string display_name = {}, XTestSentKeyNote note = {});
  ~XTestKeyPressSimulator() override;
  XTestKeyPressSimulator(const XTestKeyPressSimulator&) = delete;
  XTestKeyPressSimulator& operator=(const XTestKeyPressSimulator&) = delete;

  bool press(const KeyChord& chord) override;
  bool press_repeated(const KeyChord& chord, int count) override;
  // One event (down or up) of the key of a virtual-key code, handed over
  // when this returns.
  bool send_virtual_key(int virtual_key, bool down);

  // The connection (opened when needed; nullptr without a display with
  // XTest), for a caller that sends keys of its own through send_keycode.
  _XDisplay* display();
  // One key event, noted and queued; sync() hands the queue over.
  void send_keycode(std::uint8_t keycode, bool press);
  void sync();
  // The modifier keys down now (the user's: a press-and-hold hotkey's Ctrl),
  // let go of (queued), so that keys sent next carry no modifier the sender
  // did not ask for; hold_again queues their downs once those keys are
  // sent. A chord does this itself.
  std::vector<std::uint8_t> let_go_of_held_modifiers();
  void hold_again(const std::vector<std::uint8_t>& keycodes);

 private:
  struct Connection;

  Connection* connection();
  bool send(const KeyChord& chord, int count);

  std::string display_name_;
  XTestSentKeyNote note_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace uiruntime
