#include "runner/host/host_main.h"

#include <QDBusConnection>
#include <QApplication>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <system_error>

#include "platform/env/environment.h"
#include "platform/process/current_process.h"
#include "runner/host/program_id.h"
#include "runner/host/start_flags.h"
#include "runner/host/termination_signal.h"
#include "runner/host/ui_runtime_project.h"
#include "runner/input/hid/hid_backend.h"
#include "runner/instance/single_instance.h"
#include "platform/instance/update_in_progress.h"
#include "runner/log/crash_log.h"
#include "runner/log/native_log.h"
#include "runner/session/session_lock.h"
#include "runner/text_automation/automation_thread.h"
#include "runner/window/desktop_identity.h"
#include "runner/window/main_window.h"
#include "uiruntime/accessibility/control_accessible.h"
#include "uiruntime/tasks/ui_task_queue.h"

namespace runner {

namespace {

using namespace std::chrono_literals;

constexpr auto kSingleInstanceTimeout = 5000ms;
const QPoint kMainWindowOrigin(10, 10);
const QSize kMainWindowSize(1280, 720);

// The user's runtime folder (XDG_RUNTIME_DIR, absolute), or empty.
std::filesystem::path runtimeFolder() {
  const auto value = platform::env::get("XDG_RUNTIME_DIR");
  if (!value || value->empty() || value->front() != '/') return {};
  return *value;
}

std::filesystem::path temporaryFolder() {
  std::error_code ec;
  auto folder = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : folder;
}

}  // namespace

int runHost(int argc, char** argv, std::unique_ptr<input::hid::HidBackend> hid_backend) {
  installCrashLog(temporaryFolder());

  const std::filesystem::path program = platform::process::executable_path();
  const std::filesystem::path runtime = runtimeFolder();
  if (platform::IsUpdateInProgress(program, platform::UpdateLockFolder())) return 0;

  NativeLog log(NativeLog::forProgram(program));
  SingleInstance instance(log, runtime);
  if (!instance.AcquireSingleInstance(kSingleInstanceTimeout)) return 0;
  log.StartNativeLog();

  // Qt sees no arguments of ours: they are the module's.
  int qt_argc = 1;
  char* qt_argv[] = {argv[0], nullptr};
  // Qt's own event dispatcher, not GLib's: the text automation runs the
  // accessibility bus's sources on a main context of its own thread, and
  // GLib's dispatcher on the GUI thread would run them there too.
  qputenv("QT_NO_GLIB", "1");
  // The program serves its own accessible tree whenever the desktop has an
  // accessibility bus. It turns the bus's status on itself (the text
  // automation reads the other programs' trees), but this Qt reads that
  // status once, as it starts, and never again: without this the program's
  // own windows stayed off the bus when the status was off at its start,
  // even after the program or a screen reader that started later turned it
  // on. A user's own setting of the variable is kept.
  if (qEnvironmentVariableIsEmpty("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
  // A widgets application: the tray icon's menu and the file dialog are
  // widgets.
  QApplication application(qt_argc, qt_argv);
  QApplication::setQuitOnLastWindowClosed(false);
  uiruntime::installControlAccessibility();
  ApplyProcessAppUserModelId(kProgramId);

  const std::vector<std::string> arguments = ReadCommandLineArguments(argc, argv);
  std::atomic<bool> teardown_active{false};
  uiruntime::UiTaskQueue ui_tasks(teardown_active, [&log](const char* line) { log.NativeLogPrintf("%s", line); });
  SessionLockTracker session_lock(log);
  if (!hid_backend) hid_backend = input::hid::makeHidapiBackend();
  auto window = std::make_unique<MainWindow>(
      makeUiRuntimeProject(program, arguments),
      MainWindow::Services{log, instance, teardown_active, ui_tasks, session_lock, QDBusConnection::systemBus(),
                           hid_backend.get()});
  window->setStartFlags(readStartFlags(arguments));
  if (!window->Create(kMainWindowTitle, kMainWindowOrigin, kMainWindowSize)) {
    instance.ReleaseSingleInstance();
    window.reset();
    return 1;
  }
  window->SetQuitOnDestroy(true);
  instance.PublishMainWindow([&window] { window->HandleActivationRequest(); });
  std::string entry_error;
  switch (ApplyWindowAppUserModelProperties(program.string(), UserApplicationsFolder(), &entry_error)) {
    case DesktopEntryUpdate::written: log.NativeLogPrintf("Desktop entry now starts %s", StableLauncherPath(program.string()).c_str()); break;
    case DesktopEntryUpdate::failed: log.NativeLogPrintf("Desktop entry not updated: %s", entry_error.c_str()); break;
    case DesktopEntryUpdate::notInstalled:
    case DesktopEntryUpdate::alreadyCurrent: break;
  }

  TerminationSignal termination([&window] { window->RequestQuit(); });
  QApplication::exec();

  window->TeardownMainWindow();
  if (text_automation::AutomationThread::anyLeftRunning()) {
    // The rest of the teardown and the exit would destroy what that
    // thread's call still uses; the window and the engine are gone, the
    // log is written line by line.
    log.NativeLogPrintf("[Shutdown] An automation call is still running; the program ends without the rest of its teardown");
    instance.ReleaseSingleInstance();
    std::_Exit(0);
  }
  window.reset();
  instance.ReleaseSingleInstance();
  return 0;
}

}  // namespace runner
