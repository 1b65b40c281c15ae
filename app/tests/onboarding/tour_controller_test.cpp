// The tour controller over scripted services: the moves between steps and
// the events they send, how a tour ends and what is recorded, the practice
// dictation it starts and ends (and the user's own dictation it stops,
// saved), and the tours held back for the health check.
#include "app/onboarding/tour_controller.h"

#include <gtest/gtest.h>

#include <functional>

#include "app/core/time/detached_tasks.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/onboarding/tour_fakes.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

// Drives a TourController over recording fakes and reads back the events, stored outcomes, errors
// and dictation calls it caused. beginTour() opens a tour directly, while startTour() first passes
// the site EHR condition and, unless it is told otherwise, the health check, whose answer a test
// delivers through healthChanged(). Tests move to the step they need, empty the event list with
// takeEvents(), then act, so that an expectation covers just the last action.
class TourControllerTest : public ::testing::Test {
 protected:
  TourControllerTest() {
    // Counts notifications, so a test can prove that a call changed nothing a listener would hear
    // of.
    controller.listen([this] { ++changes; });
  }

  // The events sent since the last call, as "ACTION payload".
  std::vector<std::string> takeEvents() { return std::exchange(events, {}); }
  // Each call is a manual move and sends its own event; tests that don't check those moves drop
  // them with takeEvents().
  void nextTimes(int n) {
    for (int i = 0; i < n; ++i) controller.next();
  }
  std::vector<std::string> warnings() { return logging.messages("TourController", LogLevel::warning); }

  ScriptedTourDictation dictation;
  RecordingPracticeSurface practice;
  RecordingProgressStore progress;
  ScriptedHealthCheck health;
  RecordingSideTasks side;
  RecordedLogging logging;
  DetachedTasks tasks;
  std::vector<std::string> events;
  std::vector<std::string> errors;
  int autoStartInvalidations = 0;
  // Read through the lambda at the time of the question, so a test may change it after the
  // controller exists.
  bool siteEhrDictation = true;
  int changes = 0;
  // Declared last because it takes references to the members above: they are constructed before it
  // and destroyed after it.
  TourController controller{TourControllerDeps{
      .dictation = dictation,
      .practice = practice,
      .progress = progress,
      .health = health,
      .sideTasks = side,
      .logging = logging.service,
      .tasks = tasks,
      .track = [this](std::string_view action,
                      const base::Json& payload) { events.push_back(std::string(action) + " " + payload.dump()); },
      .showError = [this](const std::string& message) { errors.push_back(message); },
      .invalidateAutoStart = [this] { ++autoStartInvalidations; },
      .siteEhrSupportsDictation = [this] { return siteEhrDictation; }}};
};

TEST_F(TourControllerTest, CreatedWithTheInAppTargetOff) {
  EXPECT_FALSE(practice.targetEnabled);
  EXPECT_EQ(controller.state(), TourControllerState{});
}

TEST_F(TourControllerTest, NextOnTheLastStepCompletesWithTheLastStepsIdAndIndex) {
  controller.beginTour(U"flow");
  // Goes from index 0 to index 2, the last step of this tour; the next() further down is the one
  // that completes it.
  nextTimes(2);
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{
                              R"(TOUR_STARTED {"tour_id":"flow","step_id":"flow_start"})",
                              R"(TOUR_STEP {"tour_id":"flow","step_id":"flow_speak","step_index":1,"advance_method":"manual"})",
                              R"(TOUR_STEP {"tour_id":"flow","step_id":"flow_stop","step_index":2,"advance_method":"manual"})"}));
  controller.next();
  EXPECT_EQ(takeEvents(),
            std::vector<std::string>{R"(TOUR_COMPLETED {"tour_id":"flow","step_id":"flow_stop","step_index":2})"});
  // The stored key joins the tour id and its version, here flow and v1.
  EXPECT_EQ(progress.recorded, std::vector<std::string>{"flow.v1 TourStatus.completed"});
  EXPECT_EQ(autoStartInvalidations, 1);
  EXPECT_EQ(controller.state(), TourControllerState{});
  // Nothing runs any more: a further next sends nothing.
  controller.next();
  EXPECT_TRUE(takeEvents().empty());
}

TEST_F(TourControllerTest, PreviousAtTheFirstStepDoesNothing) {
  controller.beginTour(U"welcome");
  takeEvents();
  // Taken after the tour began, since beginning it notifies the listener too.
  const int before = changes;
  controller.previous();
  EXPECT_TRUE(takeEvents().empty());
  EXPECT_EQ(changes, before);
  EXPECT_EQ(controller.state()->stepIndex, 0);
}

TEST_F(TourControllerTest, GoingBackKeepsTheFurthestStepAndTheNextMoveIsManual) {
  controller.beginTour(U"welcome");
  nextTimes(3);
  controller.previous();
  EXPECT_EQ(controller.state()->stepIndex, 2);
  // The furthest index is a maximum: three moves reach 3, going back shows 2, and moving on to 3
  // again leaves it at 3.
  EXPECT_EQ(controller.state()->furthestStepIndex, 3);
  controller.next();
  const std::vector<std::string> sent = takeEvents();
  ASSERT_GE(sent.size(), 2u);
  // Six events were sent: the start, three moves forward, one back and one forward. Only the last
  // two matter here, and the method tells how the user moved, not which step it is.
  EXPECT_EQ(sent[sent.size() - 2],
            R"(TOUR_STEP {"tour_id":"welcome","step_id":"start_dareduziv","step_index":2,"advance_method":"previous"})");
  EXPECT_EQ(sent.back(),
            R"(TOUR_STEP {"tour_id":"welcome","step_id":"dareduziv","step_index":3,"advance_method":"manual"})");
  EXPECT_EQ(controller.state()->furthestStepIndex, 3);
}

TEST_F(TourControllerTest, SignalsMoveOnlyTheStepThatWaitsForThem) {
  controller.beginTour(U"welcome");
  controller.next();  // microphone: waits for micSelected
  takeEvents();
  // Signals that the step does not wait for are dropped, not kept for a later step: the phrase
  // sent here has no effect on step 2 either.
  controller.signal(AdvanceSignal::speechSettled);
  controller.signal(AdvanceSignal::phrase);
  EXPECT_TRUE(takeEvents().empty());
  EXPECT_EQ(controller.state()->stepIndex, 1);
  controller.signal(AdvanceSignal::micSelected);
  EXPECT_EQ(takeEvents(), std::vector<std::string>{
                              R"(TOUR_STEP {"tour_id":"welcome","step_id":"start_dareduziv","step_index":2,"advance_method":"signal"})"});
  // A step that waits for no signal takes none, the phrase signal included.
  controller.signal(AdvanceSignal::phrase);
  EXPECT_EQ(controller.state()->stepIndex, 2);
}

TEST_F(TourControllerTest, SecondaryButtonByItsAction) {
  controller.beginTour(U"welcome");
  controller.next();
  takeEvents();
  // microphone: "Use default mic for now" forgets the choice and moves on.
  controller.secondary();
  EXPECT_EQ(side.calls, std::vector<std::string>{"clear mic"});
  EXPECT_EQ(takeEvents(), std::vector<std::string>{
                              R"(TOUR_STEP {"tour_id":"welcome","step_id":"start_dareduziv","step_index":2,"advance_method":"secondary"})"});
  // The last step's "View All Voice Commands" is the card's own business.
  nextTimes(3);
  // Three moves from index 2 lead to index 5, the last step, where secondary() must neither send
  // an event nor move.
  takeEvents();
  controller.secondary();
  EXPECT_TRUE(takeEvents().empty());
  EXPECT_EQ(controller.state()->stepIndex, 5);
  // An offer's "Maybe later" dismisses.
  controller.beginTour(U"create_macro");
  // Also drops the dismissal of the welcome tour, which was still running when this one began.
  takeEvents();
  controller.secondary();
  EXPECT_EQ(takeEvents(), std::vector<std::string>{
                              R"(TOUR_DISMISSED {"tour_id":"create_macro","step_id":"create_macro_offer","step_index":0})"});
}

TEST_F(TourControllerTest, AFailedMicClearOnlyWarns) {
  side.clearFails = true;
  controller.beginTour(U"welcome");
  controller.next();
  controller.secondary();
  // The tour still goes from index 1 to 2: the failure to clear the choice is logged and does not
  // hold the user on the step.
  EXPECT_EQ(controller.state()->stepIndex, 2);
  EXPECT_EQ(warnings(), std::vector<std::string>{"Clear mic preference failed: read-only"});
}

TEST_F(TourControllerTest, StartingAnotherTourDismissesTheRunningOneFirst) {
  controller.beginTour(U"welcome");
  nextTimes(2);
  takeEvents();
  controller.beginTour(U"flow");
  // The order matters: the old tour's dismissal, with the step it had reached, comes before the
  // new tour's start.
  EXPECT_EQ(takeEvents(), (std::vector<std::string>{
                              R"(TOUR_DISMISSED {"tour_id":"welcome","step_id":"start_dareduziv","step_index":2})",
                              R"(TOUR_STARTED {"tour_id":"flow","step_id":"flow_start"})"}));
  EXPECT_EQ(progress.recorded, std::vector<std::string>{"welcome.v2 TourStatus.dismissed"});
  // One generation and one reset of the practice text for each of the two tours begun.
  EXPECT_EQ(controller.generation(), 2);
  EXPECT_EQ(practice.textResets, 2);
}

// Beginning the tour that already runs is a restart, not a dismissal: no TOUR_DISMISSED is sent,
// no outcome is stored, and the furthest step falls from 3 back to 0.
TEST_F(TourControllerTest, RestartingTheSameTourRecordsNothing) {
  controller.beginTour(U"welcome");
  nextTimes(3);
  takeEvents();
  controller.beginTour(U"welcome");
  EXPECT_EQ(takeEvents(), std::vector<std::string>{R"(TOUR_STARTED {"tour_id":"welcome","step_id":"welcome"})"});
  EXPECT_TRUE(progress.recorded.empty());
  EXPECT_EQ(controller.state()->furthestStepIndex, 0);
}

TEST_F(TourControllerTest, UnknownToursAreIgnored) {
  // Ids are compared exactly, so the capital letter makes this an unknown tour.
  controller.beginTour(U"Welcome");
  controller.startTour(U"nope");
  EXPECT_TRUE(takeEvents().empty());
  // The unknown id is turned away before a health check is spent on it.
  EXPECT_EQ(health.runs, 0);
  EXPECT_EQ(controller.state(), TourControllerState{});
}

TEST_F(TourControllerTest, AnAbortRecordsNothingAndRemembersTheTour) {
  controller.beginTour(U"create_macro");
  controller.next();
  takeEvents();
  controller.abortForMissingAnchor(U"create_macro_trigger");
  EXPECT_EQ(takeEvents(), std::vector<std::string>{
                              R"(TOUR_ABORTED {"tour_id":"create_macro","reason":"anchor_missing","step_id":"create_macro_trigger"})"});
  // Unlike a dismissal, an abort stores no outcome and leaves the auto start alone; the tour is
  // only remembered in abortedTourId.
  EXPECT_TRUE(progress.recorded.empty());
  EXPECT_EQ(autoStartInvalidations, 0);
  EXPECT_EQ(controller.state()->abortedTourId, Text(U"create_macro"));
  EXPECT_FALSE(controller.state()->activeTourId);
  EXPECT_EQ(warnings(), std::vector<std::string>{
                            "Tour anchor missing for step \"create_macro_trigger\"; aborting to free the UI."});
  // Nothing runs: a second abort sends nothing.
  controller.abortForMissingAnchor(U"x");
  EXPECT_TRUE(takeEvents().empty());
}

TEST_F(TourControllerTest, TheStartFailureMessageShowsOncePerTour) {
  dictation.startFails = true;
  controller.beginTour(U"welcome");
  nextTimes(3);  // the scratchpad step
  controller.togglePracticeDareduziv();
  controller.togglePracticeDareduziv();
  // The failed starts are handled in detached tasks, so the lists are complete only once none is
  // running.
  ASSERT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
  EXPECT_EQ(errors, std::vector<std::string>{"Couldn't start dictation. Check your microphone and try again."});
  // Each failed attempt is logged and hides the pill; only the message to the user is limited to
  // one.
  EXPECT_EQ(warnings().size(), 2u);
  EXPECT_EQ(side.calls, (std::vector<std::string>{"hide pill", "hide pill"}));
  controller.beginTour(U"flow");
  controller.togglePracticeDareduziv();
  ASSERT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
  // A new tour may show the message again, which makes two in all.
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(TourControllerTest, TogglingWhileRecordingStartsNothing) {
  controller.beginTour(U"welcome");
  nextTimes(3);
  // Sets who started the dictation and whether it goes into the practice text.
  dictation.running("onboarding_tour", true);
  controller.togglePracticeDareduziv();
  // Neither a start nor a stop is asked for: the toggle leaves a running dictation as it is.
  EXPECT_TRUE(dictation.calls.empty());
}

TEST_F(TourControllerTest, TappingThePlayButtonStartsAPracticeDictationAndMovesOn) {
  controller.beginTour(U"welcome");
  nextTimes(2);
  takeEvents();
  controller.targetTap();
  EXPECT_EQ(dictation.calls, std::vector<std::string>{"start onboarding_tour"});
  // The move is reported as target_tap, and there is just one: the dictation started by the tap
  // does not add a second step event.
  EXPECT_EQ(takeEvents(), std::vector<std::string>{
                              R"(TOUR_STEP {"tour_id":"welcome","step_id":"dareduziv","step_index":3,"advance_method":"target_tap"})"});
}

TEST_F(TourControllerTest, DictationTurningActiveOnThePlayStepMovesOn) {
  controller.beginTour(U"welcome");
  controller.dictationStatusChanged(DareduzivStatus::active);  // not the play step
  EXPECT_EQ(controller.state()->stepIndex, 0);
  // Back to idle, so that the active status further down is a new start seen on the play step.
  controller.dictationStatusChanged(DareduzivStatus::idle);
  nextTimes(2);
  takeEvents();
  // Connecting is not enough; the step moves on only when the dictation is active.
  controller.dictationStatusChanged(DareduzivStatus::connecting);
  EXPECT_EQ(controller.state()->stepIndex, 2);
  controller.dictationStatusChanged(DareduzivStatus::active);
  EXPECT_EQ(takeEvents(), std::vector<std::string>{
                              R"(TOUR_STEP {"tour_id":"welcome","step_id":"dareduziv","step_index":3,"advance_method":"dareduziv_started"})"});
}

TEST_F(TourControllerTest, LeavingPracticeCancelsAPracticeDictationAndStopsAnyOther) {
  // A dictation is cancelled if the tour started it or if it writes into the practice text, as the
  // icon_click row shows. Only one that is neither is stopped instead.
  const struct {
    const char* startedBy;
    bool intoPractice;
    std::vector<std::string> calls;
  } rows[] = {
      {"onboarding_tour", false, {"cancel onboarding_tour tour_closed"}},
      {"icon_click", true, {"cancel onboarding_tour tour_closed"}},
      // The user's own dictation ends as a stop ends it, saved.
      {"hotkey", false, {"stop onboarding_tour"}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.startedBy);
    dictation.calls.clear();
    controller.beginTour(U"welcome");
    nextTimes(3);  // practice steps: nothing ends
    dictation.running(row.startedBy, row.intoPractice);
    // Moves from index 3 to 5, between practice steps, so a running dictation must survive both
    // moves.
    nextTimes(2);
    EXPECT_TRUE(dictation.calls.empty());
    controller.dismiss();
    EXPECT_EQ(dictation.calls, row.calls);
    // The next row begins on the welcome card, which has no practice and would stop a dictation
    // still marked as running, adding a call to that row's list.
    dictation.status_ = DareduzivStatus::idle;
  }
}

// A step without practice outside the EHR tours ends the dictation that
// runs: the user's own is stopped, saved; each such step asks again while
// it still runs.
TEST_F(TourControllerTest, AStepWithoutPracticeStopsTheUsersDictation) {
  const struct {
    const char* name;
    const char32_t* running;
    std::function<void()> act;
  } rows[] = {
      {"the welcome card", nullptr, [this] { controller.beginTour(U"welcome"); }},
      {"an offer", nullptr, [this] { controller.beginTour(U"create_macro"); }},
      {"an offer put off", U"create_macro", [this] { controller.secondary(); }},
      {"an abort", U"flow", [this] { controller.abortForMissingAnchor(U"flow_start"); }},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    // Idle comes before the dismissal, so that clearing away the last row's tour finds no
    // dictation to end.
    dictation.status_ = DareduzivStatus::idle;
    controller.dismiss();
    if (row.running) controller.beginTour(row.running);
    dictation.running("hotkey", false);
    // Cleared right before the action, so the one stop expected below can come only from it.
    dictation.calls.clear();
    row.act();
    EXPECT_EQ(dictation.calls, std::vector<std::string>{"stop onboarding_tour"});
  }
  EXPECT_GE(practice.callbackClears, 3);
}

TEST_F(TourControllerTest, CompletingTheEhrTourStopsTheDictationDismissingItDoesNot) {
  const struct {
    bool complete;
    std::vector<std::string> calls;
  } rows[] = {{true, {"stop onboarding_tour"}}, {false, {}}};
  for (const auto& row : rows) {
    SCOPED_TRACE(row.complete);
    dictation.calls.clear();
    controller.beginTour(U"ehr_try");
    controller.next();
    dictation.running("hotkey", false);
    // From index 1 to 3, the last step. These steps have no practice text, yet the user dictates
    // into the EHR, so moving between them ends nothing.
    nextTimes(2);
    EXPECT_TRUE(dictation.calls.empty());
    // Completing and dismissing part ways here: after a dismissal the user's dictation goes on.
    if (row.complete) controller.next();
    else controller.dismiss();
    EXPECT_EQ(dictation.calls, row.calls);
    dictation.status_ = DareduzivStatus::idle;
  }
}

TEST_F(TourControllerTest, TheDemoMacroIsLentOnlyWhileAnEhrTourCardShows) {
  controller.beginTour(U"ehr_try");  // the start card shows in the main window
  controller.next();
  nextTimes(2);
  controller.next();  // completed
  // Three entries for one begin and four moves: the moves from card to card do not lend the macro
  // again.
  EXPECT_EQ(practice.demoMacro, (std::vector<bool>{false, true, false}));
}

TEST_F(TourControllerTest, TheHealthCheckHoldsAUserTourUntilItPasses) {
  controller.startTour(U"welcome");
  EXPECT_EQ(health.runs, 1);
  EXPECT_EQ(controller.pendingTourId(), Text(U"welcome"));
  EXPECT_TRUE(takeEvents().empty());
  // hasRun is already true while the check runs, so the controller must also wait for running to
  // become false before it takes the result.
  controller.healthChanged({.running = true, .hasRun = true});
  EXPECT_FALSE(controller.state()->activeTourId);
  controller.healthChanged({.running = false, .hasRun = true, .passed = true});
  EXPECT_FALSE(controller.pendingTourId());
  EXPECT_EQ(takeEvents(), std::vector<std::string>{R"(TOUR_STARTED {"tour_id":"welcome","step_id":"welcome"})"});
}

TEST_F(TourControllerTest, AFailedCheckShowsTheFirstAdvisedFailureToTheUserOnly) {
  // The order of the results matters. The microphone failure comes first but is not an advised
  // one, and the network passed, so the speech service's advice is shown; the engine's failure
  // comes later and is not mentioned.
  const TourHealthView failed{.running = false,
                              .hasRun = true,
                              .passed = false,
                              .results = {{"microphone", false, "Plug in a microphone"},
                                          {"network_connected", true, "ok"},
                                          {"vestrel_ws", false, "The speech service is unreachable"},
                                          {"engine_connectable", false, "Restart the app"}},
                              .fallbackAdvice = "Something went wrong"};
  controller.startTour(U"flow");
  controller.healthChanged(failed);
  EXPECT_EQ(errors, std::vector<std::string>{"The speech service is unreachable"});
  EXPECT_FALSE(controller.state()->activeTourId);

  // With no advised failure, the fallback.
  TourHealthView other = failed;
  // The microphone entry carries its own advice, yet the user still gets the fallback.
  other.results = {{"microphone", false, "Plug in a microphone"}};
  controller.startTour(U"flow");
  controller.healthChanged(other);
  EXPECT_EQ(errors.back(), "Something went wrong");

  // An automatic start that the check refuses says nothing.
  health.good = false;
  // The second argument false marks a start the user did not ask for. As the last check is no
  // longer good, it runs a check, the third after the two user starts above.
  controller.startTour(U"welcome", false);
  EXPECT_EQ(health.runs, 3);
  controller.healthChanged(failed);
  EXPECT_EQ(errors.size(), 2u);
  // Nothing is pending any more: a later state changes nothing.
  controller.healthChanged(failed);
  EXPECT_EQ(errors.size(), 2u);
}

TEST_F(TourControllerTest, AnAutomaticStartAfterAGoodCheckBeginsAtOnce) {
  controller.startTour(U"welcome", false);
  // The fake's last check counts as good by default, so an automatic start needs no new one.
  EXPECT_EQ(health.runs, 0);
  EXPECT_EQ(controller.state()->activeTourId, Text(U"welcome"));
  // A user start normally waits for a new check even after a good one; the third argument false
  // skips it, so the tour is active at once.
  controller.startTour(U"flow", true, false);
  EXPECT_EQ(controller.state()->activeTourId, Text(U"flow"));
}

TEST_F(TourControllerTest, EhrToursNeedASiteEhrWithDictation) {
  siteEhrDictation = false;
  controller.startTour(U"ehr_try");
  // The refusal comes before the health check, so nothing runs and no tour is left pending.
  EXPECT_EQ(health.runs, 0);
  EXPECT_FALSE(controller.pendingTourId());
  EXPECT_EQ(logging.messages("TourController", LogLevel::info),
            std::vector<std::string>{"Not opening ehr_try: the site EHR has no dictation support"});
  // The welcome tour does not need the site's EHR and goes on to its check as usual.
  controller.startTour(U"welcome");
  EXPECT_EQ(health.runs, 1);
}

}  // namespace
}  // namespace app::test
