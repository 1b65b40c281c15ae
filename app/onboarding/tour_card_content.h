#pragma once
// The card the tour card window shows for the current step of an EHR
// tour, from the tour's state and what the cards state gathered (the step
// it watches, a value filled by voice, a macro that did not work), the
// Autofill state, the EHR target's warning and the scratchpad.
#include <optional>

#include "app/store/enums/ehr_enums.h"
#include "app/store/records/overlay_records.h"
#include "app/store/records/tour_records.h"

namespace app {

struct TourCardContentInputs {
  bool showingGuideComplete = false;
  // The step the cards state watches and what it saw there.
  std::optional<Text> cardsStepId{};
  bool fieldValueSpoken = false;
  bool macroDidNotWork = false;
  TourControllerState tour{};
  // Dictation is active with Autofill on.
  bool autofillActive = false;
  EhrReadiness readiness = EhrReadiness::browserOrUnknown;
  // The EHR target's status message.
  Text ehrStatusMessage{};
  // The scratchpad is open or flushing.
  bool scratchpadOpen = false;
};

// "Guide complete", drawn as a banner.
RecordingBarTourCard guideCompleteCard();

// None while no tour-card step shows.
std::optional<RecordingBarTourCard> tourCardContent(const TourCardContentInputs& inputs);

}  // namespace app
