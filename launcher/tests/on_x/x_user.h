#pragma once
// What a user does on the X display of $DISPLAY, where no window manager
// runs: give a window the focus and press Return (XTest).
#include <cstdint>

namespace ovelin::launcher::testing {

void FocusWindow(std::uint32_t window);
// False when the display or the key cannot be reached.
bool PressReturn();

}  // namespace ovelin::launcher::testing
