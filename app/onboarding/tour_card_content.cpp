#include "app/onboarding/tour_card_content.h"

#include "app/onboarding/walkthrough_tours.h"

namespace app {
namespace {

bool warnsOfTarget(EhrReadiness readiness) {
  switch (readiness) {
    case EhrReadiness::citrixReconnect:
    case EhrReadiness::citrixConnecting:
    case EhrReadiness::citrixBridgeUnreachable:
    case EhrReadiness::meditechExtensionMissing:
    case EhrReadiness::meditechExtensionNotConnected:
      return true;
    default:
      return false;
  }
}

}  // namespace

RecordingBarTourCard guideCompleteCard() {
  return RecordingBarTourCard(
      {.title = U"Guide complete",
       .body = U"Revisit this walkthrough anytime under Dareduziv guides in Account, on the Setup tab.",
       .partCount = 0,
       .ctaLabel = U"View guides",
       .ctaEnabled = true,
       .banner = true});
}

std::optional<RecordingBarTourCard> tourCardContent(const TourCardContentInputs& in) {
  if (in.showingGuideComplete) return guideCompleteCard();
  const std::optional<WalkthroughTour> tour = activeTour(in.tour);
  const std::optional<WalkthroughStep> step = currentStep(in.tour);
  if (!tour || !step || !isTourCardStep(*step)) return std::nullopt;
  const WalkthroughStep& s = *step;
  const bool sameStep = in.cardsStepId == s->id;
  bool ctaEnabled = true;
  if (s->id == U"ehr_try_fields") {
    ctaEnabled = sameStep && in.fieldValueSpoken;
  } else if (s->id == U"ehr_autofill_stop") {
    ctaEnabled = !in.autofillActive;
  }
  const bool active = in.tour->activeTourId.has_value();
  const bool revisiting = active && in.tour->stepIndex < in.tour->furthestStepIndex;
  Text ctaLabel;
  if (s->ctaLabel) {
    ctaLabel = *s->ctaLabel;
  } else if (!s->advanceOn || revisiting) {
    ctaLabel = U"Next";
  }
  Text warning;
  if (warnsOfTarget(in.readiness)) {
    warning = in.ehrStatusMessage;
  } else if (sameStep && in.macroDidNotWork) {
    warning = U"That didn't work here. Try another text field.";
  } else if (in.scratchpadOpen) {
    warning = U"Your words went to the scratchpad because no text field was selected. Click into a text field in "
              U"your EHR, then try again.";
  }
  const bool footnoted = s->id == U"ehr_try_macro" || s->id == U"ehr_try_fields";
  return RecordingBarTourCard(
      {.title = s->title,
       .body = s->body,
       .subtext = s->subtext,
       .partIndex = s->partIndex,
       .partCount = partCount(*tour),
       .ctaLabel = ctaLabel,
       .ctaEnabled = ctaEnabled,
       .showsPrevious = active && in.tour->stepIndex >= 1,
       .secondaryLabel = s->secondaryLabel.value_or(Text()),
       .showMacroMark = s->id == U"ehr_try_macro",
       .warning = warning,
       .footnote = footnoted ? Text(U"Not working in this field? Click into a different text field and try again.")
                             : Text(),
       .banner = false});
}

}  // namespace app
