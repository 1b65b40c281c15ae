// The microphone step's watcher: a microphone selected when the step opens
// (or selected later) lets the user go on; a pick of another one after the
// grace moves the tour on, once per pick; what the audio settings change
// besides the selection counts for nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/time/detached_tasks.h"
#include "app/onboarding/microphone_watcher.h"
#include "app/onboarding/onboarding_milestone_store.h"
#include "app/onboarding/tour_world.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/onboarding/tour_fakes.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

// The audio settings' selection as a test moves it.
struct FakeSelection {
  MicrophoneSelection selection() {
    return {.selected = [this] { return current; },
            .listen = [this](std::function<void()> changed) -> Unsubscribe {
              listener = std::move(changed);
              return [this] { listener = nullptr; };
            }};
  }
  // The settings' state changed, the selection to `id` (the same: a level
  // or list change).
  void change(std::optional<Text> id) {
    current = std::move(id);
    if (listener) listener();
  }
  std::optional<Text> current;
  std::function<void()> listener;
};

struct Step {
  std::chrono::milliseconds after;
  std::optional<Text> selection;
};

TEST(MicrophoneWatcherTest, ASelectedMicrophoneIsReportedAndEachLaterPickMovesOn) {
  struct Row {
    const char* name;
    std::optional<Text> atStart;
    std::vector<Step> steps;
    int present;
    int picked;
  };
  const std::vector<Row> rows = {
      {"selected when the step opens", U"default", {{0ms, U"default"}}, 1, 0},
      {"none, then picked after the grace", std::nullopt, {{1300ms, U"pulse"}}, 1, 1},
      {"picked within the grace, then again", std::nullopt, {{500ms, U"default"}, {800ms, U"pulse"}}, 2, 1},
      {"other changes of the settings", U"default", {{1300ms, U"default"}, {100ms, U"default"}}, 1, 0},
      {"two picks", U"default", {{1300ms, U"pulse"}, {100ms, U"default"}}, 3, 2},
      {"unplugged, then picked again", U"default", {{1300ms, std::nullopt}, {100ms, U"default"}}, 2, 1},
  };
  for (const Row& row : rows) {
    FakeSelection audio;
    audio.current = row.atStart;
    test::FakeScheduler scheduler;
    int present = 0;
    int picked = 0;
    MicrophoneWatcher watcher(scheduler, audio.selection(),
                              {.onMicPresent = [&] { ++present; }, .onMicSelected = [&] { ++picked; }});
    for (const Step& step : row.steps) {
      scheduler.advance(step.after);
      audio.change(step.selection);
    }
    scheduler.advance(0ms);
    EXPECT_EQ(present, row.present) << row.name;
    EXPECT_EQ(picked, row.picked) << row.name;
  }
}

TEST(MicrophoneWatcherTest, GoneBeforeItsTimersItReportsNothingAndStopsListening) {
  FakeSelection audio;
  audio.current = U"default";
  test::FakeScheduler scheduler;
  int calls = 0;
  auto watcher = std::make_unique<MicrophoneWatcher>(
      scheduler, audio.selection(), MicrophoneWatcherCallbacks{[&] { ++calls; }, [&] { ++calls; }});
  ASSERT_TRUE(audio.listener);
  watcher.reset();
  EXPECT_FALSE(audio.listener);
  scheduler.advance(2s);
  EXPECT_EQ(calls, 0);
}

// The welcome tour's microphone step in the tour world: the microphone
// selected when it opens offers Next, a pick of another one moves the tour
// on by the signal, and the next step offers no microphone.
TEST(MicrophoneWatcherTest, TheWelcomeToursMicrophoneStepGoesOnOnceTheUserPicksAMicrophone) {
  test::MemoryProgressStore progress;
  NullOnboardingMilestoneStore milestones;
  SystemWallClock clock;
  test::RecordedLogging logging;
  DetachedTasks tasks;
  test::FakeScheduler scheduler;
  FakeSelection audio;
  audio.current = U"default";
  std::vector<std::string> methods;
  auto world = std::make_unique<TourWorld>(TourWorldDeps{
      .progress = progress,
      .milestones = milestones,
      .clock = clock,
      .logging = logging.service,
      .tasks = tasks,
      .scheduler = &scheduler,
      .track =
          [&](std::string_view action, const base::Json& payload) {
            if (action == "TOUR_STEP") methods.push_back(payload.value("advance_method", ""));
          },
      .microphones = audio.selection(),
  });
  TourController& tour = world->controller();
  TourLayerView& view = world->host().layerView();
  tour.beginTour(U"welcome");
  drainEvents();
  EXPECT_FALSE(audio.listener) << "the welcome card watches the microphone";
  world->host().primary();
  drainEvents();
  ASSERT_EQ(view.stepId(), "microphone");
  ASSERT_TRUE(audio.listener) << "the microphone step does not watch the microphone";
  EXPECT_EQ(view.primaryLabel(), "") << "Next before a microphone was reported";
  scheduler.advance(0ms);
  EXPECT_TRUE(view.microphonePresent());
  EXPECT_EQ(view.primaryLabel(), "Next") << "a selected microphone does not let the user go on";

  scheduler.advance(MicrophoneWatcher::kGrace);
  audio.change(U"pulse");
  ASSERT_TRUE(waitUntil([&] { return tour.state()->stepIndex == 2; })) << "the pick did not move the tour on";
  EXPECT_EQ(methods, (std::vector<std::string>{"manual", "signal"}));
  EXPECT_EQ(view.stepId(), "start_dareduziv");
  EXPECT_FALSE(view.microphonePresent());
  EXPECT_FALSE(audio.listener) << "the next step still watches the microphone";
  world.reset();
  EXPECT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
}

}  // namespace
}  // namespace app
