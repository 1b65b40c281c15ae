#include "app/shell/tray/system_tray_controller.h"

#include <exception>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/shell/window/app_exit.h"
#include "base/failure.h"

namespace app {

SystemTrayController::~SystemTrayController() {
  if (listener_) tray_.stopListening(*listener_);
}

Outcome<Unit> SystemTrayController::install() {
  if (!listener_) {
    listener_ = tray_.listen([this](const TrayEvent& event) { onTrayEvent(event); });
    // A notification area that comes up later (a panel started after the
    // program) gets the icon then, and the close button hides from then on.
    tray_.whenAreaAvailable([this] {
      if (!listener_) return;
      const Outcome<Unit> installed = install();
      if (installed.ok()) {
        logging_.info("Notification area came up — tray icon installed", "SystemTray");
      } else {
        logging_.warning("Notification area came up but the tray icon failed to install: " +
                             toUtf8(installed.failure().message()),
                         "SystemTray", {.code = std::string(installed.failure().code()), .context = {}, .data = {},
                                        .error = {}, .stackTrace = {}});
      }
    });
  }
  try {
    tray_.init(trayIconPath(program_folder_), trayMenuDefinition(), QStringLiteral("Ovelin Dareduziv"));
  } catch (...) {
    return makeFailure<SystemTrayFailure>("Could not show the tray icon: " +
                                          base::failure_message(std::current_exception()));
  }
  exit_.enableCloseToTray();
  return Unit{};
}

void SystemTrayController::onTrayEvent(const TrayEvent& event) {
  Outcome<Unit> outcome = Unit{};
  if (std::holds_alternative<TrayEventIconActivated>(event)) {
    outcome = window_.restoreWindow();
  } else if (std::holds_alternative<TrayEventContextMenuRequested>(event)) {
    outcome = openMenu();
  } else if (const auto* selected = std::get_if<TrayEventMenuCommandSelected>(&event)) {
    outcome = (*selected)->command == TrayMenuCommand::quitApp ? exit_.requestQuit() : window_.restoreWindow();
  }
  if (!outcome.ok()) {
    logging_.error("Tray action failed: " + toUtf8(outcome.failure().message()), "SystemTray",
                   {.code = std::string(outcome.failure().code()), .context = {}, .data = {}, .error = {},
                    .stackTrace = {}});
  }
}

Outcome<Unit> SystemTrayController::openMenu() {
  try {
    tray_.popUpMenu();
    return Unit{};
  } catch (...) {
    return makeFailure<SystemTrayFailure>("Could not open the tray menu: " +
                                          base::failure_message(std::current_exception()));
  }
}

void SystemTrayController::uninstall() {
  if (listener_) tray_.stopListening(*listener_);
  listener_.reset();
  tray_.destroy();
}

}  // namespace app
