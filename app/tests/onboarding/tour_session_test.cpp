// The tour controller over the real dictation controller, as the program
// builds it: a step without practice outside the EHR tours stops the user's
// own dictation (saved), the EHR tours leave it running until the EHR tour
// completes (then stopped, saved), and the tour's own practice dictation
// ends unsaved when the tour ends. The engine link is the real client on
// scripted sockets.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/onboarding/onboarding_milestone_store.h"
#include "app/onboarding/tour_world.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/session_end_fixture.h"
#include "app/tests/onboarding/tour_fakes.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

class TourOverSessionTest : public test::SessionEndFixture {
 protected:
  void SetUp() override {
    SessionEndFixture::SetUp();
    tours = std::make_unique<TourWorld>(TourWorldDeps{
        .progress = progress,
        .milestones = milestones,
        .clock = clock,
        .logging = logging.service,
        .tasks = tasks,
        .session = controller.get(),
        .track = [this](std::string_view action, const base::Json&) { actions.emplace_back(action); },
    });
  }
  void TearDown() override {
    tours.reset();
    SessionEndFixture::TearDown();
    EXPECT_TRUE(waitUntil([&] { return tasks.running() == 0; })) << "a tour task never ended";
  }
  TourController& tour() { return tours->controller(); }
  // Ends a stop under way: the engine's pipeline stops and its figures come.
  void engineEnds(const std::string& id) {
    engineStopped(id);
    engineStats(id, 1);
    advance(1s);
  }

  test::RecordingProgressStore progress;
  NullOnboardingMilestoneStore milestones;
  SystemWallClock clock;
  test::RecordedLogging logging;
  DetachedTasks tasks;
  std::vector<std::string> actions;
  std::unique_ptr<TourWorld> tours;
};

// A step without practice outside the EHR tours (the welcome tour's card)
// ends the user's own dictation as a stop does: saved, not cancelled.
TEST_F(TourOverSessionTest, AStepWithoutPracticeStopsTheUsersOwnDictationSaved) {
  const std::string id = startSession();
  setTranscript("Patient seen today.");
  tour().beginTour(U"welcome");
  ASSERT_TRUE(waitUntil([&] { return !engine.sent("session.stop").empty(); }))
      << "the tour left the user's dictation running";
  engineEnds(id);
  ASSERT_TRUE(waitUntil([&] { return state().status == Status::idle; }));
  EXPECT_EQ(events("CANCEL"), 0);
  ASSERT_EQ(records->saved.size(), 1u) << "the user's own dictation was not saved";
  EXPECT_EQ(records->saved[0].text, "Patient seen today.");
}

// The EHR tours' steps and their dismissal leave the user's dictation in the
// EHR running.
TEST_F(TourOverSessionTest, TheUsersOwnDictationGoesOnThroughTheEhrTourUntilItIsCompleted) {
  startSession();
  setTranscript("Patient seen today.");
  tour().beginTour(U"ehr_try");
  tour().next();
  drainEvents();
  EXPECT_EQ(state().status, Status::active) << "the EHR tour's step ended the user's dictation";
  tour().dismiss();
  drainEvents();
  EXPECT_EQ(state().status, Status::active) << "the dismissal ended the user's dictation";
  EXPECT_TRUE(engine.sent("session.stop").empty());
  EXPECT_EQ(events("CANCEL"), 0);
}

TEST_F(TourOverSessionTest, ThePracticeDictationTheTourStartedEndsUnsavedWithTheTour) {
  engine.connect();
  tour().beginTour(U"welcome");
  tour().next();
  tour().next();
  ASSERT_EQ(tour().state()->stepIndex, 2) << "not on the play button's step";
  // The tap on the spotlit play button starts the tour's own dictation and
  // moves on; the session turning active moves nothing further.
  tour().targetTap();
  engine.answer("session.start", startReply("s1"));
  ASSERT_TRUE(waitUntil([&] { return state().status == Status::active; })) << "the tour's dictation never started";
  EXPECT_EQ(controller->tracker().current().trigger, "onboarding_tour");
  EXPECT_EQ(tour().state()->stepIndex, 3);
  setTranscript("Practice words.");

  tour().dismiss();
  ASSERT_TRUE(waitUntil([&] { return state().status == Status::idle; })) << "the tour's dictation outlived the tour";
  EXPECT_EQ(events("CANCEL"), 1);
  advance(20s);
  EXPECT_TRUE(records->saved.empty()) << "a cancelled practice session reached the history";
  EXPECT_EQ(progress.recorded, std::vector<std::string>{"welcome.v2 TourStatus.dismissed"});
}

// A dictation the user starts with the hotkey (or the panel's own play
// button, or the microphone) on the play button's step moves the tour on to
// the practice, whose words it then dictates: it is the tour's practice as
// much as one the tour started, kept out of the history when the tour ends
// it and when the engine's idle stop ends it first.
TEST_F(TourOverSessionTest, ADictationTheUserStartsOnThePlayStepIsThePracticeAndNeverSaved) {
  for (const bool idleStop : {false, true}) {
    SCOPED_TRACE(idleStop ? "ended by the idle stop" : "ended with the tour");
    tour().beginTour(U"welcome");
    tour().next();
    tour().next();
    ASSERT_EQ(tour().state()->stepIndex, 2) << "not on the play button's step";
    const std::string id = startSession({.trigger = "hotkey"});
    ASSERT_TRUE(waitUntil([&] { return tour().state()->stepIndex == 3; })) << "the dictation moved the tour nowhere";
    setTranscript("Practice words.");
    if (idleStop) {
      engine.event("session.auto_stopped", {{"session_id", id}, {"reason", "idle_timeout"}});
      ASSERT_TRUE(waitUntil([&] { return state().status == Status::idle; })) << "the idle stop ended nothing";
      engineEnds(id);
      tour().dismiss();
    } else {
      tour().dismiss();
      ASSERT_TRUE(waitUntil([&] { return state().status == Status::idle; })) << "the practice outlived the tour";
      EXPECT_EQ(events("CANCEL"), 1);
    }
    advance(20s);
    EXPECT_TRUE(records->saved.empty()) << "the practice dictation reached the history";
    records->saved.clear();
  }
}

TEST_F(TourOverSessionTest, ACompletedEhrTourStopsTheUsersDictationAndItIsSaved) {
  const std::string id = startSession();
  setTranscript("Patient seen today.");
  tour().beginTour(U"ehr_try");
  const std::int64_t steps = 4;
  for (std::int64_t step = 1; step < steps; ++step) tour().next();
  drainEvents();
  EXPECT_EQ(state().status, Status::active) << "an EHR tour step ended the user's dictation";
  tour().next();
  ASSERT_TRUE(waitUntil([&] { return !engine.sent("session.stop").empty(); })) << "the completed tour stopped nothing";
  engineEnds(id);
  ASSERT_TRUE(waitUntil([&] { return state().status == Status::idle; }));
  EXPECT_EQ(events("CANCEL"), 0);
  ASSERT_EQ(records->saved.size(), 1u) << "the user's own dictation was not saved";
  EXPECT_EQ(records->saved[0].text, "Patient seen today.");
  EXPECT_EQ(progress.recorded, std::vector<std::string>{"ehr_try.v1 TourStatus.completed"});
  EXPECT_EQ(actions.back(), "TOUR_COMPLETED");
}

}  // namespace
}  // namespace app
