#include "runner/tests/integration/x_keyboard.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstddef>
#include <optional>
#include <string>

#include "base/utf.h"

namespace runner::testing {

namespace {

// Where a keysym sits on the keymap: the key, and whether Shift is held.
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

// The first key of the keymap's first group that gives `keysym`, at the
// plain or the shifted level. A key with one keysym gives its lower case
// plain and its upper case shifted, as X reads it.
std::optional<KeyPlace> findKey(Display* display, KeySym keysym) {
  const Keymap keymap(display);
  if (!keymap.read()) return std::nullopt;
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

// A key with no keysym at all, free to be lent to a character.
std::optional<KeyCode> spareKey(Display* display) {
  const Keymap keymap(display);
  if (!keymap.read()) return std::nullopt;
  for (int code = keymap.max(); code >= keymap.min(); --code) {
    const KeySym* syms = keymap.key(code);
    bool empty = true;
    for (int i = 0; i < keymap.perKey(); ++i) empty = empty && syms[i] == NoSymbol;
    if (empty) return static_cast<KeyCode>(code);
  }
  return std::nullopt;
}

void stroke(Display* display, KeyCode code, bool shift) {
  const KeyCode shiftKey = XKeysymToKeycode(display, XK_Shift_L);
  if (shift) XTestFakeKeyEvent(display, shiftKey, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (shift) XTestFakeKeyEvent(display, shiftKey, False, CurrentTime);
}

}  // namespace

std::uint32_t keysymForCodePoint(char32_t c) {
  if (c == U'\n') return XK_Return;
  if (c == U'\t') return XK_Tab;
  if ((c >= 0x20 && c <= 0x7E) || (c >= 0xA0 && c <= 0xFF)) return static_cast<std::uint32_t>(c);
  return 0x01000000u + static_cast<std::uint32_t>(c);
}

XKeyboard::XKeyboard() : display_(XOpenDisplay(nullptr)) {
  int event = 0;
  int error = 0;
  int major = 0;
  int minor = 0;
  if (display_ != nullptr && !XTestQueryExtension(display_, &event, &error, &major, &minor)) {
    XCloseDisplay(display_);
    display_ = nullptr;
  }
}

XKeyboard::~XKeyboard() {
  if (display_ == nullptr) return;
  for (const auto& [keysym, code] : lent_) {
    KeySym none[2] = {NoSymbol, NoSymbol};
    XChangeKeyboardMapping(display_, code, 2, none, 1);
  }
  XSync(display_, False);
  XCloseDisplay(display_);
}

bool XKeyboard::typeKeysym(std::uint32_t keysym) {
  if (const auto lent = lent_.find(keysym); lent != lent_.end()) {
    stroke(display_, lent->second, false);
    return true;
  }
  if (const std::optional<KeyPlace> place = findKey(display_, keysym)) {
    stroke(display_, place->code, place->shift);
    return true;
  }
  const std::optional<KeyCode> spare = spareKey(display_);
  if (!spare) return false;
  // The key carries the character at both levels, so that a Shift the user
  // holds changes nothing; clients hear of the change (MappingNotify)
  // before the key's events, which follow it on the same connection.
  KeySym both[2] = {keysym, keysym};
  XChangeKeyboardMapping(display_, *spare, 2, both, 1);
  lent_[keysym] = *spare;
  stroke(display_, *spare, false);
  return true;
}

bool XKeyboard::press(std::uint32_t keysym) {
  if (display_ == nullptr) return false;
  const bool typed = typeKeysym(keysym);
  XSync(display_, False);
  return typed;
}

bool XKeyboard::type(std::string_view utf8) {
  if (display_ == nullptr) return false;
  const std::u32string text = base::utf8_to_u32(utf8);
  bool typed = true;
  for (const char32_t c : text) {
    if (!typeKeysym(keysymForCodePoint(c))) {
      typed = false;
      break;
    }
  }
  // The server has taken every event once this returns.
  XSync(display_, False);
  return typed;
}

}  // namespace runner::testing
