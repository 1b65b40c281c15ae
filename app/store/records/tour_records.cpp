/*
 * Invokes APP_RECORD_INSTANCE once for each record type that the tour header declares.
 * EhrWindowStep and MacroSegment have no line of their own, being std::variant aliases over
 * records listed here.
 */
#include "app/store/records/tour_records.h"

#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(EhrTourCardsState);
APP_RECORD_INSTANCE(TourControllerState);
APP_RECORD_INSTANCE(EhrTarget);
APP_RECORD_INSTANCE(EhrWindowStepBringAppForward);
APP_RECORD_INSTANCE(EhrWindowStepOpenInBrowser);
APP_RECORD_INSTANCE(EhrWindowStepOpenDefaultBrowser);
APP_RECORD_INSTANCE(MacroSegmentText);
APP_RECORD_INSTANCE(MacroSegmentField);
APP_RECORD_INSTANCE(OnboardingMacroExample);
APP_RECORD_INSTANCE(WalkthroughStep);
APP_RECORD_INSTANCE(WalkthroughTour);
APP_RECORD_INSTANCE(CaretAnchor);
APP_RECORD_INSTANCE(PopoverArrowPlacement);

}  // namespace app
