#pragma once
// The overlay's window in a window group of its own. A window manager
// counts a utility window among the windows its keyboard switching
// (Alt+Tab) reaches only when no other window of its group could take the
// keyboard instead; in the program's group, beside the main window, the
// open pad could never be reached from the program the user works in.
// Its own group leaves it a utility window (no taskbar entry), above the
// others as it asks.
#include <cstdint>

namespace runner {

// The window's WM_HINTS name the window itself as its group's leader.
// Nothing without an X connection or a window.
void GiveWindowItsOwnGroup(std::uint32_t window);

}  // namespace runner
