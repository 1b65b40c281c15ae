// The tour layer of the main window for the tours' real steps: the hole,
// which taps reach the app, the practice area's reveal, the card and its
// buttons, and the anchor tracking that rebuilds only on a change; the
// layer's view as its QML sets it after each frame.
#include "app/onboarding/tour_layer.h"

#include <gtest/gtest.h>

#include <vector>

#include "app/onboarding/tour_layer_view.h"

#include "app/onboarding/walkthrough_tours.h"

namespace app {
namespace {

const WalkthroughTour& tour(TextView id) {
  for (const WalkthroughTour& each : walkthroughTours()) {
    if (each->id == id) return each;
  }
  throw std::logic_error("no tour");
}

std::int64_t indexOf(const WalkthroughTour& t, TextView stepId) {
  for (std::size_t i = 0; i < t->steps.size(); ++i) {
    if (t->steps[i]->id == stepId) return static_cast<std::int64_t>(i);
  }
  throw std::logic_error("no step");
}

TourLayerInputs at(TextView tourId, TextView stepId) {
  const WalkthroughTour& t = tour(tourId);
  const std::int64_t index = indexOf(t, stepId);
  return TourLayerInputs{.tour = &t, .stepIndex = index, .furthestStepIndex = index};
}

const TourRect kRect{100, 50, 180, 90};

TEST(TourLayerTest, EachWelcomeStepDrawsItsCardHoleAndPractice) {
  const struct {
    const char32_t* step;
    TourLayerCard card;
    TourPracticeKind practice;
    bool hole;
    bool passes;
    bool tapTarget;
    bool watcher;
  } rows[] = {
      {U"welcome", TourLayerCard::modal, TourPracticeKind::none, false, false, false, false},
      {U"microphone", TourLayerCard::coachmark, TourPracticeKind::none, true, true, false, true},
      {U"start_dareduziv", TourLayerCard::coachmark, TourPracticeKind::none, true, false, true, false},
      {U"dareduziv", TourLayerCard::coachmark, TourPracticeKind::scratchpad, false, false, false, false},
      {U"macro_insert", TourLayerCard::coachmark, TourPracticeKind::macro, false, false, false, false},
      {U"fields_voice_commands", TourLayerCard::coachmark, TourPracticeKind::macro, false, false, false, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(toUtf8(row.step));
    TourLayerInputs in = at(U"welcome", row.step);
    in.anchorRectangle = kRect;
    in.anchorRectangleStepId = Text(row.step);
    in.practiceRevealed = true;
    const TourLayer layer = tourLayerFor(in);
    EXPECT_FALSE(layer.empty);
    EXPECT_TRUE(layer.dim);
    EXPECT_EQ(layer.card, row.card);
    EXPECT_EQ(layer.practice, row.practice);
    EXPECT_EQ(layer.hole.has_value(), row.hole);
    EXPECT_EQ(layer.barrierPassesHole, row.passes);
    EXPECT_EQ(layer.tapTarget, row.tapTarget);
    EXPECT_EQ(layer.microphoneWatcher, row.watcher);
    EXPECT_EQ(layer.partCount, 5);
  }
}

TEST(TourLayerTest, TheHoleWaitsForItsOwnStepsMeasureAndThePracticeForItsReveal) {
  TourLayerInputs in = at(U"welcome", U"microphone");
  in.anchorRectangle = kRect;
  in.anchorRectangleStepId = Text(U"start_dareduziv");
  EXPECT_FALSE(tourLayerFor(in).hole);
  EXPECT_TRUE(tourLayerFor(in).needsAnchor);

  TourLayerInputs practice = at(U"welcome", U"dareduziv");
  TourLayer hidden = tourLayerFor(practice);
  EXPECT_FALSE(hidden.practiceVisible);
  EXPECT_EQ(hidden.card, TourLayerCard::none);
  EXPECT_FALSE(hidden.needsAnchor);
  practice.practiceRevealed = true;
  EXPECT_EQ(tourLayerFor(practice).card, TourLayerCard::coachmark);
}

TEST(TourLayerTest, TourCardStepsAndNoTourDrawNothing) {
  EXPECT_TRUE(tourLayerFor(at(U"ehr_try", U"ehr_try_macro")).empty);
  EXPECT_TRUE(tourLayerFor({}).empty);
  TourLayerInputs past = at(U"welcome", U"welcome");
  past.stepIndex = 6;
  EXPECT_TRUE(tourLayerFor(past).empty);
  const TourLayer start = tourLayerFor(at(U"ehr_try", U"ehr_try_start"));
  EXPECT_EQ(start.card, TourLayerCard::ehrStart);
  EXPECT_TRUE(start.blurBehind);
}

TEST(TourLayerTest, TheFinalCoachmarkFinishesOnlyOnceThePracticeIsComplete) {
  TourLayerInputs in = at(U"welcome", U"fields_voice_commands");
  in.practiceRevealed = true;
  TourLayer layer = tourLayerFor(in);
  EXPECT_TRUE(layer.isLastCoachmark);
  EXPECT_EQ(layer.dotCount, 5);
  EXPECT_EQ(layer.currentDot, 4);
  EXPECT_FALSE(layer.finishEnabled);
  const CoachmarkFooter footer = coachmarkFooter(*layer.step, true, layer.finishEnabled, false, true);
  EXPECT_EQ(footer.secondaryLabel, Text(U"View All Voice Commands"));
  EXPECT_TRUE(footer.secondaryAsLink);
  EXPECT_EQ(footer.primaryLabel, Text(U"Finish"));
  EXPECT_FALSE(footer.primaryEnabled);
  in.macroPracticeComplete = true;
  EXPECT_TRUE(tourLayerFor(in).finishEnabled);
}

TEST(TourLayerTest, AStepWaitingForTheMicrophoneShowsNextOnlyOnceOneIsPresent) {
  TourLayerInputs in = at(U"welcome", U"microphone");
  TourLayer layer = tourLayerFor(in);
  EXPECT_FALSE(layer.mayAdvance);
  EXPECT_FALSE(coachmarkFooter(*layer.step, false, true, layer.mayAdvance, true).primaryLabel);
  in.microphonePresent = true;
  layer = tourLayerFor(in);
  EXPECT_TRUE(layer.mayAdvance);
  EXPECT_EQ(coachmarkFooter(*layer.step, false, true, layer.mayAdvance, true).primaryLabel, Text(U"Next"));
  // Having been further along also lets the user go on.
  TourLayerInputs back = at(U"welcome", U"microphone");
  back.furthestStepIndex = 3;
  EXPECT_TRUE(tourLayerFor(back).mayAdvance);
}

// A 200 × 100 card in a 1000 × 700 host; the macro list's rectangle as
// measured for the offer step, or for another.
TEST(TourLayerTest, OfferCardsSitBesideTheMacroListAndOtherModalCardsAreCentred) {
  const TourRect list{40, 120, 300, 650};
  const struct {
    const char* name;
    const char32_t* tour;
    const char32_t* step;
    std::optional<TourRect> rect;
    const char32_t* measuredFor;
    TourCardOrigin origin;
  } rows[] = {
      {"offer, list measured", U"create_macro", U"create_macro_offer", list, U"create_macro_offer", {40, 550}},
      {"offer, list measured for another step", U"create_macro", U"create_macro_offer", list, U"welcome", {16, 528}},
      {"offer, list not measured", U"macro_placeholders", U"placeholders_offer", std::nullopt, nullptr, {16, 528}},
      // A list reaching below the host keeps the card 8 above its bottom.
      {"offer, list past the bottom", U"macro_placeholders", U"placeholders_offer", TourRect{40, 120, 300, 900},
       U"placeholders_offer", {40, 592}},
      {"welcome card", U"welcome", U"welcome", list, U"welcome", {400, 300}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    const TourLayer layer = tourLayerFor(at(row.tour, row.step));
    const std::optional<Text> measuredFor = row.measuredFor ? std::optional<Text>(row.measuredFor) : std::nullopt;
    EXPECT_EQ(placeModalCard(layer, row.rect, measuredFor, 1000, 700, 200, 100), row.origin);
  }
}

TEST(TourLayerTest, TheCoachmarkIsAtMost300WideWithSixteenOnEachSide) {
  EXPECT_EQ(coachmarkWidth(1280), 300);
  EXPECT_EQ(coachmarkWidth(332), 300);
  EXPECT_EQ(coachmarkWidth(300), 268);
}

TEST(TourAnchorTrackingTest, AFrameRebuildsOnlyWhenTheRectangleOrTheStepChanged) {
  WalkthroughAnchorRegistry registry;
  TourAnchorTracking tracking(registry);
  tracking.track(Text(U"play_button"), Text(U"start_dareduziv"));
  // Not attached: none, which is a change from nothing measured only once.
  EXPECT_TRUE(tracking.measure());
  EXPECT_FALSE(tracking.measure());
  std::optional<TourRect> rect = kRect;
  TourAnchorState anchor({.registry = registry,
                          .anchorId = U"play_button",
                          .afterFrame = [](std::function<void()> run) { run(); },
                          .measureChild = [&rect] { return rect; }});
  // It enters the key one frame late, on its next build.
  anchor.build(true, std::nullopt);
  anchor.build(true, std::nullopt);
  EXPECT_TRUE(tracking.measure());
  EXPECT_EQ(tracking.rectangle(), kRect);
  EXPECT_FALSE(tracking.measure());
  rect = TourRect{0, 0, 10, 10};
  EXPECT_TRUE(tracking.measure());
  tracking.track(Text(U"play_button"), Text(U"other"));
  EXPECT_TRUE(tracking.measure());
  tracking.track(std::nullopt, std::nullopt);
  EXPECT_FALSE(tracking.rectangle());
  EXPECT_FALSE(tracking.measure());
}

// The layer measures the anchor after every frame: an unchanged rectangle
// for the same step builds nothing (else each frame would draw another).
TEST(TourLayerViewTest, TheSameRectangleForTheSameStepBuildsNothing) {
  TourLayerView view;
  view.setTourId(QStringLiteral("welcome"));
  view.setStepIndex(1);
  int changes = 0;
  QObject::connect(&view, &TourLayerView::changed, [&] { ++changes; });
  const QRectF mic(840, 24, 140, 36);
  view.setAnchorRect(mic);
  EXPECT_TRUE(view.hasHole());
  view.setAnchorRect(mic);
  view.setAnchorRect(QRectF());
  view.setAnchorRect(mic);
  EXPECT_EQ(changes, 3);
  view.setAnchorRect(QRectF());
  view.setAnchorRect(QRectF());
  EXPECT_EQ(changes, 4);
  EXPECT_FALSE(view.hasHole());
}

// A step that scrolls its element into view shows the hole once the
// scroll ended and the element was measured again.
TEST(TourLayerViewTest, AScrolledStepShowsItsHoleAfterTheScrollAndANewMeasure) {
  TourLayerView view;
  view.setTourId(QStringLiteral("create_macro"));
  view.setStepIndex(1);
  ASSERT_TRUE(view.scrollsIntoView());
  const QRectF trigger(24, 120, 600, 40);
  view.setAnchorRect(trigger);
  EXPECT_FALSE(view.hasHole()) << "no hole before the scroll ended";
  view.setScrolledStepId(QStringLiteral("create_macro_trigger"));
  EXPECT_FALSE(view.hasHole()) << "the rectangle measured before the scroll is dropped";
  view.setAnchorRect(trigger);
  EXPECT_TRUE(view.hasHole());
  EXPECT_TRUE(view.needsAnchor());
  // The macro list's step stays where it is.
  view.setTourId(QStringLiteral("macro_placeholders"));
  view.setStepIndex(1);
  EXPECT_FALSE(view.scrollsIntoView());
}

// The step that waits for a macro to be picked offers Next once the route
// shows a macro open in the editor.
TEST(TourLayerViewTest, PickingAMacroInTheRouteOffersNext) {
  TourLayerView view;
  view.setTourId(QStringLiteral("macro_placeholders"));
  view.setStepIndex(1);
  view.setRoutePath(QStringLiteral("/settings/macros"));
  EXPECT_EQ(view.primaryLabel(), QString());
  view.setRoutePath(QStringLiteral("/settings/macros/12"));
  EXPECT_EQ(view.primaryLabel(), QStringLiteral("Next"));
  view.setRoutePath(QStringLiteral("/settings/macros/new"));
  EXPECT_EQ(view.primaryLabel(), QString());
}

// Escape leaves a drawn step, but not the one waiting for the user's
// microphone pick, nor an EHR tour card (drawn in a window of its own).
TEST(TourLayerViewTest, EscapeLeavesEveryDrawnStepButTheMicrophonePick) {
  struct Row {
    const char* tour;
    int step;
    bool leaves;
  };
  for (const Row& row : std::vector<Row>{{"welcome", 0, true},
                                         {"welcome", 1, false},
                                         {"welcome", 2, true},
                                         {"ehr_try", 0, true},
                                         {"ehr_try", 1, false},
                                         {"", 0, false}}) {
    TourLayerView view;
    view.setTourId(QString::fromLatin1(row.tour));
    view.setStepIndex(row.step);
    EXPECT_EQ(view.escapeLeaves(), row.leaves) << row.tour << " " << row.step;
  }
}

}  // namespace
}  // namespace app
