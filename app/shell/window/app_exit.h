#pragma once
// AppExit: the close/quit state of the main window and what a close request
// does. With the tray icon up a close hides the window; without it, or once
// a quit is under way, the close quits. The system's request to end the
// program (a termination signal) is a quit request. isQuitting returns to
// false only when a quit is abandoned before the shutdown began.
#include <optional>
#include <string_view>

#include "app/core/failures/failures.h"
#include "app/shell/window/app_window_service.h"
#include "app/store/records/tray_records.h"

namespace app {

class BootLog;
class LoggingService;

class AppExit {
 public:
  AppExit(AppWindowService& window, LoggingService& logging) : window_(window), logging_(logging) {}
  ~AppExit();
  AppExit(const AppExit&) = delete;
  AppExit& operator=(const AppExit&) = delete;

  const AppExitState& state() const { return state_; }

  // Listens to close and quit requests (once) and turns interception on.
  Outcome<Unit> install();
  Outcome<Unit> onCloseRequested();
  void enableCloseToTray();
  Outcome<Unit> requestQuit();
  // Withdraws a quit whose close never came back (a relaunch that stalled):
  // with the app marked quitting and `shutdownStarted` false, the mark is
  // cleared; otherwise nothing changes.
  void abandonQuit(bool shutdownStarted);
  // The boot's fallback when the close path is incomplete: the close
  // button then quits without the engine's clean-up.
  void disableCloseToTray(std::string_view routing, std::string_view cleanup, BootLog& bootLog);

 private:
  void logFailure(std::string_view what, const Outcome<Unit>& outcome);

  AppWindowService& window_;
  LoggingService& logging_;
  AppExitState state_{AppExitStateFields{}};
  std::optional<ListenerId> listener_;
  std::optional<ListenerId> quit_listener_;
};

}  // namespace app
