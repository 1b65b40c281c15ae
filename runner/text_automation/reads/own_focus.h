#pragma once
// The focus among this process's own accessible objects, read on the GUI
// thread, where the accessibility bridge serves them from: the walk the bus
// search makes of a program's tree, without one bus call (and a wake-up of
// this program's own GUI thread) for each element of its own window.
#include <chrono>
#include <functional>
#include <vector>

namespace runner::text_automation {

class GuiThread;

struct OwnFocus {
  // False when it could not be read (no GUI thread, or not in time): the
  // search then asks over the bus.
  bool read = false;
  // The child indices from the accessible application down to the focused
  // object; empty when nothing holds the focus.
  std::vector<int> path;
};
using OwnFocusReader = std::function<OwnFocus()>;

// Waits this long for the GUI thread, which the bus search would wait for
// at each of its calls.
inline constexpr std::chrono::milliseconds kOwnFocusBound{500};

// The reader over the application's accessible objects on `gui`'s thread.
OwnFocusReader MakeQtOwnFocusReader(GuiThread& gui);

}  // namespace runner::text_automation
