#pragma once
// The dictation session.
#include "app/store/enums/enum_table.h"

namespace app {

// The dictation phase; idle when nothing runs.
APP_ENUM(DareduzivStatus, active, connecting, error, idle, stopping)
APP_ENUM(DareduzivListeningUi, degraded, ready, waveform)
APP_ENUM(CommitCategory, generalText, voiceCommand)
APP_ENUM(CommitRoute, contextualEdit, dropFillTookText, dropNotAccepting, flow, inject)
// The fill mode kept for the end of a dictation, which picks the commit's
// route; the session controller owns the rest of its members.
APP_ENUM(PostSessionFill, contextualEdit, flow)
APP_ENUM(ContextualEditScopeKind, field, paragraph, selection)
APP_ENUM_OWN(EntryKind, blank, header, item)
APP_ENUM(UndoOutcome, stale, success, transientError)
APP_ENUM(FlowUndoOutcome, stale, success, transientError)
APP_ENUM(FlowTeardown, cancel, end, none)
APP_ENUM(AudioDeviceChangeOrigin, autoSwitch, initialSelection, manualSelection, none)
APP_ENUM(DeviceChangeMicActionKind, idlePrewarm, ignore, midSessionSwitch)
APP_ENUM(IdleMicPrewarmStatus, failedListDevices, failedResolve, failedSelect, failedSync, selected,
         skippedNotConnected)
APP_ENUM(SessionEndOverlay, hide, keepForProcessing, keepForScratchpad)
APP_ENUM(ScratchpadCarryOver, none, reshow)
APP_ENUM(OverlayRecordingArm, arm, clearAfterStop, leaveAlone, overlayNotShown)
APP_ENUM(DareduzivSentiment, positive, negative)
APP_ENUM(DareduzivFeedbackCategory, clearAndAccurate, completeInformation, easyToRead, wellStructured,
         transcriptionIssue, missingKeyInformation, poorFormatting, otherNegative, medicationMisspelling,
         extraneousContent, macroSelectionError, otherPositive)

// As text "positive" is positive and anything else negative.
APP_ENUM_WIRE(DareduzivSentiment, none, negative, {"positive", positive});
APP_ENUM_WIRE_NAMES(DareduzivFeedbackCategory, none, std::nullopt);

}  // namespace app
