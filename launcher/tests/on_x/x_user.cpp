#include "launcher/tests/on_x/x_user.h"

// Xlib's macros (Bool, Status, None) stay in this file.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace ovelin::launcher::testing {

void FocusWindow(std::uint32_t window) {
  Display* display = ::XOpenDisplay(nullptr);
  if (display == nullptr) return;
  ::XSetInputFocus(display, window, RevertToPointerRoot, CurrentTime);
  ::XSync(display, False);
  ::XCloseDisplay(display);
}

bool PressReturn() {
  Display* display = ::XOpenDisplay(nullptr);
  if (display == nullptr) return false;
  const KeyCode key = ::XKeysymToKeycode(display, XK_Return);
  const bool sent = key != 0 && ::XTestFakeKeyEvent(display, key, True, CurrentTime) != 0 &&
                    ::XTestFakeKeyEvent(display, key, False, CurrentTime) != 0;
  ::XSync(display, False);
  ::XCloseDisplay(display);
  return sent;
}

}  // namespace ovelin::launcher::testing
