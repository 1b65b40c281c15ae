#pragma once
// The mouse of the X display as a user moves it: the pointer put on a point
// of a window and the wheel turned there (XTest).
#include <cstdint>

struct _XDisplay;

namespace runner::testing {

class XPointer {
 public:
  // The display of $DISPLAY; connected() is false without one.
  XPointer();
  ~XPointer();
  XPointer(const XPointer&) = delete;
  XPointer& operator=(const XPointer&) = delete;

  bool connected() const { return display_ != nullptr; }

  // `x`, `y` inside `window`.
  bool moveTo(std::uint32_t window, int x, int y);
  // Notches of the wheel: positive scrolls down, negative up.
  bool turnWheel(int notches);
  // The left button pressed and let go where the pointer is.
  bool click();

 private:
  _XDisplay* display_ = nullptr;
};

}  // namespace runner::testing
