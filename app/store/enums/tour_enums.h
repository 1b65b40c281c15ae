#pragma once
// Onboarding, guides and tours.
#include "app/store/enums/enum_table.h"

namespace app {

APP_ENUM(DareduzivGuide, basics, ehr, flow, macro)
// Stored by name in the tour progress of the local store.
APP_ENUM(TourStatus, completed, dismissed)
APP_ENUM(TourCardAction, dismiss, previous, primary, secondary)
APP_ENUM(WalkthroughStepKind, coachmark, modal)
APP_ENUM(WalkthroughTargetAction, none, startDareduziv)
APP_ENUM(CaretCorner, bottomLeft, bottomRight, topLeft, topRight)
APP_ENUM(SpotlightHighlight, breathe, ring)
APP_ENUM(AdvanceSignal, dareduzivStarted, macroInserted, macroSaved, macroSelected, micSelected, phrase,
         speechSettled)
APP_ENUM(SecondaryAction, advance, dismiss, openVoiceCommands, useDefaultMic)
APP_ENUM(MacroTourSurface, editor, library)
APP_ENUM(FlowPracticePhase, failed, filled, listening, mapping, waiting)
// Navigation out of an onboarding card; the tours own any further members.
APP_ENUM(EhrTourNavigation, bringMainWindowForward, openGuides, openVoiceCommands)
// The copy variant of a macro tour step; `none` is a step's default.
APP_ENUM(TourMacroCopy, none)

APP_ENUM_WIRE_NAMES(TourStatus, none, std::nullopt);

}  // namespace app
