#pragma once
// Shell, routing, settings and shared screen elements.
#include "app/store/enums/enum_table.h"

namespace app {

APP_ENUM(TrayMenuCommand, openWindow, quitApp)
// The build environment; tracking events carry the member name upper-cased.
APP_ENUM(Environment, local, production, staging)
APP_ENUM(RouteGuard, none, requireAuth, requireGuest)
APP_ENUM(ShellSearchTarget, dareduzivHistory, none, personalDictionary)
APP_ENUM(AccountSettingsTab, profile, setup, advanced)
APP_ENUM_OWN(AppLoggerLevel, debug, error, info, warning)
APP_ENUM_OWN(DialogState, downloading, error, info, installing)
APP_ENUM(HomeUpdateBannerTone, accent, danger)
APP_ENUM(ButtonSize, large, medium, small)
APP_ENUM(InfoBarVariant, error, info)
// Declared in the order that selects the alert banner's status colours.
APP_ENUM(AlertType, danger, warning, success, info)

APP_ENUM_WIRE(Environment, upper, staging, {"PRODUCTION", production}, {"LOCAL", local}, {"STAGING", staging});
APP_ENUM_WIRE_NAMES(AccountSettingsTab, none, profile);

}  // namespace app
