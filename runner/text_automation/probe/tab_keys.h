#pragma once
// Tab and Shift+Tab taken from the desktop while the probe holds them. A
// press the source takes never reaches the focused program: it is handed
// to `pressed` at once, on the source's own thread, and whatever it leads
// to runs elsewhere. Presses made by XTest (the program's own keys, a test
// desktop's typing) are given back to the desktop as if never taken, and
// Alt+Tab is never taken. The release of a taken press is taken too.
#include <functional>
#include <memory>

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

class TabKeySource {
 public:
  virtual ~TabKeySource() = default;
  // False when the keys could not be taken (the source stays off).
  // Starting a running source changes nothing.
  virtual bool start(std::function<void(bool shift)> pressed) = 0;
  // Gives the keys back; no `pressed` runs after it returns.
  virtual void stop() = 0;
  virtual bool running() const = 0;
};

// XInput 2 passive grabs of Tab and Shift+Tab (whatever the lock keys) on
// the root window in sync mode, one for each master keyboard (a press
// replayed from a grab on all master devices at once never reaches the
// focused window), on a connection of their own to the display named by
// DISPLAY. A keyboard added while the grab is held is not grabbed.
std::unique_ptr<TabKeySource> MakeXi2TabKeySource(NativeLog& log);

}  // namespace runner::text_automation
