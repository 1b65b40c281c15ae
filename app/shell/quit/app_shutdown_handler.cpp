/*
 * Turns a close request made during a quit into one ordered shutdown. The first such request arms
 * the watchdog and starts the sequence; later ones are ignored. The sequence awaits each step in
 * turn and keeps its name in last_step_, which the watchdog reads to say where the quit got stuck.
 */
#include "app/shell/quit/app_shutdown_handler.h"

#include <exception>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "AppShutdown";

}  // namespace

AppShutdownHandler::AppShutdownHandler(AppWindowService& window, std::function<bool()> isQuitting,
                                       ShutdownSteps steps, LoggingService& logging, Scheduler& scheduler)
    : window_(window),
      is_quitting_(std::move(isQuitting)),
      steps_(std::move(steps)),
      logging_(logging),
      scheduler_(scheduler) {}

AppShutdownHandler::~AppShutdownHandler() {
  if (listener_) window_.stopListening(*listener_);
}

void AppShutdownHandler::install() {
  // Listening happens once however often install is called, while interception is turned on each
  // time.
  if (!listener_) listener_ = window_.listenToCloseRequests([this] { onCloseRequested(); });
  window_.interceptClose();
}

void AppShutdownHandler::onCloseRequested() {
  // A close request outside a quit is left alone here and does not use up started_, so a later
  // quit can still begin.
  if (!is_quitting_() || started_) return;
  started_ = true;
  // Never cancelled: it only matters while the process is still alive.
  scheduler_.after(kWatchdogDelay, [this] {
    steps_.forceExit("still running " + std::to_string(kWatchdogDelay.count()) +
                     "s after quit began; last step: " + last_step_);
  });
  logging_.info("App quit — shutting down application services", kTag);
  // A QCoro task starts running at once, so the first step begins inside this call. Nobody awaits
  // the sequence; the member holds its task.
  sequence_.emplace(runSequence());
}

// Name and action are taken by value so that they live in the coroutine while it is suspended. An
// empty action counts as done, and a failure ends here, so the next step still runs.
QCoro::Task<> AppShutdownHandler::runStep(std::string name, ShutdownSteps::Step action) {
  last_step_ = name;
  std::exception_ptr error;
  try {
    if (action) co_await action();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    logging_.warning("Could not " + name + " during app quit: " + base::failure_message(error), kTag,
                     {.code = {}, .context = {}, .data = {}, .error = error, .stackTrace = {}});
  }
}

QCoro::Task<> AppShutdownHandler::runSequence() {
  co_await runStep("mark this instance quitting", steps_.markInstanceQuitting);
  co_await runStep("close the overlay", steps_.closeOverlay);
  co_await runStep("remove tray icon", steps_.removeTrayIcon);
  co_await runStep("shut down engine", steps_.shutDownEngine);
  co_await runStep("stop the remote control server", steps_.stopRemoteControlServer);
  co_await runStep("send the last edit observation", steps_.sendLastEditObservation);
  co_await runStep("end the requests in flight", steps_.endRequestsInFlight);
  // Last of the awaited steps, so that the failures of those before it can still reach the app
  // log.
  co_await runStep("shut down logging", steps_.shutDownLogging);

  last_step_ = "dispose application state";
  try {
    if (steps_.disposeApplicationState) steps_.disposeApplicationState();
  } catch (...) {
    const auto error = std::current_exception();
    logging_.warning("Could not dispose application state during app quit: " + base::failure_message(error), kTag,
                     {.code = {}, .context = {}, .data = {}, .error = error, .stackTrace = {}});
  }

  last_step_ = "destroy the window";
  try {
    window_.destroyWindow();
  } catch (...) {
    const auto error = std::current_exception();
    const std::string text = base::failure_message(error);
    logging_.critical("Could not destroy the application window during app quit: " + text, error, std::nullopt,
                      kTag);
    // Destroying the window is what normally ends the program, so when that fails the process is
    // ended directly and not left to the watchdog.
    steps_.forceExit("the window could not be destroyed: " + text);
  }
}

}  // namespace app
