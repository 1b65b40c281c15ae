#include "runner/tests/integration/x_pointer.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <cstdlib>

namespace runner::testing {

XPointer::XPointer() : display_(XOpenDisplay(nullptr)) {}

XPointer::~XPointer() {
  if (display_ != nullptr) XCloseDisplay(display_);
}

bool XPointer::moveTo(std::uint32_t window, int x, int y) {
  if (display_ == nullptr) return false;
  const int screen = DefaultScreen(display_);
  int root_x = 0;
  int root_y = 0;
  Window child = 0;
  if (XTranslateCoordinates(display_, window, RootWindow(display_, screen), x, y, &root_x, &root_y, &child) == 0) {
    return false;
  }
  XTestFakeMotionEvent(display_, screen, root_x, root_y, CurrentTime);
  XSync(display_, False);
  return true;
}

bool XPointer::turnWheel(int notches) {
  if (display_ == nullptr) return false;
  // Buttons 4 and 5 are the wheel's up and down.
  const unsigned int button = notches < 0 ? 4 : 5;
  for (int i = 0; i < std::abs(notches); ++i) {
    XTestFakeButtonEvent(display_, button, True, CurrentTime);
    XTestFakeButtonEvent(display_, button, False, CurrentTime);
  }
  XSync(display_, False);
  return true;
}

bool XPointer::click() {
  if (display_ == nullptr) return false;
  XTestFakeButtonEvent(display_, 1, True, CurrentTime);
  XTestFakeButtonEvent(display_, 1, False, CurrentTime);
  XSync(display_, False);
  return true;
}

}  // namespace runner::testing
