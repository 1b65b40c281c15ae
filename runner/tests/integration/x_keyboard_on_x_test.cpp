// The end-to-end tests' typing helper on the X display: a window of the
// test's own with the input focus reads back, through the keymap as any X
// client reads it, exactly the text that was typed: shifted and plain
// characters, characters the keymap has no key for, and the keys between
// fields.
#include <string>

#include <gtest/gtest.h>

#include "base/utf.h"
#include "runner/tests/integration/host_program.h"
#include "runner/tests/integration/x_keyboard.h"

// Last: Xlib's macros (None, Bool, Status) clash with names in the headers
// above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

namespace {

using runner::text_automation::keysymForCharacter;
using runner::testing::waitUntil;
using runner::testing::XKeyboard;

// A mapped window with the input focus that turns its key presses back
// into text, as a client reads them: through its copy of the keymap, which
// it refreshes on every mapping change.
class TypedText {
 public:
  TypedText() : display_(XOpenDisplay(nullptr)) {
    if (display_ == nullptr) return;
    const int screen = DefaultScreen(display_);
    window_ = XCreateSimpleWindow(display_, RootWindow(display_, screen), 10, 10, 200, 100, 0, 0, 0);
    XSelectInput(display_, window_, KeyPressMask | StructureNotifyMask | FocusChangeMask);
    XMapWindow(display_, window_);
    XFlush(display_);
  }
  ~TypedText() {
    if (display_ == nullptr) return;
    XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }

  bool connected() const { return display_ != nullptr; }
  // Waits until the window is shown and holds the focus.
  bool focus() {
    return waitUntil([&] {
      read();
      if (mapped_ && !focused_) {
        XSetInputFocus(display_, window_, RevertToParent, CurrentTime);
        XFlush(display_);
      }
      return focused_;
    });
  }
  const std::u32string& text() {
    read();
    return text_;
  }

 private:
  void read() {
    while (XPending(display_) > 0) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type == MapNotify) mapped_ = true;
      if (event.type == FocusIn) focused_ = true;
      if (event.type == MappingNotify) XRefreshKeyboardMapping(&event.xmapping);
      if (event.type != KeyPress) continue;
      char bytes[16];
      KeySym keysym = NoSymbol;
      XLookupString(&event.xkey, bytes, sizeof bytes, &keysym, nullptr);
      if (keysym == XK_Return) text_ += U'\n';
      else if (keysym == XK_Tab) text_ += U'\t';
      else if (keysym >= 0x01000000) text_ += static_cast<char32_t>(keysym - 0x01000000);
      else if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
        text_ += static_cast<char32_t>(keysym);
    }
  }

  Display* display_ = nullptr;
  Window window_ = 0;
  bool mapped_ = false;
  bool focused_ = false;
  std::u32string text_;
};

TEST(XKeyboardOnX, KeysymsOfCharacters) {
  EXPECT_EQ(keysymForCharacter(U'a'), static_cast<std::uint32_t>(XK_a));
  EXPECT_EQ(keysymForCharacter(U'@'), static_cast<std::uint32_t>(XK_at));
  EXPECT_EQ(keysymForCharacter(U'\u00e9'), static_cast<std::uint32_t>(XK_eacute));
  EXPECT_EQ(keysymForCharacter(U'\u20ac'), 0x010020acu);
  EXPECT_EQ(keysymForCharacter(U'\n'), static_cast<std::uint32_t>(XK_Return));
}

TEST(XKeyboardOnX, TheFocusedWindowReadsWhatWasTyped) {
  TypedText window;
  XKeyboard keys;
  ASSERT_TRUE(window.connected() && keys.connected()) << "no X display with XTest";
  ASSERT_TRUE(window.focus());
  // An e-mail address and a password of a sign-in: upper and lower case,
  // shifted punctuation, and a tab between the fields; then letters the
  // keymap has no key for.
  const std::string typed = "Dana.Tester+1@clinic.health\tP4ss_W0rd!~\"#\nJos\u00e9 \u00c5sa \u20ac5";
  ASSERT_TRUE(keys.type(typed));
  const std::u32string expected = base::utf8_to_u32(typed);
  EXPECT_TRUE(waitUntil([&] { return window.text().size() >= expected.size(); }));
  EXPECT_EQ(base::u32_to_utf8(window.text()), typed);
  ASSERT_TRUE(keys.press(XK_Return));
  EXPECT_TRUE(waitUntil([&] { return window.text().size() == expected.size() + 1; }));
}

}  // namespace
