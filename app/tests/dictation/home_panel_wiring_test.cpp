// The home screen's dictation panel over the live controller: the play
// button's press reaches the controller's start and stop, and the panel's
// view model follows the controller's state and the engine process.
#include <string>

#include <QStringList>

#include <gtest/gtest.h>

#include "app/shell/home/home_view_model.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/dictation/fakes/scripted_controller_rig.h"
#include "app/tests/shell/home/fakes/recording_home_services.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

struct HomePanelOverTheController : ::testing::Test {
  void TearDown() override {
    rig.clock.advance(60s);
    drainEvents();
  }

  // Connects, presses the button and answers the start: the session is
  // active.
  void startActiveSession() {
    auto connecting = rig.client.connect();
    test::openSocket(rig.sockets.last());
    ASSERT_TRUE(awaitTask(std::move(connecting))->ok());
    drainEvents();
    home.activateToggle();
    ASSERT_TRUE(waitUntil([&] { return lastSent("session.start").has_value(); }));
    answerStart();
  }

  // Answers the last "session.start" with success on a USB headset: the
  // session is active.
  void answerStart() {
    const std::string id = (*lastSent("session.start"))["request_id"].get<std::string>();
    test::receive(rig.sockets.last(),
                  R"({"type":"session.start.response","request_id":")" + id +
                      R"(","success":true,"opened_device":{"device_id":"7","device_name":"USB Headset",)"
                      R"("windows_endpoint_id":"{usb}"}})");
    ASSERT_TRUE(waitUntil([&] { return controller.state().status == DareduzivStatus::active; }));
  }

  std::optional<base::Json> lastSent(const std::string& type) {
    for (auto it = rig.sockets.last().sent.rbegin(); it != rig.sockets.last().sent.rend(); ++it) {
      base::Json frame = base::Json::parse(*it);
      if (frame.value("type", "") == type) return frame;
    }
    return std::nullopt;
  }

  test::ScriptedControllerRig rig;
  test::CapturingLogger logger;
  DareduzivSessionController controller{rig.deps(logger)};
  test::RecordedLogging logging;
  test::FakeScheduler scheduler;
  test::RecordingStartServices start;
  HomeViewModel home{controller, start, scheduler, logging.service};
  HomeDareduzivPanelModel& panel = home.dareduzivPanelModel();
};

TEST_F(HomePanelOverTheController, APressStartsTheSessionAndASecondPressStopsIt) {
  auto connecting = rig.client.connect();
  test::openSocket(rig.sockets.last());
  ASSERT_TRUE(awaitTask(std::move(connecting))->ok());
  drainEvents();
  EXPECT_EQ(panel.visual().toStdString(), "ready");

  home.activateToggle();
  ASSERT_TRUE(waitUntil([&] { return lastSent("session.start").has_value(); }));
  EXPECT_EQ(controller.state().status, DareduzivStatus::connecting);
  EXPECT_EQ(panel.visual().toStdString(), "waveform");
  EXPECT_TRUE(panel.listening());
  EXPECT_TRUE(home.recording());

  answerStart();
  ASSERT_EQ(controller.state().status, DareduzivStatus::active);
  EXPECT_TRUE(panel.listening());

  home.activateToggle();
  ASSERT_TRUE(waitUntil([&] { return !rig.end.stops.empty(); }));
  EXPECT_EQ(rig.end.stops.front(), "icon_click");
}

// The engine dies under a dictation and is restarted: the error strip says
// why the dictation ended, for the 3 s the error shows, the start-up page
// what the engine does, and the panel's status area says it is ready.
TEST_F(HomePanelOverTheController, ADictationTheEngineDroppedSaysWhyWhileTheEngineRestarts) {
  panel.showEngineStatus(EngineProcessStatus::running);
  ASSERT_NO_FATAL_FAILURE(startActiveSession());

  test::closeSocket(rig.sockets.last(), 1006, "");
  panel.showEngineStatus(EngineProcessStatus::crashed);
  drainEvents();
  EXPECT_EQ(controller.state().status, DareduzivStatus::error);
  EXPECT_EQ(panel.visual().toStdString(), "ready");
  EXPECT_EQ(home.errorMessage().toStdString(), "Engine disconnected");
  EXPECT_EQ(panel.startupText().toStdString(), "Restarting dictation engine…");
  rig.clock.advance(3s);
  drainEvents();
  EXPECT_EQ(controller.state().status, DareduzivStatus::idle);
  EXPECT_EQ(home.errorMessage().toStdString(), "");
  panel.showEngineStatus(EngineProcessStatus::starting);
  EXPECT_EQ(panel.startupText().toStdString(), "Starting dictation engine…");
  panel.showEngineStatus(EngineProcessStatus::running);
  EXPECT_FALSE(panel.engineStarting());
}

// What a screen reader is told while the user dictates into another
// program: each change the panel or the strips show, once, in their words;
// a session that ended by itself by its notice, which says why.
enum class Ending { cancelled, autoStopped, engineDropped };

struct AnnouncedEnding : HomePanelOverTheController, ::testing::WithParamInterface<Ending> {};

TEST_P(AnnouncedEnding, TheStartAndTheEndAreEachToldOnceInTheirWords) {
  QStringList heard;
  // Gone before `heard`: what the fixture's own ending tells (the error's
  // clearing, the controller's teardown) reaches nobody.
  QObject listening;
  QObject::connect(&panel, &HomeDareduzivPanelModel::announcement, &listening,
                   [&heard](const QString& words) { heard << words; });
  panel.showEngineStatus(EngineProcessStatus::running);
  ASSERT_NO_FATAL_FAILURE(startActiveSession());
  EXPECT_EQ(heard, QStringList{"Recording"});
  switch (GetParam()) {
    case Ending::cancelled:
      awaitTask(controller.cancelDareduziv("hotkey"));
      drainEvents();
      EXPECT_EQ(heard, (QStringList{"Recording", "Ready to dictate"}));
      break;
    case Ending::autoStopped:
      controller.handleAutoStop(SessionAutoStoppedEvent({.sessionId = U"s", .reason = U"idle_timeout"}));
      drainEvents();
      ASSERT_EQ(heard.size(), 2);
      EXPECT_TRUE(heard[1].startsWith("It looks like you stepped away")) << heard[1].toStdString();
      break;
    case Ending::engineDropped:
      test::closeSocket(rig.sockets.last(), 1006, "");
      drainEvents();
      EXPECT_EQ(heard, (QStringList{"Recording", "Engine disconnected"}));
      break;
  }
}

INSTANTIATE_TEST_SUITE_P(Endings, AnnouncedEnding,
                         ::testing::Values(Ending::cancelled, Ending::autoStopped, Ending::engineDropped),
                         [](const ::testing::TestParamInfo<Ending>& info) {
                           switch (info.param) {
                             case Ending::cancelled: return std::string("Cancelled");
                             case Ending::autoStopped: return std::string("AutoStopped");
                             case Ending::engineDropped: return std::string("EngineDropped");
                           }
                           return std::string();
                         });

TEST_F(HomePanelOverTheController, TheStartupPageShowsNothingUntilAnEngineStatusArrives) {
  EXPECT_FALSE(panel.engineStarting());
  panel.showEngineStatus(EngineProcessStatus::starting);
  EXPECT_EQ(panel.startupText().toStdString(), "Starting dictation engine…");
  panel.showEngineStatus(EngineProcessStatus::running);
  EXPECT_FALSE(panel.engineStarting());
}

}  // namespace
}  // namespace app
