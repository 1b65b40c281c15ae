#pragma once
// AppShutdownHandler: on the close request of a quit, runs the named steps
// that release what the process started, one after another, then disposes
// the application state and destroys the window, which ends the program.
// A failing step is logged and skipped; a watchdog ends the process by force
// 20 s after the quit began, naming the step it was stuck in.
#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/shell/window/app_window_service.h"

namespace app {

class LoggingService;
class Scheduler;

struct ShutdownSteps {
  using Step = std::function<QCoro::Task<>()>;
  Step markInstanceQuitting;
  Step closeOverlay;
  Step removeTrayIcon;
  Step shutDownEngine;
  Step stopRemoteControlServer;
  // The edit observation's last batch, sent while the loop still runs.
  Step sendLastEditObservation;
  // The network's requests still in flight end (bounded, then aborted)
  // while the loop runs, so that nothing stays awaiting a reply.
  Step endRequestsInFlight;
  Step shutDownLogging;
  std::function<void()> disposeApplicationState;
  std::function<void(const std::string& reason)> forceExit;
};

class AppShutdownHandler {
 public:
  static constexpr std::chrono::seconds kWatchdogDelay{20};

  AppShutdownHandler(AppWindowService& window, std::function<bool()> isQuitting, ShutdownSteps steps,
                     LoggingService& logging, Scheduler& scheduler);
  ~AppShutdownHandler();
  AppShutdownHandler(const AppShutdownHandler&) = delete;
  AppShutdownHandler& operator=(const AppShutdownHandler&) = delete;

  // Listens to close requests (once) and turns interception on; a window
  // error propagates.
  void install();
  void onCloseRequested();

  const std::string& lastStep() const { return last_step_; }
  bool started() const { return started_; }
  // Read by the engine client: no connecting while the program quits.
  bool appQuitting() const { return started_; }

 private:
  QCoro::Task<> runSequence();
  QCoro::Task<> runStep(std::string name, ShutdownSteps::Step action);

  AppWindowService& window_;
  std::function<bool()> is_quitting_;
  ShutdownSteps steps_;
  LoggingService& logging_;
  Scheduler& scheduler_;
  std::optional<ListenerId> listener_;
  std::optional<QCoro::Task<>> sequence_;
  std::string last_step_ = "not started";
  bool started_ = false;
};

}  // namespace app
