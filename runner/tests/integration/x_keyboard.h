#pragma once
// The keyboard of the X display as a user types on it (XTest): text typed
// key by key, each character on the key and shift level that the display's
// keymap gives it, so that the program reads the characters it would read
// from a person. A character the keymap has no key for is typed on a spare
// key lent to it until the helper is gone: a client reads the keymap again
// some time after it hears of a change, so a key given back at once could
// read as nothing.
#include <cstdint>
#include <map>
#include <string_view>

struct _XDisplay;

namespace runner::testing {

// The keysym of one character: Return for a line break, Tab for a tab, the
// Latin-1 keysym for U+0020-U+007E and U+00A0-U+00FF, the Unicode keysym
// (0x01000000 + code point) otherwise.
std::uint32_t keysymForCodePoint(char32_t c);

class XKeyboard {
 public:
  // The display of $DISPLAY; connected() is false without one.
  XKeyboard();
  ~XKeyboard();
  XKeyboard(const XKeyboard&) = delete;
  XKeyboard& operator=(const XKeyboard&) = delete;

  bool connected() const { return display_ != nullptr; }

  // Types the UTF-8 text into the window with the input focus; false (and
  // nothing more typed) at the first character that cannot be typed.
  bool type(std::string_view utf8);
  // One key pressed and let go, by its keysym (XK_Return, XK_Tab, ...).
  bool press(std::uint32_t keysym);

 private:
  bool typeKeysym(std::uint32_t keysym);

  _XDisplay* display_ = nullptr;
  // Spare keys lent to characters, by keysym.
  std::map<std::uint32_t, std::uint8_t> lent_;
};

}  // namespace runner::testing
