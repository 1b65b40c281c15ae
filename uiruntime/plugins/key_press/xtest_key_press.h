#pragma once
// Key presses through the X server's XTest extension: they reach the focused
// X11 window (and XWayland windows under Wayland), as typed keys do.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "uiruntime/plugins/key_press/key_press.h"

namespace uiruntime {

// The X keysym that makes the key of a Windows virtual-key code; nothing for
// a code without one.
std::optional<std::uint32_t> x11_keysym_for_virtual_key(int virtual_key);

class XTestKeyPressSimulator final : public KeyPressSimulator {
 public:
  // Empty: the display named by DISPLAY. The connection is opened at the
  // first press that finds the display and kept.
  explicit XTestKeyPressSimulator(std::string display_name = {});
  ~XTestKeyPressSimulator() override;
  XTestKeyPressSimulator(const XTestKeyPressSimulator&) = delete;
  XTestKeyPressSimulator& operator=(const XTestKeyPressSimulator&) = delete;

  bool press(const KeyChord& chord) override;
  bool press_repeated(const KeyChord& chord, int count) override;

 private:
  struct Connection;

  Connection* connection();
  bool send(const KeyChord& chord, int count);

  std::string display_name_;
  std::unique_ptr<Connection> connection_;
};

}  // namespace uiruntime
