// The tours the app opens on its own, over the real onboarding health
// check with scripted probes: the welcome tour waits for the check, a
// failing check opens nothing and reports nothing, the check waits for
// the engine's link (bounded, on the fake clock), and the welcome tour's
// end (not its abort) opens the EHR tour.
#include "app/onboarding/tour_auto_start.h"

#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/onboarding/onboarding_health_check.h"
#include "app/onboarding/onboarding_milestone_store.h"
#include "app/onboarding/onboarding_tour_health.h"
#include "app/onboarding/tour_controller.h"
#include "app/onboarding/tour_world.h"
#include "app/store/records/clock.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/onboarding/tour_fakes.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

class TourAutoStartTest : public ::testing::Test {
 protected:
  TourAutoStartTest() {
    check.setListener([this] { controller.healthChanged(tourHealthViewOf(check.state())); });
    controller.listen([this] { autoStart.controllerChanged(); });
  }
  static QCoro::Task<List<DiagnosticCheckResult>> probes(TourAutoStartTest* self) {
    if (self->gate) co_await self->gate->wait();
    co_return List<DiagnosticCheckResult>(std::vector<DiagnosticCheckResult>(self->results));
  }
  std::optional<std::string> active() const {
    const auto& id = controller.state()->activeTourId;
    return id ? std::optional(toUtf8(*id)) : std::nullopt;
  }

  ManualGate* gate = nullptr;
  std::vector<DiagnosticCheckResult> results;
  FakeScheduler scheduler;
  DetachedTasks tasks;
  RecordedLogging logging;
  OnboardingHealthCheck check{OnboardingHealthSources{.runProbes = [this] { return probes(this); }}, scheduler, tasks,
                              logging.service};
  OnboardingTourHealth health{check, tasks};
  ScriptedTourDictation dictation;
  RecordingPracticeSurface practice;
  MemoryProgressStore progress;
  RecordingSideTasks side;
  std::vector<std::string> errors;
  TourController controller{TourControllerDeps{
      .dictation = dictation,
      .practice = practice,
      .progress = progress,
      .health = health,
      .sideTasks = side,
      .logging = logging.service,
      .tasks = tasks,
      .track = [](std::string_view, const base::Json&) {},
      .showError = [this](const std::string& message) { errors.push_back(message); }}};
  bool onboarding = true;
  bool siteEhr = true;
  bool engineUp = true;
  TourAutoStart autoStart{TourAutoStartDeps{.controller = controller,
                                            .progress = progress,
                                            .onboardingEnabled = [this] { return onboarding; },
                                            .siteEhrSupportsTours = [this] { return siteEhr; },
                                            .engineReady = [this] { return engineUp; },
                                            .scheduler = &scheduler}};
};

TEST_F(TourAutoStartTest, ANewAccountsWelcomeTourStartsOnceTheHealthCheckPassed) {
  ManualGate probing;
  gate = &probing;
  autoStart.startPendingTour();
  EXPECT_EQ(active(), std::nullopt);
  EXPECT_EQ(controller.pendingTourId(), Text(U"welcome"));
  // Asked again while the check runs: still one tour waiting.
  autoStart.startPendingTour();
  probing.open();
  ASSERT_TRUE(waitUntil([&] { return active().has_value(); }));
  EXPECT_EQ(active(), "welcome");
  EXPECT_TRUE(errors.empty());
}

TEST_F(TourAutoStartTest, AFailingCheckOpensNothingAndSaysNothing) {
  results = {DiagnosticCheckResult({.id = U"network_connected",
                                    .status = DiagnosticCheckStatus::fail,
                                    .detailCode = Text(U"network_disconnected")})};
  autoStart.startPendingTour();
  ASSERT_TRUE(waitUntil([&] { return check.state().hasResult; }));
  drainEvents();
  EXPECT_EQ(active(), std::nullopt);
  EXPECT_FALSE(controller.pendingTourId());
  EXPECT_TRUE(errors.empty());
  // Guided onboarding off: nothing is asked at all.
  onboarding = false;
  const int runs = check.runGeneration();
  autoStart.startPendingTour();
  EXPECT_EQ(check.runGeneration(), runs);
}

TEST_F(TourAutoStartTest, TheCheckWaitsForTheEnginesLinkUntilItIsUp) {
  engineUp = false;
  autoStart.startPendingTour();
  autoStart.startPendingTour();
  EXPECT_TRUE(autoStart.waitingForEngine());
  EXPECT_EQ(check.runGeneration(), 0) << "no check while the engine is still connecting";
  EXPECT_FALSE(controller.pendingTourId());
  // A change of the link that is not the connection goes on waiting.
  autoStart.engineReadinessChanged();
  scheduler.advance(TourAutoStart::kEngineWaitBound / 2);
  EXPECT_EQ(check.runGeneration(), 0);

  engineUp = true;
  autoStart.engineReadinessChanged();
  EXPECT_FALSE(autoStart.waitingForEngine());
  EXPECT_EQ(check.runGeneration(), 1);
  ASSERT_TRUE(waitUntil([&] { return active() == "welcome"; }));
  // The bound of the wait that ended starts nothing more.
  scheduler.advance(TourAutoStart::kEngineWaitBound);
  autoStart.engineReadinessChanged();
  EXPECT_EQ(check.runGeneration(), 1);
}

TEST_F(TourAutoStartTest, PastTheBoundTheCheckRunsWithoutTheEngine) {
  engineUp = false;
  results = {DiagnosticCheckResult({.id = U"engine_connectable",
                                    .status = DiagnosticCheckStatus::fail,
                                    .detailCode = Text(U"engine_not_running")})};
  autoStart.startPendingTour();
  scheduler.advance(TourAutoStart::kEngineWaitBound - std::chrono::milliseconds(1));
  EXPECT_EQ(check.runGeneration(), 0);
  scheduler.advance(std::chrono::milliseconds(1));
  EXPECT_FALSE(autoStart.waitingForEngine());
  EXPECT_EQ(check.runGeneration(), 1);
  ASSERT_TRUE(waitUntil([&] { return check.state().hasResult; }));
  drainEvents();
  // The engine probe failed: no tour, and a tour opened on its own says
  // nothing of it.
  EXPECT_EQ(active(), std::nullopt);
  EXPECT_TRUE(errors.empty());
  // A later start waits again.
  autoStart.startPendingTour();
  EXPECT_TRUE(autoStart.waitingForEngine());
  EXPECT_EQ(check.runGeneration(), 1);
}

TEST_F(TourAutoStartTest, TheWelcomeTourEndingOpensTheEhrTourButItsAbortDoesNot) {
  autoStart.startPendingTour();
  ASSERT_TRUE(waitUntil([&] { return active() == "welcome"; }));
  controller.abortForMissingAnchor(U"microphone");
  drainEvents();
  EXPECT_EQ(active(), std::nullopt);
  EXPECT_FALSE(controller.pendingTourId());

  autoStart.startPendingTour();
  ASSERT_TRUE(waitUntil([&] { return active() == "welcome"; }));
  controller.dismiss();
  // The last check was good: the EHR tour opens without another.
  ASSERT_TRUE(waitUntil([&] { return active() == "ehr_try"; }));
  EXPECT_EQ(progress.statusOf(U"welcome", 2), TourStatus::dismissed);
}

QCoro::Task<List<DiagnosticCheckResult>> gatedProbes(int* runs, ManualGate* gate,
                                                     const std::vector<DiagnosticCheckResult>* results) {
  ++*runs;
  co_await gate->wait();
  co_return List<DiagnosticCheckResult>(std::vector<DiagnosticCheckResult>(*results));
}

// The program's tour world: given the probes, the tour it opens on its own
// waits for their check, opens once they passed and not when the engine
// probe failed; the tour world without probes opens it at once.
TEST(TourWorldHealthTest, TheTourOpenedOnItsOwnWaitsForTheProbesCheck) {
  const struct {
    const char* name;
    bool probes;
    bool engineFails;
    bool opens;
    // The engine's link connects once the world is there.
    bool engineLate = false;
  } rows[] = {
      {"the probes passed", true, false, true},
      {"the engine probe failed", true, true, false},
      {"no probes", false, false, true},
      {"the engine connected after the sign-in", true, false, true, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    MemoryProgressStore progress;
    NullOnboardingMilestoneStore milestones;
    SystemWallClock clock;
    RecordedLogging logging;
    DetachedTasks tasks;
    FakeScheduler scheduler;
    ManualGate probing;
    std::vector<DiagnosticCheckResult> results;
    if (row.engineFails) {
      results.push_back(DiagnosticCheckResult({.id = U"engine_connectable",
                                               .status = DiagnosticCheckStatus::fail,
                                               .detailCode = Text(U"engine_not_running")}));
    }
    int runs = 0;
    bool engineUp = !row.engineLate;
    TourWorldDeps deps{.progress = progress,
                       .milestones = milestones,
                       .clock = clock,
                       .logging = logging.service,
                       .tasks = tasks,
                       .scheduler = &scheduler,
                       .track = [](std::string_view, const base::Json&) {},
                       .offerFacts = [] { return MacroTourOfferFacts{.onboardingEnabled = true}; },
                       .engineReady = [&] { return engineUp; }};
    if (row.probes) {
      deps.healthProbes = [&] { return gatedProbes(&runs, &probing, &results); };
    }
    auto world = std::make_unique<TourWorld>(std::move(deps));
    drainEvents();
    if (row.engineLate) {
      EXPECT_EQ(runs, 0) << "the check ran before the engine's link was up";
      engineUp = true;
      world->engineReadinessChanged();
      drainEvents();
    }
    if (row.probes) {
      ASSERT_NE(world->healthCheck(), nullptr);
      EXPECT_EQ(runs, 1);
      EXPECT_FALSE(world->tourRunning()) << "the tour opened before its check answered";
      probing.open();
      ASSERT_TRUE(waitUntil([&] { return world->healthCheck()->state().hasResult; }));
      drainEvents();
    } else {
      EXPECT_EQ(world->healthCheck(), nullptr);
    }
    EXPECT_EQ(world->tourRunning(), row.opens);
    world.reset();
    EXPECT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
  }
}

TEST(OnboardingAdviceTest, EachDetailCodeHasItsAdvice) {
  EXPECT_EQ(onboardingAdviceFor(Text(U"vestrel_ws_unreachable")),
            "Check your VPN or firewall or ask your IT team to check access to Ovelin.");
  EXPECT_EQ(onboardingAdviceFor(Text(U"onboarding_health_failed")),
            "The setup check could not finish. Run the check again. If it keeps failing, restart Ovelin Dareduziv.");
  EXPECT_EQ(onboardingAdviceFor(std::nullopt),
            "Review this step and run the check again. If it keeps failing, contact support.");
}

}  // namespace
}  // namespace app::test
