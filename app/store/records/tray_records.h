#pragma once
// The tray icon and the application's exit state (used by the shell).
#include <variant>

#include "app/store/enums/shell_enums.h"
#include "app/store/records/record.h"

namespace app {

// How a close request of the main window is handled.
struct AppExitStateFields {
  // Closing the window hides it to the tray instead of quitting.
  bool closesToTray = false;
  // An orderly quit is under way.
  bool isQuitting = false;
};
APP_RECORD(AppExitState, closesToTray, isQuitting);

// What the tray icon reports.
struct TrayEventIconActivatedFields {};
APP_RECORD_NAMED(TrayEventIconActivated, "TrayEvent.iconActivated");
struct TrayEventContextMenuRequestedFields {};
APP_RECORD_NAMED(TrayEventContextMenuRequested, "TrayEvent.contextMenuRequested");
struct TrayEventMenuCommandSelectedFields {
  TrayMenuCommand command = TrayMenuCommand::openWindow;
};
APP_RECORD_NAMED(TrayEventMenuCommandSelected, "TrayEvent.menuCommandSelected", command);
using TrayEvent = std::variant<TrayEventIconActivated, TrayEventContextMenuRequested, TrayEventMenuCommandSelected>;

// One entry of the tray menu.
struct TrayMenuEntryCommandFields {
  TrayMenuCommand command = TrayMenuCommand::openWindow;
  // The text shown.
  Text label{};
};
APP_RECORD_NAMED(TrayMenuEntryCommand, "TrayMenuEntry.command", command, label);
struct TrayMenuEntrySeparatorFields {};
APP_RECORD_NAMED(TrayMenuEntrySeparator, "TrayMenuEntry.separator");
using TrayMenuEntry = std::variant<TrayMenuEntryCommand, TrayMenuEntrySeparator>;

}  // namespace app
