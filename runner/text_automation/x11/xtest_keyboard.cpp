#include "runner/text_automation/x11/xtest_keyboard.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <optional>
#include <utility>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include "runner/text_automation/x11/xtest_sent_keys.h"
#include "uiruntime/plugins/key_press/xtest_key_press.h"

namespace runner::text_automation {
namespace {

struct KeyPlace {
  KeyCode code = 0;
  bool shift = false;
};

// The display's keymap: the keysyms of each key from `min` to `max`.
class Keymap {
 public:
  explicit Keymap(Display* display) {
    XDisplayKeycodes(display, &min_, &max_);
    map_ = XGetKeyboardMapping(display, static_cast<KeyCode>(min_), max_ - min_ + 1, &per_key_);
  }
  ~Keymap() {
    if (map_ != nullptr) XFree(map_);
  }
  Keymap(const Keymap&) = delete;
  Keymap& operator=(const Keymap&) = delete;

  bool read() const { return map_ != nullptr; }
  int min() const { return min_; }
  int max() const { return max_; }
  int perKey() const { return per_key_; }
  const KeySym* key(int code) const { return map_ + static_cast<std::ptrdiff_t>(code - min_) * per_key_; }

 private:
  int min_ = 0;
  int max_ = 0;
  int per_key_ = 0;
  KeySym* map_ = nullptr;
};

// The first key of the keymap's first group that gives `keysym`, plain or
// shifted. A key with one keysym gives its lower case plain and its upper
// case shifted, as X reads it.
std::optional<KeyPlace> findKey(const Keymap& keymap, KeySym keysym) {
  for (int code = keymap.min(); code <= keymap.max(); ++code) {
    const KeySym* syms = keymap.key(code);
    KeySym plain = keymap.perKey() > 0 ? syms[0] : NoSymbol;
    KeySym shifted = keymap.perKey() > 1 ? syms[1] : NoSymbol;
    if (shifted == NoSymbol && plain != NoSymbol) {
      KeySym lower = NoSymbol;
      KeySym upper = NoSymbol;
      XConvertCase(plain, &lower, &upper);
      plain = lower;
      shifted = upper;
    }
    if (plain == keysym) return KeyPlace{static_cast<KeyCode>(code), false};
    if (shifted == keysym) return KeyPlace{static_cast<KeyCode>(code), true};
  }
  return std::nullopt;
}

std::optional<KeyCode> spareKey(const Keymap& keymap) {
  for (int code = keymap.max(); code >= keymap.min(); --code) {
    const KeySym* syms = keymap.key(code);
    bool empty = true;
    for (int i = 0; i < keymap.perKey(); ++i) empty = empty && syms[i] == NoSymbol;
    if (empty) return static_cast<KeyCode>(code);
  }
  return std::nullopt;
}

}  // namespace

std::uint32_t keysymForCharacter(char32_t c) {
  if (c == U'\n' || c == U'\r') return XK_Return;
  if (c == U'\t') return XK_Tab;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0) || c > 0x10FFFF) return 0;
  if (c <= 0xFF) return static_cast<std::uint32_t>(c);
  return 0x01000000U + static_cast<std::uint32_t>(c);
}

std::unique_ptr<uiruntime::XTestKeyPressSimulator> MakeNotedXTestKeys(std::string display_name) {
  return std::make_unique<uiruntime::XTestKeyPressSimulator>(
      std::move(display_name), [](std::uint8_t keycode, bool press) { XTestSentKeys::instance().noteSent(keycode, press); });
}

XTestKeyboard::XTestKeyboard(std::string display_name) : keys_(MakeNotedXTestKeys(std::move(display_name))) {}

XTestKeyboard::~XTestKeyboard() {
  Display* open = lent_.empty() ? nullptr : keys_->display();
  if (open == nullptr) return;
  for (const auto& [keysym, code] : lent_) {
    std::array<KeySym, 2> none{NoSymbol, NoSymbol};
    XChangeKeyboardMapping(open, code, 2, none.data(), 1);
  }
  XSync(open, False);
}

Display* XTestKeyboard::display() { return keys_->display(); }

bool XTestKeyboard::connected() { return display() != nullptr; }

void XTestKeyboard::stroke(std::uint8_t keycode, bool shift) {
  const KeyCode shift_key = XKeysymToKeycode(display(), XK_Shift_L);
  if (shift) keys_->send_keycode(shift_key, true);
  keys_->send_keycode(keycode, true);
  keys_->send_keycode(keycode, false);
  if (shift) keys_->send_keycode(shift_key, false);
}

bool XTestKeyboard::pressChord(const uiruntime::KeyChord& chord, int count) {
  return count < 1 ? true : keys_->press_repeated(chord, count);
}

bool XTestKeyboard::sendVirtualKey(int virtual_key, bool down) { return keys_->send_virtual_key(virtual_key, down); }

bool XTestKeyboard::typeKeysym(std::uint32_t keysym) {
  if (keysym == 0) return false;
  if (const auto lent = lent_.find(keysym); lent != lent_.end()) {
    stroke(lent->second, false);
    return true;
  }
  const Keymap keymap(display());
  if (!keymap.read()) return false;
  if (const std::optional<KeyPlace> place = findKey(keymap, keysym)) {
    stroke(place->code, place->shift);
    return true;
  }
  std::optional<KeyCode> spare = spareKey(keymap);
  if (!spare && !lent_order_.empty()) {
    const std::uint32_t oldest = lent_order_.front();
    lent_order_.erase(lent_order_.begin());
    spare = lent_[oldest];
    lent_.erase(oldest);
  }
  if (!spare) return false;
  // The key carries the character at both levels, so that a Shift the user
  // holds changes nothing; clients hear of the change (MappingNotify) before
  // the key's events, which follow it on the same connection.
  std::array<KeySym, 2> both{keysym, keysym};
  XChangeKeyboardMapping(display(), *spare, 2, both.data(), 1);
  lent_[keysym] = *spare;
  lent_order_.push_back(keysym);
  stroke(*spare, false);
  return true;
}

bool XTestKeyboard::pressKeysym(std::uint32_t keysym) {
  if (display() == nullptr) return false;
  // A modifier the user holds would make the key another one (Ctrl+period
  // types nothing).
  const std::vector<std::uint8_t> held = keys_->let_go_of_held_modifiers();
  const bool typed = typeKeysym(keysym);
  keys_->hold_again(held);
  XSync(display(), False);
  return typed;
}

bool XTestKeyboard::typeText(std::u32string_view text) {
  if (display() == nullptr) return false;
  // Each character's own Shift level, and no Ctrl the user holds: Ctrl+a
  // would select everything instead of typing "a".
  const std::vector<std::uint8_t> held = keys_->let_go_of_held_modifiers();
  bool typed = true;
  for (std::size_t i = 0; i < text.size() && typed; ++i) {
    if (text[i] == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') continue;
    typed = typeKeysym(keysymForCharacter(text[i]));
  }
  keys_->hold_again(held);
  XSync(display(), False);
  return typed;
}

}  // namespace runner::text_automation
