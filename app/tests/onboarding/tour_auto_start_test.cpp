// The tours the app opens on its own, over the real onboarding health
// check with scripted probes: the welcome tour waits for the check, a
// failing check opens nothing and reports nothing, the check waits for
// the engine's link (bounded, on the fake clock), and the welcome tour's
// end (not its abort) opens the EHR tour.
#include "app/onboarding/tour_auto_start.h"

#include <algorithm>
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
#include "app/tests/onboarding/tour_world_rig.h"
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
  OnboardingHealthCheck check{OnboardingHealthSources{.runProbes = [this] { return probes(this); }}, tasks,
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
    TourWorldRig rig;
    ManualGate probing;
    std::vector<DiagnosticCheckResult> results;
    if (row.engineFails) {
      results.push_back(DiagnosticCheckResult({.id = U"engine_connectable",
                                               .status = DiagnosticCheckStatus::fail,
                                               .detailCode = Text(U"engine_not_running")}));
    }
    int runs = 0;
    bool engineUp = !row.engineLate;
    TourWorldDeps deps = rig.deps();
    deps.offerFacts = [] { return MacroTourOfferFacts{.onboardingEnabled = true}; };
    deps.engineReady = [&] { return engineUp; };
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
    EXPECT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
  }
}

QCoro::Task<List<DiagnosticCheckResult>> passingProbes() { co_return List<DiagnosticCheckResult>(); }

// The program's tour world over the site's EHR and the stored outcomes:
// the EHR tour opens on its own only where the site's EHR supports the
// tours, after the welcome tour ended here or for an account that ended it
// before, and once a profile that names such an EHR arrives; the check's
// card is prominent while the welcome tour is the one due.
TEST(TourWorldSiteEhrTest, TheEhrTourOpensOnItsOwnWhereTheSiteEhrSupportsTheTours) {
  const struct {
    const char* name;
    bool welcomeEnded;
    bool siteEhr;
    // The profile naming the site's EHR arrives after the world is there.
    bool profileLate;
    const char* opens;
  } rows[] = {
      {"an account that ended the welcome tour, supporting EHR", true, true, false, "ehr_try"},
      {"an account that ended the welcome tour, unsupported EHR", true, false, false, nullptr},
      {"the profile arrives after the sign-in", true, true, true, "ehr_try"},
      {"a new account, supporting EHR", false, true, false, "welcome"},
      {"a new account, unsupported EHR", false, false, false, "welcome"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    TourWorldRig rig;
    if (row.welcomeEnded) rig.progress.save(U"welcome", 2, TourStatus::completed);
    bool siteEhr = row.siteEhr && !row.profileLate;
    TourWorldDeps deps = rig.deps();
    deps.offerFacts = [] { return MacroTourOfferFacts{.onboardingEnabled = true}; };
    deps.siteEhrSupportsTours = [&] { return siteEhr; };
    deps.healthProbes = [] { return passingProbes(); };
    deps.connectivity = [] { return ConnectivityStatus::connected; };
    auto world = std::make_unique<TourWorld>(std::move(deps));
    OnboardingHealthCheck* check = world->healthCheck();
    ASSERT_NE(check, nullptr);
    EXPECT_EQ(check->state().presentation,
              row.welcomeEnded ? SystemCheckPresentation::hidden : SystemCheckPresentation::onboarding);
    const auto active = [&] {
      const auto& id = world->controller().state()->activeTourId;
      return id ? toUtf8(*id) : std::string();
    };
    // Until `tour` runs; "" : once the events are drained, none runs.
    const auto opens = [&](const std::string& tour) {
      if (tour.empty()) {
        drainEvents();
        return active().empty();
      }
      return waitUntil([&] { return active() == tour; });
    };
    if (row.profileLate) {
      EXPECT_TRUE(opens("")) << "an EHR tour opened before the profile named the site's EHR";
      siteEhr = true;
      world->accountMayHaveChanged();
    }
    ASSERT_TRUE(opens(row.opens != nullptr ? row.opens : "")) << "running: " << active();
    if (active() == "welcome") {
      // The welcome tour dismissed: the card is no longer prominent, and
      // the EHR tour follows where the site's EHR supports it.
      world->controller().dismiss();
      EXPECT_TRUE(opens(row.siteEhr ? "ehr_try" : "")) << "running: " << active();
      EXPECT_EQ(check->state().presentation, SystemCheckPresentation::hidden);
    }
    // A tour asked for by hand is refused where the site's EHR has no
    // dictation support.
    if (!row.siteEhr && active().empty()) {
      world->controller().startTour(U"ehr_try", true, false);
      drainEvents();
      EXPECT_EQ(active(), "");
      const std::vector<std::string> lines = rig.logging.messages("TourController", LogLevel::info);
      EXPECT_NE(std::find(lines.begin(), lines.end(), "Not opening ehr_try: the site EHR has no dictation support"),
                lines.end());
    }
    world.reset();
    EXPECT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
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
