#include "runner/text_automation/x11/xtest_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace runner::text_automation {

XTestPointer::XTestPointer(std::string display_name) : display_name_(std::move(display_name)) {}

XTestPointer::~XTestPointer() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

_XDisplay* XTestPointer::display() {
  if (display_ != nullptr) return display_;
  Display* opened = XOpenDisplay(display_name_.empty() ? nullptr : display_name_.c_str());
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  if (opened == nullptr || !XTestQueryExtension(opened, &event_base, &error_base, &major, &minor)) {
    if (opened != nullptr) XCloseDisplay(opened);
    return nullptr;
  }
  display_ = opened;
  return display_;
}

bool XTestPointer::connected() { return display() != nullptr; }

int XTestPointer::clickAndReturn(int x, int y, int back_x, int back_y) {
  Display* shown = display();
  if (shown == nullptr) return 0;
  // The screen of the root the coordinates are on.
  const int screen = DefaultScreen(shown);
  int sent = 0;
  if (XTestFakeMotionEvent(shown, screen, x, y, CurrentTime) != 0) ++sent;
  if (sent == 1 && XTestFakeButtonEvent(shown, 1, True, CurrentTime) != 0) ++sent;
  if (sent == 2 && XTestFakeButtonEvent(shown, 1, False, CurrentTime) != 0) ++sent;
  if (sent == 2) XTestFakeButtonEvent(shown, 1, False, CurrentTime);
  if (sent == 3 && XTestFakeMotionEvent(shown, screen, back_x, back_y, CurrentTime) != 0) ++sent;
  XSync(shown, False);
  return sent;
}

bool XTestPointer::moveTo(int x, int y) {
  Display* shown = display();
  if (shown == nullptr) return false;
  const bool sent = XTestFakeMotionEvent(shown, DefaultScreen(shown), x, y, CurrentTime) != 0;
  XSync(shown, False);
  return sent;
}

bool XTestPointer::setButton(bool down) {
  Display* shown = display();
  if (shown == nullptr) return false;
  const bool sent = XTestFakeButtonEvent(shown, 1, down ? True : False, CurrentTime) != 0;
  XSync(shown, False);
  return sent;
}

}  // namespace runner::text_automation
