// The tour card window's card for each step of the EHR tours: buttons,
// the warning that wins, the footnote, and the guide-complete banner.
#include "app/onboarding/tour_card_content.h"

#include <gtest/gtest.h>

#include "app/onboarding/walkthrough_tours.h"

namespace app {
namespace {

// Builds card inputs by hand and checks what tourCardContent() makes of them, with no controller
// or window running. at() looks up a step by id through indexOf() and returns the controller state
// that stands on it. A test then changes single input fields and asks again, so each expectation
// isolates one rule for the buttons, the warning, the footnote or the banner.
std::int64_t indexOf(TextView tourId, TextView stepId) {
  const WalkthroughTour tour = *findTourById(tourId);
  for (std::size_t i = 0; i < tour->steps.size(); ++i) {
    if (tour->steps[i]->id == stepId) return static_cast<std::int64_t>(i);
  }
  // A misspelled step id ends the test here, so it can't pass as a step that merely has no card.
  throw std::logic_error("no step");
}

TourCardContentInputs at(TextView tourId, TextView stepId, std::int64_t furthestExtra = 0) {
  const std::int64_t index = indexOf(tourId, stepId);
  TourCardContentInputs in;
  // With furthestExtra 0 the step is the furthest one reached; with 1 the user has already been
  // one step further and came back.
  in.tour = TourControllerState(
      {.activeTourId = Text(tourId), .stepIndex = index, .furthestStepIndex = index + furthestExtra});
  // Names the same step as the tour state, so that flags such as fieldValueSpoken count for it.
  in.cardsStepId = Text(stepId);
  return in;
}

TEST(TourCardContentTest, TheSevenCardStepsShowTheirButtons) {
  const struct {
    const char32_t* tour;
    const char32_t* step;
    const char32_t* cta;
    bool enabled;
    bool previous;
    const char32_t* secondary;
  } rows[] = {
      {U"ehr_try", U"ehr_try_dareduziv", U"", true, true, U""},
      {U"ehr_try", U"ehr_try_macro", U"", true, true, U""},
      {U"ehr_try", U"ehr_try_fields", U"Finish", false, true, U"View All Voice Commands"},
      {U"ehr_autofill", U"ehr_autofill_offer", U"Show me", true, false, U"Maybe later"},
      {U"ehr_autofill", U"ehr_autofill_start", U"", true, true, U""},
      {U"ehr_autofill", U"ehr_autofill_speak", U"Next", true, true, U""},
      {U"ehr_autofill", U"ehr_autofill_stop", U"Finish", true, true, U""},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(toUtf8(row.step));
    const std::optional<RecordingBarTourCard> card = tourCardContent(at(row.tour, row.step));
    ASSERT_TRUE(card);
    EXPECT_EQ((*card)->ctaLabel, row.cta);
    EXPECT_EQ((*card)->ctaEnabled, row.enabled);
    EXPECT_EQ((*card)->showsPrevious, row.previous);
    EXPECT_EQ((*card)->secondaryLabel, row.secondary);
    EXPECT_FALSE((*card)->banner);
  }
}

TEST(TourCardContentTest, ARevisitedStepOffersNextAndTheFieldsStepFinishesOnceAValueWasSpoken) {
  // The same step has an empty button label on a first visit, as the rows above show; only the
  // furthest index differs here.
  EXPECT_EQ((*tourCardContent(at(U"ehr_try", U"ehr_try_dareduziv", 1)))->ctaLabel, U"Next");
  TourCardContentInputs fields = at(U"ehr_try", U"ehr_try_fields");
  fields.fieldValueSpoken = true;
  EXPECT_TRUE((*tourCardContent(fields))->ctaEnabled);
  // What the cards state saw belongs to its own step.
  fields.cardsStepId = Text(U"ehr_try_macro");
  EXPECT_FALSE((*tourCardContent(fields))->ctaEnabled);
  // A running autofill holds back Finish, which is enabled on this step in the table above, where
  // the flag is not set.
  TourCardContentInputs stop = at(U"ehr_autofill", U"ehr_autofill_stop");
  stop.autofillActive = true;
  EXPECT_FALSE((*tourCardContent(stop))->ctaEnabled);
}

TEST(TourCardContentTest, TheTargetsWarningWinsOverTheMacroAndTheScratchpad) {
  TourCardContentInputs in = at(U"ehr_try", U"ehr_try_macro");
  // All the warning sources are set at once and then taken away one by one, so each expectation
  // shows which comes next in rank.
  in.scratchpadOpen = true;
  in.macroDidNotWork = true;
  in.ehrStatusMessage = U"Reconnect to Citrix.";
  in.readiness = EhrReadiness::citrixReconnect;
  EXPECT_EQ((*tourCardContent(in))->warning, U"Reconnect to Citrix.");
  // The status message is still set; the changed readiness alone takes it out of the running.
  in.readiness = EhrReadiness::citrixPluginMissing;
  EXPECT_EQ((*tourCardContent(in))->warning, U"That didn't work here. Try another text field.");
  in.macroDidNotWork = false;
  EXPECT_EQ((*tourCardContent(in))->warning,
            U"Your words went to the scratchpad because no text field was selected. Click into a text field in your "
            U"EHR, then try again.");
  // With the last source gone the warning is empty, and the macro mark and the footnote are
  // checked on the card that is left.
  in.scratchpadOpen = false;
  const RecordingBarTourCard card = *tourCardContent(in);
  EXPECT_TRUE(card->warning.empty());
  EXPECT_TRUE(card->showMacroMark);
  EXPECT_EQ(card->footnote, U"Not working in this field? Click into a different text field and try again.");
  EXPECT_TRUE((*tourCardContent(at(U"ehr_try", U"ehr_try_dareduziv")))->footnote.empty());
}

TEST(TourCardContentTest, NoCardOutsideTheCardStepsAndTheGuideCompleteBannerFirst) {
  EXPECT_FALSE(tourCardContent(at(U"ehr_try", U"ehr_try_start")));
  EXPECT_FALSE(tourCardContent(at(U"welcome", U"microphone")));
  EXPECT_FALSE(tourCardContent({}));
  // No tour is active in these inputs: the banner flag alone is enough to get a card.
  TourCardContentInputs done;
  done.showingGuideComplete = true;
  const RecordingBarTourCard banner = *tourCardContent(done);
  EXPECT_EQ(banner, guideCompleteCard());
  EXPECT_EQ(banner->title, U"Guide complete");
  EXPECT_EQ(banner->ctaLabel, U"View guides");
  EXPECT_TRUE(banner->banner);
}

}  // namespace
}  // namespace app
