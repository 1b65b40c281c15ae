#pragma once
// Key presses into whatever window has the keyboard focus, as a user's
// would arrive: virtual-key codes with modifiers, and text as keys.
#include <cstdint>
#include <memory>
#include <string_view>

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

struct KeyModifiers {
  bool ctrl = false;
  bool shift = false;
  bool alt = false;
  bool operator==(const KeyModifiers&) const = default;
};

class KeySender {
 public:
  virtual ~KeySender() = default;
  // One key event of a virtual-key code (the Windows numbering the module
  // sends). False when it could not be sent.
  virtual bool sendKey(int virtual_key, bool down) = 0;
  // Down and up of the key with its modifiers held around it.
  virtual bool pressKey(int virtual_key, KeyModifiers modifiers) = 0;
  // The UTF-8 text as key presses.
  virtual bool typeText(std::string_view text) = 0;
};

std::unique_ptr<KeySender> MakeSystemKeySender(NativeLog& log);

}  // namespace runner::text_automation
