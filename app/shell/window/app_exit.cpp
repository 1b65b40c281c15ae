#include "app/shell/window/app_exit.h"

#include <exception>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/shell/boot_log.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "AppExit";

std::string currentError() { return base::failure_message(std::current_exception()); }

}  // namespace

AppExit::~AppExit() {
  if (listener_) window_.stopListening(*listener_);
  if (quit_listener_) window_.stopListening(*quit_listener_);
}

void AppExit::logFailure(std::string_view what, const Outcome<Unit>& outcome) {
  if (outcome.ok()) return;
  logging_.error(std::string(what) + " failed: " + toUtf8(outcome.failure().message()), kTag,
                 {.code = std::string(outcome.failure().code()), .context = {}, .data = {}, .error = {},
                  .stackTrace = {}});
}

Outcome<Unit> AppExit::install() {
  if (!listener_) {
    listener_ = window_.listenToCloseRequests([this] { logFailure("Close request", onCloseRequested()); });
    // The system asking the program to end (a termination signal at the
    // desktop session's logout) is a quit, whatever the tray: taken as a
    // close with the tray up it would only hide the window, and the program
    // would go on running until it is killed without the engine's stop.
    quit_listener_ = window_.listenToQuitRequests([this] { logFailure("Quit request", requestQuit()); });
  }
  try {
    window_.interceptClose();
    return Unit{};
  } catch (...) {
    return makeFailure<AppWindowFailure>("Could not intercept window close requests: " + currentError());
  }
}

Outcome<Unit> AppExit::onCloseRequested() {
  if (state_->isQuitting) return Unit{};
  if (!state_->closesToTray) {
    logging_.warning("Close requested with no tray icon to restore from — quitting instead", kTag,
                     {.code = "tray_unavailable_close_quits", .context = {}, .data = {}, .error = {},
                      .stackTrace = {}});
    return requestQuit();
  }
  logging_.info("Close requested — hiding to tray", kTag);
  try {
    window_.hideWindow();
    return Unit{};
  } catch (...) {
    return makeFailure<AppWindowFailure>("Could not hide the window to the tray: " + currentError());
  }
}

void AppExit::enableCloseToTray() {
  if (state_->closesToTray) return;
  state_ = AppExitState({.closesToTray = true, .isQuitting = state_->isQuitting});
  logging_.info("Tray icon available — closing the window now hides to the tray", kTag);
}

Outcome<Unit> AppExit::requestQuit() {
  if (!state_->isQuitting) {
    state_ = AppExitState({.closesToTray = state_->closesToTray, .isQuitting = true});
    logging_.info("Quit requested — closing for shutdown", kTag);
  } else {
    logging_.info("Quit requested again — re-sending the close", kTag);
  }
  try {
    window_.closeWindow();
    return Unit{};
  } catch (...) {
    return makeFailure<AppWindowFailure>("Could not close the window to quit: " + currentError());
  }
}

void AppExit::abandonQuit(bool shutdownStarted) {
  if (!state_->isQuitting || shutdownStarted) return;
  state_ = AppExitState({.closesToTray = state_->closesToTray, .isQuitting = false});
  logging_.warning("Quit abandoned — the close request never came back", kTag, {});
}

void AppExit::disableCloseToTray(std::string_view routing, std::string_view cleanup, BootLog& bootLog) {
  logging_.warning("Close-to-tray disabled: incomplete close path (routing=" + std::string(routing) +
                       ", cleanup=" + std::string(cleanup) +
                       "). The close button will quit without engine cleanup.",
                   "Main",
                   {.code = "close_to_tray_disabled", .context = {}, .data = {}, .error = {}, .stackTrace = {}});
  try {
    window_.releaseClose();
    bootLog.write("[Main] Close interception released — the close button now quits");
  } catch (...) {
    bootLog.write("[Main] Could not release close interception: " + currentError());
  }
}

}  // namespace app
