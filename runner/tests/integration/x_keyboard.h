#pragma once
// The keyboard of the X display as a user types on it (XTest): text typed
// key by key through the host's own XTest keyboard, so that the program
// reads the characters it would read from a person (see
// runner/text_automation/x11/xtest_keyboard.h: the key and shift level of
// each character, spare keys lent to characters the keymap has no key for).
// The keys are sent from the test's process, so to the program under test
// they are the user's.
#include <cstdint>
#include <string_view>

#include "runner/text_automation/x11/xtest_keyboard.h"

namespace runner::testing {

class XKeyboard {
 public:
  // The display of $DISPLAY; connected() is false without one.
  XKeyboard() = default;

  bool connected() { return keys_.connected(); }

  // Types the UTF-8 text into the window with the input focus; false (and
  // nothing more typed) at the first character that cannot be typed.
  bool type(std::string_view utf8);
  // One key pressed and let go, by its keysym (XK_Return, XK_Tab, ...).
  bool press(std::uint32_t keysym) { return keys_.pressKeysym(keysym); }
  // A key with its modifiers held, by its virtual-key code (Ctrl+F:
  // {.virtual_key = 'F', .ctrl = true}).
  bool press(const uiruntime::KeyChord& chord) { return keys_.pressChord(chord); }
  // One key down or up alone, by its virtual-key code (Alt held while a
  // window switcher comes up).
  bool hold(int virtual_key, bool down) { return keys_.sendVirtualKey(virtual_key, down); }

 private:
  text_automation::XTestKeyboard keys_;
};

}  // namespace runner::testing
