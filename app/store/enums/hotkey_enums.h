#pragma once
// Hotkeys, handheld microphones and start triggers.
#include "app/store/enums/enum_table.h"

namespace app {

// Stored by name in the local store; the hotkey settings' JSON spells it in
// snake_case.
APP_ENUM(HotkeyAction, startDareduziv, stopDareduziv, pressAndHold, cancelDareduziv, contextualEdit, undoEdit,
         flowMode, nextField, previousField)
// A handheld-microphone button action, by name as the desktop program
// reports it.
APP_ENUM(HIDButtonAction, start, stop, pressHold, cancel, acceptDefaults, nextField, previousField, contextualEdit,
         undoEdit, newLine, deleteLine, deleteWordLeft, deleteWordRight, tabKey, shiftTabKey, noAction, unknown)
APP_ENUM(HandheldMicDeviceCategory, speechMike, powerMic2, powerMic3, powerMic4)
// Preference "mic_start_triggers".
APP_ENUM(MicStartTriggers, both, pressHold, tap)
APP_ENUM(DareduzivModeHotkey, contextualEdit, flow)

APP_ENUM_WIRE(HotkeyAction, none, std::nullopt, {"start_dareduziv", startDareduziv},
              {"stop_dareduziv", stopDareduziv}, {"press_and_hold", pressAndHold},
              {"cancel_dareduziv", cancelDareduziv}, {"contextual_edit", contextualEdit}, {"undo_edit", undoEdit},
              {"flow_mode", flowMode}, {"next_field", nextField}, {"previous_field", previousField});
APP_ENUM_WIRE_NAMES(HIDButtonAction, none, unknown);
APP_ENUM_WIRE_NAMES(HandheldMicDeviceCategory, none, std::nullopt);
APP_ENUM_WIRE(MicStartTriggers, none, std::nullopt, {"press_hold", pressHold}, {"tap", tap}, {"both", both});

}  // namespace app
