#pragma once
// What a test's tour world is built over: outcomes in memory, no
// milestones, the system clock, recorded logging, its own tasks and a fake
// scheduler; `deps()` gives the world's deps over them (guided onboarding
// off, no events), which a test then fills further.
#include "app/core/time/detached_tasks.h"
#include "app/onboarding/onboarding_milestone_store.h"
#include "app/onboarding/tour_world.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/onboarding/tour_fakes.h"

namespace app::test {

struct TourWorldRig {
  TourWorldDeps deps() {
    return TourWorldDeps{.progress = progress,
                         .milestones = milestones,
                         .clock = clock,
                         .logging = logging.service,
                         .tasks = tasks,
                         .scheduler = &scheduler,
                         .track = [](std::string_view, const base::Json&) {}};
  }

  MemoryProgressStore progress;
  NullOnboardingMilestoneStore milestones;
  SystemWallClock clock;
  RecordedLogging logging;
  DetachedTasks tasks;
  FakeScheduler scheduler;
};

}  // namespace app::test
