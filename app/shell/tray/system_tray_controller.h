#pragma once
// SystemTrayController: installs the tray icon at boot (only then does the
// close button hide the window), turns tray events into window and quit
// actions, and removes the icon during the quit.
#include <filesystem>
#include <optional>

#include "app/core/failures/failures.h"
#include "app/shell/tray/tray_service.h"

namespace app {

class AppExit;
class AppWindowService;
class LoggingService;

class SystemTrayController {
 public:
  SystemTrayController(TrayService& tray, AppWindowService& window, AppExit& exit, LoggingService& logging,
                       std::filesystem::path programFolder)
      : tray_(tray), window_(window), exit_(exit), logging_(logging), program_folder_(std::move(programFolder)) {}
  ~SystemTrayController();
  SystemTrayController(const SystemTrayController&) = delete;
  SystemTrayController& operator=(const SystemTrayController&) = delete;

  Outcome<Unit> install();
  void onTrayEvent(const TrayEvent& event);
  Outcome<Unit> openMenu();
  void uninstall();

 private:
  TrayService& tray_;
  AppWindowService& window_;
  AppExit& exit_;
  LoggingService& logging_;
  std::filesystem::path program_folder_;
  std::optional<uiruntime::ListenerId> listener_;
};

}  // namespace app
