#pragma once
// The pointer moved and button 1 clicked through XTest, as a person would:
// to a point of the root, pressed, let go, and back. One thread uses an
// object.
#include <string>

struct _XDisplay;

namespace runner::text_automation {

class XTestPointer {
 public:
  // Empty: the display named by DISPLAY. The connection opens at the first
  // use that finds the display.
  explicit XTestPointer(std::string display_name = {});
  ~XTestPointer();
  XTestPointer(const XTestPointer&) = delete;
  XTestPointer& operator=(const XTestPointer&) = delete;

  bool connected();
  // Move to (x, y), button 1 down, up, move to (back_x, back_y), in root
  // pixels: how many of the four were sent. When the move and the press
  // went but the release did not, the release is sent once more on its own
  // so that the button is not left down.
  int clickAndReturn(int x, int y, int back_x, int back_y);

  // A drag's parts: the pointer moved, button 1 held or let go. False when
  // the event could not be sent.
  bool moveTo(int x, int y);
  bool setButton(bool down);

 private:
  _XDisplay* display();
  std::string display_name_;
  _XDisplay* display_ = nullptr;
};

}  // namespace runner::text_automation
