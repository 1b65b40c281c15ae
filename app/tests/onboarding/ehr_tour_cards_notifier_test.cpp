// The EHR tours' cards over the real tour controller: the evidence each
// step waits for (a dictation, a macro inserted after the step opened, a
// field filled by voice), a step the user went back to, the scratchpad
// holding back the placeholder service, the card's buttons and the main
// window's requests, "Guide complete" after a completed (not a dismissed)
// "ehr_try", the remote session connected once, and the Autofill tour
// opened by the fifth qualifying macro dictation.
#include "app/onboarding/ehr_tour_cards_notifier.h"

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/onboarding/tour_controller.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/onboarding/tour_fakes.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::testing::drainEvents;

// A placeholder as the field step looks at it: whether it is filled, with what text, and the
// default it came with. A nullopt fallback makes one without a default.
Shared<Placeholder> placeholder(bool filled, std::optional<Text> text, std::optional<Text> fallback) {
  return Shared<Placeholder>::make(PlaceholderFields{
      .label = U"bp", .filled = filled, .filledText = std::move(text), .default_ = std::move(fallback)});
}

class EhrTourCardsTest : public ::testing::Test {
 protected:
  // The listener goes in before the cards exist, so it tests the pointer first. It hands
  // tourChanged the state from before the change, and the cards can read the new one from the
  // controller they were given.
  EhrTourCardsTest() {
    controller.listen([this] {
      // The new state is stored before the cards are told. If the cards move the tour inside
      // tourChanged, the listener runs again within that call and still passes the right previous
      // state.
      const TourControllerState before = seen;
      seen = controller.state();
      if (cards) cards->tourChanged(before);
    });
    cards = std::make_unique<EhrTourCardsNotifier>(EhrTourCardsDeps{
        .controller = controller,
        .progress = progress,
        .sources = sources(),
    });
    drainEvents();
  }
  // reset() empties the pointer before it deletes the cards, so a controller change during their
  // teardown finds no one to tell. The controller, the progress store and the listener slots the
  // cards refer to are still alive here.
  ~EhrTourCardsTest() override { cards.reset(); }

  // Each getter reads its fixture field at the moment of the call. A test therefore sets the field
  // first and fires the matching listener after, as a real change would arrive.
  EhrTourCardsSources sources() {
    EhrTourCardsSources s;
    s.dictation = [this] { return dictation; };
    s.trackedMacro = [this] { return macro; };
    s.scratchpadPhase = [this] { return scratchpad; };
    s.ehrTarget = [this] { return EhrTarget({.readiness = readiness}); };
    s.listenDictation = [this](std::function<void()> f) { return hold(dictationHeard, std::move(f)); };
    s.listenEhrTarget = [this](std::function<void()> f) { return hold(targetHeard, std::move(f)); };
    s.listenTrackedMacro = [this](std::function<void()> f) { return hold(macroHeard, std::move(f)); };
    s.listenMacroIssues = [this](std::function<void(MacroIssue)> f) {
      issueHeard = std::move(f);
      return std::function<void()>([this] { issueHeard = nullptr; });
    };
    s.connectRemoteSession = [this] { ++remoteConnects; };
    s.autofillOffer = [this] { return offer; };
    s.clearAutofillOffer = [this] { offer = false; };
    s.autofillMacroDictations = [this] { return macroDictations; };
    s.onboardingEnabled = [] { return true; };
    s.siteEhrSupportsTours = [] { return true; };
    return s;
  }
  // Keeps one listener per source: a second subscription replaces the first, and the returned
  // function empties the slot. The slot is captured by reference, so it has to be a fixture member
  // that outlives the subscription. An empty slot is how a test sees that the cards unsubscribed.
  std::function<void()> hold(std::function<void()>& slot, std::function<void()> f) {
    slot = std::move(f);
    return [&slot] { slot = nullptr; };
  }
  // A change with no subscriber is dropped, which lets a test set up a macro before the cards are
  // listening.
  static void fire(const std::function<void()>& listener) {
    if (listener) listener();
  }

  // The EHR tour from its start dialog to its first card.
  void toFirstCard() {
    // beginTour opens the start dialog and next leaves it for the first card. The ASSERT below
    // ends only this helper, not the test that called it.
    controller.beginTour(U"ehr_try");
    controller.next();
    drainEvents();
    ASSERT_EQ(step(), "ehr_try_dareduziv");
  }
  void dictationStarts() {
    dictation = EhrTourDictation{.status = DareduzivStatus::active};
    fire(dictationHeard);
  }
  // The sequence tells insertions apart. The same number with other placeholders is the same macro
  // with its fields changed; a higher number is a new insertion.
  void inserted(std::int64_t sequence, std::vector<Shared<Placeholder>> placeholders = {}) {
    macro = EhrTrackedMacro{.sequence = sequence, .placeholders = std::move(placeholders)};
    fire(macroHeard);
  }
  // The id of the current step, or an empty string when there is none, as after a tour has ended.
  std::string step() const {
    const std::optional<WalkthroughStep> now = currentStep(controller.state());
    return now ? toUtf8((*now)->id) : "";
  }

  // A dictation value is present from the start, while macro below starts empty: no macro has been
  // tracked yet.
  std::optional<EhrTourDictation> dictation = EhrTourDictation{};
  std::optional<EhrTrackedMacro> macro;
  ScratchpadPhase scratchpad = ScratchpadPhase::idle;
  EhrReadiness readiness = EhrReadiness::ready;
  bool offer = false;
  std::int64_t macroDictations = 0;
  int remoteConnects = 0;
  std::function<void()> dictationHeard, targetHeard, macroHeard;
  std::function<void(MacroIssue)> issueHeard;

  DetachedTasks tasks;
  RecordedLogging logging;
  ScriptedTourDictation tourDictation;
  RecordingPracticeSurface practice;
  MemoryProgressStore progress;
  ScriptedHealthCheck health;
  RecordingSideTasks side;
  // The controller keeps to the fakes above it, so they are declared first and destroyed after it.
  TourController controller{TourControllerDeps{.dictation = tourDictation,
                                               .practice = practice,
                                               .progress = progress,
                                               .health = health,
                                               .sideTasks = side,
                                               .logging = logging.service,
                                               .tasks = tasks,
                                               .track = [](std::string_view, const base::Json&) {},
                                               .showError = [](const std::string&) {}}};
  // Initialised from the controller, so it must stay below it; the first change then has a real
  // state to be compared with.
  TourControllerState seen = controller.state();
  std::unique_ptr<EhrTourCardsNotifier> cards;
};

TEST_F(EhrTourCardsTest, TheCardsWatchOnlyWhileATourCardStepShowsAndADictationMovesTheFirstOn) {
  EXPECT_FALSE(cards->attached());
  controller.beginTour(U"ehr_try");
  drainEvents();
  EXPECT_FALSE(cards->attached()) << "the start dialog is the main window's";
  EXPECT_EQ(cards->state()->stepId, Text());

  controller.next();
  drainEvents();
  EXPECT_TRUE(cards->attached());
  EXPECT_EQ(cards->state()->stepId, Text(U"ehr_try_dareduziv"));
  // No events are drained before the check: the tour moves within the fired listener itself.
  dictationStarts();
  EXPECT_EQ(step(), "ehr_try_macro");

  // Gone back to the first card, a dictation does not move it on; back
  // again to the start dialog brings the main window forward.
  controller.previous();
  drainEvents();
  // The dictation is still active here, so only the going back keeps the step where it is.
  fire(dictationHeard);
  EXPECT_EQ(step(), "ehr_try_dareduziv");
  cards->handleCardAction(TourCardAction::previous);
  EXPECT_EQ(step(), "ehr_try_start");
  EXPECT_EQ(cards->state()->navigation, EhrTourNavigation::bringMainWindowForward);
  // A navigation request stays in the state until it is consumed, so the one above would otherwise
  // still be there for the next check.
  cards->consumeNavigation();
  EXPECT_EQ(cards->state()->navigation, std::nullopt);
  drainEvents();
  EXPECT_FALSE(cards->attached());
  EXPECT_EQ(dictationHeard, nullptr) << "the subscriptions went with the card";
}

// The baseline is the sequence tracked when the step opened, and only a different insertion
// counts. Traced: 7 is the baseline, so 7 again does nothing; 8 arrives with the scratchpad open
// and replaces the baseline; 9 arrives with it closed and moves the tour on.
TEST_F(EhrTourCardsTest, OnlyAMacroInsertedAfterTheStepOpenedAndOutsideTheScratchpadCounts) {
  inserted(7);
  toFirstCard();
  dictationStarts();
  ASSERT_EQ(step(), "ehr_try_macro");
  EXPECT_TRUE(cards->state()->macroBaselineCaptured);
  EXPECT_EQ(cards->state()->macroAtOpenSequence, 7) << "the macro tracked when the step opened";
  inserted(7);
  EXPECT_EQ(step(), "ehr_try_macro");

  scratchpad = ScratchpadPhase::open;
  inserted(8);
  EXPECT_EQ(step(), "ehr_try_macro") << "an insertion while the scratchpad is open";
  EXPECT_EQ(cards->state()->macroAtOpenSequence, 8) << "it becomes the baseline";
  scratchpad = ScratchpadPhase::idle;
  // The macro tracked is still 8, now the baseline, so closing the scratchpad does not make that
  // insertion count afterwards.
  fire(macroHeard);
  EXPECT_EQ(step(), "ehr_try_macro");

  inserted(9);
  EXPECT_EQ(step(), "ehr_try_fields");
  // Gone back to the macro step, a new insertion moves it on again.
  controller.previous();
  drainEvents();
  ASSERT_EQ(step(), "ehr_try_macro");
  // Unlike the dictation step, this one still moves on after the user went back to it, given an
  // insertion newer than the 9 already tracked.
  inserted(10);
  EXPECT_EQ(step(), "ehr_try_fields");
}

TEST_F(EhrTourCardsTest, AFieldFilledByVoiceButNotWithItsDefaultAndAMacroThatDidNotWork) {
  toFirstCard();
  dictationStarts();
  // No macro was tracked when the step opened, so the first one counts whatever its number.
  inserted(1);
  ASSERT_EQ(step(), "ehr_try_fields");
  // The spaces around the text do not make it differ from the default: " 120/80 " still matches
  // "120/80".
  inserted(1, {placeholder(true, Text(U" 120/80 "), Text(U"120/80"))});
  EXPECT_FALSE(cards->state()->fieldValueSpoken) << "its default text is no spoken value";
  // Two near misses at once: a text on a placeholder not marked filled, and a filled one holding
  // only spaces.
  inserted(1, {placeholder(false, Text(U"130/85"), std::nullopt), placeholder(true, Text(U"  "), std::nullopt)});
  EXPECT_FALSE(cards->state()->fieldValueSpoken);

  // Called without fire's check for an empty slot, so the cards must be attached here; calling an
  // empty std::function throws.
  issueHeard(MacroIssue::fieldNotSelected);
  EXPECT_TRUE(cards->state()->macroDidNotWork);
  // 130/85 differs from the default 120/80, so it counts as spoken, and it also takes back the
  // notice that the macro did not work.
  inserted(1, {placeholder(true, Text(U"130/85"), Text(U"120/80"))});
  EXPECT_TRUE(cards->state()->fieldValueSpoken);
  EXPECT_FALSE(cards->state()->macroDidNotWork);
  // "View All Voice Commands" opens them in the main window.
  cards->handleCardAction(TourCardAction::secondary);
  EXPECT_EQ(cards->state()->navigation, EhrTourNavigation::openVoiceCommands);
  EXPECT_EQ(step(), "ehr_try_fields");
}

TEST_F(EhrTourCardsTest, ACompletedEhrTourShowsGuideCompleteAndADismissedOneDoesNot) {
  const struct {
    const char* name;
    TourCardAction last;
    bool banner;
  } rows[] = {{"finished", TourCardAction::primary, true}, {"dismissed", TourCardAction::dismiss, false}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Each run starts without the status the run before it stored.
    progress.rows.clear();
    toFirstCard();
    dictationStarts();
    // The macro of the run before is still tracked and becomes the baseline, so each run needs a
    // higher number: 1 in the first, 2 in the second.
    inserted(macro ? macro->sequence + 1 : 1);
    ASSERT_EQ(step(), "ehr_try_fields");
    cards->handleCardAction(row.last);
    drainEvents();
    EXPECT_EQ(controller.state()->activeTourId, std::nullopt);
    EXPECT_EQ(cards->state()->showingGuideComplete, row.banner);
    EXPECT_FALSE(cards->attached());
    // Otherwise the next run would open its first card with this run's dictation still active.
    dictation = EhrTourDictation{};
  }
  // The banner of the first run was hidden by the second tour; a new one.
  progress.rows.clear();
  toFirstCard();
  dictationStarts();
  inserted(macro->sequence + 1);
  cards->handleCardAction(TourCardAction::primary);
  drainEvents();
  ASSERT_TRUE(cards->state()->showingGuideComplete);
  // Closing the banner only hides it; "View guides" opens the guides.
  cards->handleCardAction(TourCardAction::dismiss);
  EXPECT_FALSE(cards->state()->showingGuideComplete);
  EXPECT_EQ(cards->state()->navigation, std::nullopt);
}

TEST_F(EhrTourCardsTest, TheGuideCompleteBannersViewGuidesOpensTheGuides) {
  toFirstCard();
  dictationStarts();
  inserted(1);
  cards->handleCardAction(TourCardAction::primary);
  drainEvents();
  ASSERT_TRUE(cards->state()->showingGuideComplete);
  // The same button as three lines up, with another meaning: on the last card primary finishes the
  // tour, on the banner it opens the guides.
  cards->handleCardAction(TourCardAction::primary);
  EXPECT_FALSE(cards->state()->showingGuideComplete);
  EXPECT_EQ(cards->state()->navigation, EhrTourNavigation::openGuides);
  // Any action while no card step is current does nothing more.
  cards->consumeNavigation();
  cards->handleCardAction(TourCardAction::secondary);
  EXPECT_EQ(cards->state()->navigation, std::nullopt);
  EXPECT_EQ(controller.state()->activeTourId, std::nullopt);
}

TEST_F(EhrTourCardsTest, TheRemoteSessionIsConnectedWhenTheTargetFirstSaysOneIsThere) {
  // Set before the cards begin, so no change is ever reported for it; the connection has to come
  // from reading the target at the start.
  readiness = EhrReadiness::citrixAvailable;
  toFirstCard();
  EXPECT_EQ(remoteConnects, 1) << "at once, as the cards begin";
  fire(targetHeard);
  EXPECT_EQ(remoteConnects, 1) << "the same readiness again";
  // Both citrix values mean a session is there. After ready in between, citrixReconnect connects
  // once more, so the count runs 1, 1, 2.
  readiness = EhrReadiness::ready;
  fire(targetHeard);
  readiness = EhrReadiness::citrixReconnect;
  fire(targetHeard);
  EXPECT_EQ(remoteConnects, 2);
}

TEST_F(EhrTourCardsTest, TheFifthQualifyingMacroDictationOpensTheAutofillTour) {
  const struct {
    const char* name;
    std::int64_t dictations;
    bool decided;
    bool opens;
  } rows[] = {
      {"the fourth", 4, false, false},
      {"the fifth", 5, false, true},
      {"the fifth, the tour already decided", 5, true, false},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    progress.rows.clear();
    if (row.decided) progress.save(U"ehr_autofill", 1, TourStatus::dismissed);
    macroDictations = row.dictations;
    offer = true;
    // The sources have no listener for the offer, so the test reports each change of it by hand.
    cards->autofillOfferChanged();
    EXPECT_EQ(controller.state()->activeTourId == Text(U"ehr_autofill"), row.opens);
    drainEvents();
    // The offer is used up whether or not the tour opened: it is false after the fourth dictation
    // and for a decided tour too.
    EXPECT_FALSE(offer) << "the flag is set back";
    // Reports the clearing as well. With the offer false the call must neither open a tour nor
    // disturb the one just opened.
    cards->autofillOfferChanged();
    if (row.opens) {
      EXPECT_EQ(step(), "ehr_autofill_offer");
      // "Maybe later" ends it.
      cards->handleCardAction(TourCardAction::secondary);
      EXPECT_EQ(controller.state()->activeTourId, std::nullopt);
      EXPECT_EQ(progress.statusOf(U"ehr_autofill", 1), TourStatus::dismissed);
    }
  }
  // No Autofill tour over another one.
  progress.rows.clear();
  // The count is still 5 from the last row and no status is stored, so the running tour alone
  // holds the Autofill tour back.
  toFirstCard();
  offer = true;
  cards->autofillOfferChanged();
  EXPECT_EQ(controller.state()->activeTourId, Text(U"ehr_try"));
}

}  // namespace
}  // namespace app::test
