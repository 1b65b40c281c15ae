#pragma once
// Keys and text sent through XTest to whatever X window has the input focus,
// as a person types them: each character on the key and shift level the
// display's keymap gives it. A character the keymap has no key for is typed
// on a spare key (one with no keysym) lent to it until the keyboard object
// goes, since a client reads the keymap again only some time after it hears
// of a change; once every spare key is lent, the one lent longest ago is
// lent again. Keys of chords are the module's virtual-key codes, mapped by
// x11_keysym_for_virtual_key. The keys go through the program's one XTest
// sender, which notes every key event in XTestSentKeys before it is sent.
// One thread uses an object.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "uiruntime/plugins/key_press/key_press.h"
#include "uiruntime/plugins/key_press/xtest_key_press.h"

namespace runner::text_automation {

// The keysym that types `c`: Return for CR and LF, Tab for a tab, the
// Latin-1 keysym for U+0020-U+007E and U+00A0-U+00FF, the Unicode keysym
// (0x01000000 + code point) otherwise; 0 for other control characters.
std::uint32_t keysymForCharacter(char32_t c);

// The program's XTest sender: every event it sends is noted in
// XTestSentKeys first, so that the keyboard hook knows it for the
// program's own. Every key the program sends goes through one of these.
std::unique_ptr<uiruntime::XTestKeyPressSimulator> MakeNotedXTestKeys(std::string display_name = {});

class XTestKeyboard {
 public:
  // Empty: the display named by DISPLAY. The connection opens at the first
  // use that finds the display, and is tried again while none is found.
  explicit XTestKeyboard(std::string display_name = {});
  ~XTestKeyboard();
  XTestKeyboard(const XTestKeyboard&) = delete;
  XTestKeyboard& operator=(const XTestKeyboard&) = delete;

  bool connected();
  // Modifier downs (Ctrl, Shift, Alt as asked), the key `count` times, the
  // modifier ups in reverse order. True with nothing sent for a count below
  // 1; false with nothing sent without a display or a key for the code.
  bool pressChord(const uiruntime::KeyChord& chord, int count = 1);
  // The text typed in order; CR LF is one Return. False, and nothing more
  // typed, at the first character that cannot be typed.
  bool typeText(std::u32string_view text);
  // One event (down or up) of the key of a virtual-key code.
  bool sendVirtualKey(int virtual_key, bool down);
  // One key pressed and let go, by its keysym.
  bool pressKeysym(std::uint32_t keysym);

 private:
  _XDisplay* display();
  bool typeKeysym(std::uint32_t keysym);
  void stroke(std::uint8_t keycode, bool shift);

  std::unique_ptr<uiruntime::XTestKeyPressSimulator> keys_;
  // Spare keys lent to characters, by keysym, and the order they were lent.
  std::map<std::uint32_t, std::uint8_t> lent_;
  std::vector<std::uint32_t> lent_order_;
};

}  // namespace runner::text_automation
