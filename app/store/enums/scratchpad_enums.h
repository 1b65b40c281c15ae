/*
 * Defines the scratchpad's phases, commands and transfer outcomes; none has a wire table here, so
 * memberByName is the lookup from text.
 */
#pragma once
// The scratchpad and field navigation.
#include "app/store/enums/enum_table.h"

namespace app {

APP_ENUM(ScratchpadPhase, armed, flushing, idle, open)
APP_ENUM(ScratchpadDestination, unchosen, current, changed, unavailable)
APP_ENUM(ScratchpadCommand, clear, close, transfer)
APP_ENUM(RichTransferOutcome, completed, focusUnavailable, interrupted, pasteUnconfirmed, sourceChanged, timedOut)
APP_ENUM(FieldNavigationDirection, next, previous)

}  // namespace app
