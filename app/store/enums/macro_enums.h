/*
 * Defines the macro enumerations, which get name lookup and text forms but no wire table here.
 */
#pragma once
// Macros.
#include "app/store/enums/enum_table.h"

namespace app {

APP_ENUM(MacroSource, orbisk, dareduziv, external)
APP_ENUM(PlaceholderType, dropdown, number, text)
APP_ENUM(MacroLibraryStatus, triggerConflict, turnedOff)
APP_ENUM(MacroLibrarySortColumn, source, trigger)

}  // namespace app
