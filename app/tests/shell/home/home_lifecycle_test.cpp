#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/home/home_preload.h"
#include "app/shell/home/home_startup.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/store/records/text.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/shell/home/fakes/recording_home_services.h"

namespace {

using namespace std::chrono_literals;

QCoro::Task<> waitAt(app::test::ManualGate* gate) { co_await gate->wait(); }

QCoro::Task<> failAfter(app::test::ManualGate* gate) {
  co_await gate->wait();
  throw std::runtime_error("profile unavailable");
}

struct Preload : ::testing::Test {
  app::test::RecordedLogging logging;
  app::test::FakeScheduler scheduler;
  app::test::ManualGate profile, macros, hotkeys;
  int done = 0;

  void run(std::vector<app::HomePreloadTask> tasks) {
    app::HomePreload::run(std::move(tasks), scheduler, logging.service, [this] { ++done; });
  }
};

TEST_F(Preload, AFailingTaskIsAWarningAndDelaysNoOther) {
  run({{"UserProfile", [this] { return failAfter(&profile); }},
       {"MacroViewModel", [this] { return waitAt(&macros); }},
       {"HotkeyOrchestrator", [this] { return waitAt(&hotkeys); }}});
  profile.open();
  ASSERT_EQ(logging.records().size(), 1u);
  EXPECT_EQ(logging.records()[0].message, "Home preload task failed: UserProfile");
  EXPECT_EQ(logging.records()[0].level, app::LogLevel::warning);
  EXPECT_TRUE(logging.records()[0].error);
  EXPECT_EQ(done, 0);
  hotkeys.open();
  macros.open();
  EXPECT_EQ(done, 1);
  scheduler.advance(10s);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(logging.records().size(), 1u);
}

TEST_F(Preload, ASlowTaskOpensTheWorkspaceAfterTenSeconds) {
  run({{"MacroViewModel", [this] { return waitAt(&macros); }}});
  scheduler.advance(9999ms);
  EXPECT_EQ(done, 0);
  scheduler.advance(1ms);
  EXPECT_EQ(done, 1);
  EXPECT_EQ(logging.records().back().message,
            "Home preload timed out after 10s; proceeding to home \xE2\x80\x94 cards finish loading in the background.");
  macros.open();  // the task ends later, in the background
  EXPECT_EQ(done, 1);
}

TEST_F(Preload, NoTasksCompletesAtOnce) {
  run({});
  EXPECT_EQ(done, 1);
}

using RecordingServices = app::test::RecordingStartServices;

TEST(HomeStartUpTest, RunsOnceInOrderThenFocusRepeatsTheCheck) {
  RecordingServices services;
  app::HomeStartUp startUp(services);
  startUp.onWindowFocus();
  EXPECT_TRUE(services.calls.empty());
  startUp.runAfterFirstFrame();
  startUp.runAfterFirstFrame();
  EXPECT_EQ(services.calls,
            (std::vector<std::string>{"hotkeys", "connect", "restore", "relaunch", "check home 0"}));
  EXPECT_TRUE(startUp.startedUp());
  startUp.onWindowFocus();
  EXPECT_EQ(services.calls.back(), "check home 15");
}

TEST(HomeStartUpTest, UpdateFlowBusyStates) {
  EXPECT_TRUE(app::isUpdateFlowBusy(app::UpdateFlowStateDownloading()));
  EXPECT_TRUE(app::isUpdateFlowBusy(app::UpdateFlowStateInstalling()));
  EXPECT_TRUE(app::isUpdateFlowBusy(app::UpdateFlowStateStaging()));
  EXPECT_TRUE(app::isUpdateFlowBusy(app::UpdateFlowStateStaged()));
  EXPECT_FALSE(app::isUpdateFlowBusy(app::UpdateFlowStateIdle()));
  EXPECT_FALSE(app::isUpdateFlowBusy(app::UpdateFlowStateReady()));
  EXPECT_FALSE(app::isUpdateFlowBusy(app::UpdateFlowStateFailed()));
  EXPECT_FALSE(app::isUpdateFlowBusy(app::UpdateFlowStateDownloadBlocked()));
}

using StateController = app::test::RecordingDareduzivController;

TEST(StartBlockedWatcherTest, RequiredUpdatesBringTheBannerBackAndEveryEventIsConsumed) {
  struct Case {
    app::StartBlock event;
    bool requiredCleared;
    int updates;
  };
  const std::array cases{
      Case{std::monostate{}, false, 0},
      Case{app::RequiredUpdateStartBlock{}, true, 1},
      Case{app::ManagedUpdateStartBlock{}, false, 1},
  };
  for (const Case& c : cases) {
    StateController controller;
    controller.state_.startBlocked = c.event;
    controller.state_.transcript = std::string("kept");
    controller.state_.errorMessage = "A required update must be installed first.";
    app::HomeBannerDismissals dismissals({.dismissedReadyVersion = app::toText("1.0"),
                                          .dismissedRequiredVersion = app::toText("2.0"),
                                          .dismissedRelaunchVersion = app::toText("3.0")});
    // True exactly when a dismissed required banner is to show again.
    EXPECT_EQ(app::handleStartBlocked(controller, dismissals), c.requiredCleared);
    EXPECT_EQ(controller.updates, c.updates);
    EXPECT_EQ(dismissals->dismissedRequiredVersion.has_value(), !c.requiredCleared);
    EXPECT_EQ(dismissals->dismissedReadyVersion, app::toText("1.0"));
    EXPECT_EQ(dismissals->dismissedRelaunchVersion, app::toText("3.0"));
    EXPECT_TRUE(std::holds_alternative<std::monostate>(controller.state_.startBlocked));
    EXPECT_EQ(controller.state_.transcript, "kept");
    // The refusal stays on the home screen's error strip.
    EXPECT_EQ(controller.state_.errorMessage, "A required update must be installed first.");
  }
}

}  // namespace
