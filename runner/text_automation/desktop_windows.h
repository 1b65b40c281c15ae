#pragma once
// The desktop's top-level windows as the window manager publishes them: the
// active window, each window's process and title, the client list, and
// activation with a read-back. Every call is bounded; a property gone
// mid-read, a closed window or a vanished process answers "unknown".
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "runner/text_automation/accessibility.h"

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

using WindowId = std::uint32_t;

class DesktopWindows {
 public:
  virtual ~DesktopWindows() = default;

  // The server's answer.
  virtual std::optional<WindowId> activeWindow() = 0;
  // The active window as last announced, where the form hears the
  // announcements without asking (else the server's answer): it may lag a
  // change of a moment ago, so only the reads of the focused field, which
  // the module repeats every second, take it; what moves the focus or
  // writes asks the server.
  virtual std::optional<WindowId> announcedActiveWindow() { return activeWindow(); }
  virtual std::optional<int> windowPid(WindowId window) = 0;
  // UTF-8.
  virtual std::optional<std::string> windowTitle(WindowId window) = 0;
  virtual std::optional<std::vector<WindowId>> clientList() = 0;
  // Asks for `window` to be active and reads the active window back within
  // `bound`: true only when it is in front.
  virtual bool activate(WindowId window, std::chrono::milliseconds bound) = 0;
  // Changes of the active window, delivered on the thread that pumps them
  // (the automation thread).
  virtual Subscription onActiveWindowChanged(std::function<void(std::optional<WindowId>)> listener) = 0;
  // The executable of a process (its /proc entry's target).
  virtual std::optional<std::filesystem::path> executableOf(int pid) = 0;

  // Application windows. Whether the window still exists; whether a user
  // would see it in a task list (not withdrawn, a normal or dialog window,
  // not kept out of the task bar, titled); minimising one without
  // activating anything; the client windows from the topmost down. The
  // defaults serve forms that know no more than the calls above.
  virtual bool isWindow(WindowId window) { return windowPid(window).has_value() || windowTitle(window).has_value(); }
  virtual bool isUserFacing(WindowId window) { return !windowTitle(window).value_or("").empty(); }
  virtual void minimize(WindowId) {}
  virtual std::optional<std::vector<WindowId>> clientsTopFirst() { return clientList(); }
};

// The system's form: the window manager's properties over the X connection
// ("unknown" everywhere without a display). Its reads may be made from any
// thread. `deliver` runs each active-window change's listener call on the
// thread that pumps them; without it they run on the form's own watching
// thread.
std::unique_ptr<DesktopWindows> MakeSystemDesktopWindows(
    NativeLog& log, std::function<void(std::function<void()>)> deliver = nullptr);

}  // namespace runner::text_automation
