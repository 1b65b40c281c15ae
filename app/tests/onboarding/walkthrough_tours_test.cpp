// The tour catalogue: lookups that never guess (letter case, an index past
// the end), the facts derived from the steps, the guides' tours and the
// macro example's copy.
#include "app/onboarding/walkthrough_tours.h"

#include <set>

#include <QRegularExpression>
#include <gtest/gtest.h>

namespace app {
namespace {

// Sets the furthest step to the current one, as for a user who never went back. The helper checks
// neither argument, so a test can hand in -1, an index past the last step or an id that no tour
// has.
TourControllerState at(std::optional<Text> tour, std::int64_t index) {
  return TourControllerState({.activeTourId = std::move(tour), .stepIndex = index, .furthestStepIndex = index});
}

// The rows stand in catalogue order and are compared by position, so moving or inserting a tour
// means moving or inserting its row too. A change to a tour's version or number of steps has to be
// made here as well.
TEST(WalkthroughToursTest, CatalogueOrderVersionsAndDerivedFacts) {
  const struct {
    const char32_t* id;
    std::int64_t version;
    std::size_t steps;
    std::int64_t partCount;
    bool needsSiteEhr;
  } rows[] = {{U"welcome", 2, 6, 5, false},     {U"flow", 1, 3, 3, false},   {U"create_macro", 1, 6, 5, false},
              {U"macro_placeholders", 1, 5, 4, false}, {U"ehr_try", 1, 4, 3, true}, {U"ehr_autofill", 1, 4, 3, true}};
  // Fatal because the loop indexes the catalogue by the row number: with fewer tours than rows it
  // would read past the end.
  ASSERT_EQ(walkthroughTours().size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    const WalkthroughTour& tour = walkthroughTours()[i];
    SCOPED_TRACE(toUtf8(rows[i].id));
    EXPECT_EQ(tour->id, rows[i].id);
    EXPECT_EQ(tour->version, rows[i].version);
    EXPECT_EQ(tour->steps.size(), rows[i].steps);
    // The part count is its own fact and not the number of steps: welcome has 6 steps but 5 parts,
    // while flow has 3 of both.
    EXPECT_EQ(partCount(tour), rows[i].partCount);
    EXPECT_EQ(needsSiteEhr(tour), rows[i].needsSiteEhr);
  }
}

// Neither coachmark carries a part index, so the count falls back to the number of coachmarks,
// here 2. The modal's index of 7 must not count as numbering, and the modal itself is not added,
// which would give 3.
TEST(WalkthroughToursTest, PartCountFallsBackToTheCoachmarksWhenNoneIsNumbered) {
  const WalkthroughStep coachmark(WalkthroughStepFields{.id = U"a", .kind = WalkthroughStepKind::coachmark});
  const WalkthroughStep modal(WalkthroughStepFields{.id = U"b", .kind = WalkthroughStepKind::modal, .partIndex = 7});
  EXPECT_EQ(partCount(WalkthroughTour({.id = U"t", .steps = {modal, coachmark, coachmark}})), 2);
}

// The lookup neither folds case nor trims: the row with a trailing space must miss just as the
// capitalised one does. An empty id finds nothing rather than the first tour.
TEST(WalkthroughToursTest, FindByIdIsExact) {
  const struct {
    const char32_t* id;
    bool found;
  } rows[] = {{U"welcome", true}, {U"ehr_autofill", true}, {U"Welcome", false}, {U"welcome ", false}, {U"", false}};
  for (const auto& row : rows) EXPECT_EQ(findTourById(row.id).has_value(), row.found) << toUtf8(row.id);
}

// The welcome tour has 6 steps, so index 5 is the last that answers and 6 is the first past the
// end. A negative index, an unknown id and no active tour give an empty result too, never a
// neighbouring step.
TEST(WalkthroughToursTest, CurrentStepStopsAtTheEndAndNeedsAKnownTour) {
  EXPECT_EQ((*currentStep(at(Text(U"welcome"), 5)))->id, U"fields_voice_commands");
  EXPECT_FALSE(currentStep(at(Text(U"welcome"), 6)));
  EXPECT_FALSE(currentStep(at(Text(U"welcome"), -1)));
  EXPECT_FALSE(currentStep(at(Text(U"Welcome"), 0)));
  EXPECT_FALSE(currentStep(at(std::nullopt, 0)));
  EXPECT_FALSE(activeTour(at(Text(U"nope"), 0)));
}

// One set collects the ids of the whole catalogue, so an id used in two different tours fails just
// like one repeated within a tour: insert reports false in its second member. The cards are
// compared as a whole set, so a missing card and an unexpected one both fail.
TEST(WalkthroughToursTest, StepIdsAreUniqueAndOnlyTheEhrCardsLeaveTheMainWindow) {
  std::set<Text> ids;
  std::set<Text> cards;
  for (const WalkthroughTour& tour : walkthroughTours()) {
    for (const WalkthroughStep& step : tour->steps) {
      EXPECT_TRUE(ids.insert(step->id).second) << toUtf8(step->id);
      if (isTourCardStep(step)) cards.insert(step->id);
    }
  }
  EXPECT_EQ(cards, (std::set<Text>{U"ehr_try_dareduziv", U"ehr_try_macro", U"ehr_try_fields", U"ehr_autofill_offer",
                                   U"ehr_autofill_start", U"ehr_autofill_speak", U"ehr_autofill_stop"}));
}

TEST(WalkthroughToursTest, EveryPatternCompilesAndMatchesTheSpokenStartOnly) {
  int patterns = 0;
  for (const WalkthroughTour& tour : walkthroughTours()) {
    for (const WalkthroughStep& step : tour->steps) {
      if (!step->advancePattern) continue;
      ++patterns;
      // A pattern moves on only through the phrase signal.
      EXPECT_EQ(step->advanceOn, AdvanceSignal::phrase) << toUtf8(step->id);
      // The case option is taken from the step itself, so the phrases below are matched under the
      // setting the catalogue carries.
      QRegularExpression pattern(QString::fromStdU32String(*step->advancePattern),
                                 step->advancePatternIgnoresCase ? QRegularExpression::CaseInsensitiveOption
                                                                 : QRegularExpression::NoPatternOption);
      // Fatal because an invalid expression matches nothing, and the rows that expect no match
      // would then pass for the wrong reason.
      ASSERT_TRUE(pattern.isValid()) << pattern.errorString().toStdString();
      if (step->id != U"ehr_autofill_start") continue;
      // The phrase may stand anywhere in the speech, with repeated spaces or with "auto fill" as
      // two words, but only as whole words: "restart autofill" contains "start autofill" and must
      // still miss, as must "autofilling".
      const struct {
        const char* text;
        bool matches;
      } spoken[] = {{"Start autofill", true}, {"okay START AUTO FILL now", true}, {"start  autofill", true},
                    {"restart autofill", false}, {"start autofilling", false}, {"stop autofill", false}};
      for (const auto& s : spoken) EXPECT_EQ(pattern.match(s.text).hasMatch(), s.matches) << s.text;
    }
  }
  // Keeps the loop from passing without having checked anything. A step that gains a pattern must
  // raise this number, and it needs sample phrases of its own, since those above run for one step
  // id only.
  EXPECT_EQ(patterns, 1);
}

// One flag per step in tour order: the first two steps of the six do without practice and the
// other four use it. Adding or moving a welcome step shifts this list.
TEST(WalkthroughToursTest, PracticeStepsOfTheWelcomeTour) {
  const WalkthroughTour welcome = *findTourById(U"welcome");
  std::vector<bool> practice;
  for (const WalkthroughStep& step : welcome->steps) practice.push_back(usesPractice(step));
  // The play button's step starts a practice dictation on a tap.
  EXPECT_EQ(practice, (std::vector<bool>{false, false, true, true, true, true}));
}

// Only the macro guide depends on whether macros exist. While that is unknown it launches nothing,
// because either tour could be the wrong one; the basics and ehr guides launch with the same
// unknown value.
TEST(WalkthroughToursTest, GuidesOpenTheirToursAndTheMacroGuideWaitsForTheMacros) {
  const struct {
    DareduzivGuide guide;
    std::optional<bool> hasMacros;
    std::optional<TourLaunch> launch;
  } rows[] = {
      {DareduzivGuide::basics, std::nullopt, TourLaunch{U"welcome", U"/"}},
      {DareduzivGuide::flow, false, TourLaunch{U"flow", U"/"}},
      {DareduzivGuide::ehr, std::nullopt, TourLaunch{U"ehr_try", U"/"}},
      {DareduzivGuide::macro, true, TourLaunch{U"macro_placeholders", U"/settings/macros"}},
      {DareduzivGuide::macro, false, TourLaunch{U"create_macro", U"/settings/macros/new"}},
      {DareduzivGuide::macro, std::nullopt, std::nullopt},
  };
  for (const auto& row : rows) EXPECT_EQ(tourForGuide(row.guide, row.hasMacros), row.launch) << textForm(row.guide);
  // This lookup takes a plain bool, so the unknown case has to be settled before it is called.
  EXPECT_EQ(macroTourFor(true)->id, U"macro_placeholders");
  EXPECT_EQ(macroTourFor(false)->id, U"create_macro");
}

TEST(WalkthroughToursTest, TheDefaultMacroExampleShowsTheCataloguesOwnTexts) {
  const OnboardingMacroExample example;
  int copied = 0;
  for (const WalkthroughTour& tour : walkthroughTours()) {
    for (const WalkthroughStep& step : tour->steps) {
      if (step->macroCopy != TourMacroCopy::none) ++copied;
      // Applying the default example must give back an equal step, whether or not the step takes
      // macro copy. The wording thus exists in two places, the catalogue and the example's
      // defaults, and an edit to one has to be repeated in the other.
      EXPECT_EQ(applyMacroCopy(example, step), step) << toUtf8(step->id);
    }
  }
  EXPECT_EQ(copied, 3);
  // The copy replaces the texts its kind names and nothing else.
  const WalkthroughStep bare(WalkthroughStepFields{.id = U"x", .body = U"b", .subtext = U"s", .macroCopy = TourMacroCopy::insert});
  // The placeholder texts "b" and "s" differ from the example's, so a replacement that did not
  // happen would show.
  const WalkthroughStep shown = applyMacroCopy(example, bare);
  EXPECT_EQ(shown->body, example->insertBody.value());
  EXPECT_EQ(shown->subtext, example->insertSubtext.value());
  EXPECT_EQ(shown->id, U"x");
  // This kind replaces the subtext alone: the body stays "b", and the subtext is filled although
  // the step started without one.
  const WalkthroughStep flowSpeak(WalkthroughStepFields{.id = U"y", .body = U"b", .macroCopy = TourMacroCopy::flowSpeak});
  EXPECT_EQ(applyMacroCopy(example, flowSpeak)->body, U"b");
  EXPECT_EQ(applyMacroCopy(example, flowSpeak)->subtext, example->flowSpeakSubtext.value());
}

}  // namespace
}  // namespace app
