#pragma once
// The main application's boot after the splash is up: service
// registration, the logging error handlers, the launch event, the shell's
// focus, close, quit, tray and minimise machinery, the engine start and the
// main screen, every step with its boot line in order. Everything it needs
// is handed in, so that tests run it over fakes.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/shell/build_flags.h"
#include "app/shell/quit/force_exit.h"

namespace uiruntime {
class TrayIcon;
class WindowManager;
}  // namespace uiruntime

namespace app {

class AppEnvironment;
class BootLog;
class DetachedTasks;
class Scheduler;
class ServiceRegistry;
class SessionExpiredHandler;
class ShellContainer;
class TestModeStarter;
struct ErrorHandlerSet;

struct MainBootContext {
  BootLog& bootLog;
  BuildFlags flags;
  std::vector<std::string> arguments;
  const AppEnvironment& environment;
  ServiceRegistry& registry;
  ErrorHandlerSet& errorHandlers;
  uiruntime::WindowManager& windowManager;
  uiruntime::TrayIcon& trayIcon;
  Scheduler& scheduler;
  DetachedTasks& tasks;
  TestModeStarter& testModeServer;
  std::filesystem::path programFolder;
  // initServiceLocator with the engine's dependencies.
  std::function<QCoro::Task<>(ServiceRegistry&)> initServices;
  // Keeps the edit observation's provider alive from before the user-info
  // refresh on (its controller made once its flag is on); none: nothing.
  std::function<void()> keepEditObservability = {};
  // Shows the main application's first screen.
  std::function<void()> showMainApp;
  // Tells the desktop program that this instance is quitting.
  std::function<QCoro::Task<>()> markInstanceQuitting;
  // Sends the edit observation's last batch at the quit; none: nothing.
  std::function<QCoro::Task<>()> sendLastEditObservation = {};
  // Ends the network's requests still in flight at the quit; none: nothing.
  std::function<QCoro::Task<>()> endRequestsInFlight = {};
  ForceExit::EndProcess endProcess;
  std::function<std::chrono::steady_clock::time_point()> steadyClock;
  // The desktop program's version.
  std::function<std::optional<std::string>()> installedVersion;
  // "<platform> <version>" of the launch event.
  std::string osVersion;
  // The account's answer to a rejected sign-in, built at its first use;
  // without it the null form is registered.
  std::function<std::shared_ptr<SessionExpiredHandler>(ServiceRegistry&)> sessionExpiredHandler;
};

// Runs the boot from "[Main] Initializing services…" to the test-mode
// server and the last flush. A failed registration is written, reported as
// a fatal error through the error handlers (crash reporting is chained
// into them before the boot starts) and rethrown; nothing after it runs.
// `container` receives the shell's objects.
QCoro::Task<> runMainBoot(MainBootContext& context, std::unique_ptr<ShellContainer>& container);

}  // namespace app
