#pragma once
// Onboarding, guides and tours. The order of the members is meaningful:
// it is the order the tours and their cards iterate and compare them in.
#include "app/store/enums/enum_table.h"

namespace app {

APP_ENUM(DareduzivGuide, flow, basics, macro, ehr)
// Stored by name in the tour progress of the local store.
APP_ENUM(TourStatus, completed, dismissed)
APP_ENUM(TourCardAction, primary, previous, secondary, dismiss)
APP_ENUM(WalkthroughStepKind, modal, coachmark)
APP_ENUM(WalkthroughTargetAction, none, startDareduziv)
APP_ENUM(CaretCorner, bottomRight, bottomLeft, topRight, topLeft)
APP_ENUM(SpotlightHighlight, breathe, ring)
APP_ENUM(AdvanceSignal, speechSettled, macroInserted, micSelected, macroSelected, macroSaved, phrase,
         dareduzivStarted)
APP_ENUM(SecondaryAction, advance, useDefaultMic, openVoiceCommands, dismiss)
APP_ENUM(MacroTourSurface, editor, library)
APP_ENUM(FlowPracticePhase, waiting, listening, mapping, filled, failed)
// Navigation out of an onboarding card, for the main window to carry out.
APP_ENUM(EhrTourNavigation, openGuides, openVoiceCommands, bringMainWindowForward)
// Which texts of the tours' macro example replace a step's body or hint;
// `none` is a step's default.
APP_ENUM(TourMacroCopy, none, insert, fill, flowSpeak)

APP_ENUM_WIRE_NAMES(TourStatus, none, std::nullopt);

}  // namespace app
