#pragma once
// The provider container of the main engine: the shell's objects the boot
// installs (edit observation, window service, AppExit, tray, shutdown
// handler, focus handlers), alive until the quit disposes it. Members are declared in
// build order, so they go in the reverse one.
#include <memory>
#include <optional>

#include "app/shell/focus/focus_handlers.h"
#include "app/shell/quit/app_shutdown_handler.h"
#include "app/shell/quit/force_exit.h"
#include "app/shell/test_mode/close_drop_hook.h"
#include "app/shell/test_mode/scripted_resolve_repository.h"
#include "app/shell/test_mode/scripted_update_clocks.h"
#include "app/shell/tray/system_tray_controller.h"
#include "app/shell/tray/tray_service.h"
#include "app/shell/window/app_exit.h"
#include "app/shell/window/app_window_service.h"
#include "app/updates/install_integrity.h"

namespace app {

class ShellContainer {
 public:
  explicit ShellContainer(bool testMode) : test_mode(testMode) {}

  // Releases the listeners of what it holds; the window service stays
  // usable for the window's destruction.
  void dispose() {
    minimize.reset();
    focusResync.reset();
    tray.reset();
    trayService.reset();
    exit.reset();
    window->dispose();
  }

  // Whether the program quits, for what must start nothing then (the
  // engine link's reconnects): from a quit request until a quit abandoned
  // before its shutdown withdraws it (AppExit's mark), and for good once
  // the shutdown began, which disposes AppExit.
  bool quitting() const { return (shutdown && shutdown->started()) || (exit && exit->state()->isQuitting); }

  bool test_mode;
  std::unique_ptr<DesktopWindowService> window;
  std::unique_ptr<WindowFocusResyncController> focusResync;
  // A test-mode run quits through the hook, which can swallow closes.
  std::unique_ptr<CloseDropHook> closeDropHook;
  // A test-mode run's update checks and relaunch decision read the
  // backend's decision and the user's rest through these, which the
  // test-automation server can script.
  std::unique_ptr<ScriptedResolveRepository> updateResolver;
  std::unique_ptr<TestModeUpdateClocks> updateClocks;
  std::unique_ptr<AppExit> exit;
  std::unique_ptr<ForceExit> forceExit;
  std::unique_ptr<AppShutdownHandler> shutdown;
  std::unique_ptr<TrayService> trayService;
  std::unique_ptr<SystemTrayController> tray;
  std::unique_ptr<AppMinimizeHandler> minimize;
  std::unique_ptr<InstallVersionReader> versions;
  std::unique_ptr<InstallIntegrity> integrity;
};

}  // namespace app
