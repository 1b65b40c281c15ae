// The system check as the dictation world builds it: a connection step
// through the program's own seams, with fakes only at the outer edges (the
// engine's socket, the network status, the speech socket's reply, the
// clock), and the check page's route as the shell's router reports it.
#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/dictation/dictation_world.h"
#include "app/engine_link/engine_port_probe.h"
#include "app/injection/automation/text_automation.h"
#include "app/targets/system_check/connection_probes.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/shell/routing/app_router.h"
#include "app/shell/routing/route_guards.h"
#include "app/shell/routing/route_states.h"
#include "app/targets/citrix/citrix_channel.h"
#include "app/targets/ehr_target_world.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "app/tests/targets/fakes/desktop_end.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

class SignedIn final : public StoredLogin {
 public:
  bool hasStoredLogin() override { return true; }
};

class OneMicrophone final : public AudioSettings {
 public:
  QCoro::Task<MicResolution> loadMicPreference() override { co_return std::optional<SelectedMicrophonePreference>(); }
  QCoro::Task<Outcome<std::vector<LocalInputDevice>>> listDevices() override {
    co_return std::vector<LocalInputDevice>{LocalInputDevice({.id = U"0", .label = U"default"})};
  }
  QCoro::Task<Outcome<Unit>> saveMicPreference(SelectedMicrophonePreference) override { co_return Unit{}; }
};

// The speech cloud refuses the anonymous upgrade: host and route answer.
class RefusingSpeechSocket final : public SpeechSocketProber {
 public:
  QCoro::Task<SpeechSocketAnswer> upgrade(std::string address, std::chrono::milliseconds) override {
    asked = address;
    co_return SpeechSocketAnswer{.status = 401, .detail = "HTTP/1.1 401 Unauthorized"};
  }
  std::string asked;
};

struct SystemCheckWiringTest : ::testing::Test {
  // Over the program's EHR targets; none: the absent forms.
  explicit SystemCheckWiringTest(EhrTargetWorld* targets = nullptr) : targets_(targets) {}
  void TearDown() override {
    router.go("/");
    clock.advance(60s);
    drainEvents();
  }

  // The connection step to its end; the engine's socket, when the probe
  // opens one, answered by `engineSocket`.
  void runConnectionStep(const std::function<void(FakeSocketState&)>& engineSocket = {}) {
    const std::size_t before = sockets.sockets.size();
    runStep([&] {
      if (!engineSocket) return;
      ASSERT_TRUE(waitUntil([&] { return sockets.sockets.size() > before; }));
      engineSocket(sockets.last());
    });
  }
  // The connection step to its end over the connected link: the probe pings
  // the engine on it, which answers or stays silent past the probe's limit.
  void runLinkedConnectionStep(bool engineAnswers) {
    FakeSocketState& link = sockets.last();
    runStep([&] {
      ASSERT_TRUE(waitUntil([&] { return !link.pings.empty(); }));
      if (engineAnswers) {
        answerPing(link);
      } else {
        clock.advance(kEngineProbeLimit);
      }
    });
  }
  void runStep(const std::function<void()>& answerEngine) {
    bool done = false;
    auto running = world.systemCheckController().runConnectionCheck();
    auto watcher = running.then([&] { done = true; });
    answerEngine();
    ASSERT_TRUE(waitUntil([&] { return done; }));
  }
  std::optional<DiagnosticCheckResult> result(std::u32string_view id) {
    for (const DiagnosticCheckResult& r : world.systemCheckController().state()->results) {
      if (r->id == id) return r;
    }
    return std::nullopt;
  }
  // The dictation link up on the engine's port.
  void connectLink() {
    auto connecting = client.connect();
    ASSERT_TRUE(waitUntil([&] { return !sockets.sockets.empty(); }));
    openSocket(sockets.last());
    ASSERT_TRUE(waitUntil([&] { return client.connectedPort().has_value(); }));
  }

  FakeEngineClock clock;
  FakeSocketFactory sockets;
  RecordedLogging logs;
  CorvaneClient client{clock, sockets, logs.service};
  EnginePortProbe probe{clock, sockets, [this] { return &client; }, {}};
  ConnectivityStatus network = ConnectivityStatus::connected;
  RefusingSpeechSocket speechCloud;
  OneMicrophone microphone;
  CurrentSttMode mode;
  CapturingLogger logger;
  // No desktop program answers the text channel.
  std::shared_ptr<TextDatasource> desktop = std::make_shared<LocalTextDatasource>(
      [](std::string, uiruntime::ChannelValue) -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
        co_return std::nullopt;
      });
  TextAutomation automation{[this] { return desktop; }, logs.service};
  TranscriptProcessor transcript{logs.service};
  SignedIn login;
  AppRouter router{login, logs.service};
  DiagnosticsRouteActive route{router};
  EhrTargetWorld* targets_ = nullptr;
  DictationWorld world{DictationWorldDeps{
      .client = client,
      .clock = clock,
      .currentSttMode = mode,
      .logger = logger,
      .logging = logs.service,
      .automation = automation,
      .transcript = transcript,
      .hasStoredLogin = [] { return true; },
      .audioSettings = &microphone,
      .systemCheck = {.connectivity = [this] { return network; },
                      .enginePort = &probe,
                      .speechSocketAddress = [] { return std::string("wss://api.test/v1/tarvik/dareduziv/ws/stt"); },
                      .speechSocket = &speechCloud,
                      .buildVersion = [] { return std::string("0.6.82"); },
                      .targets = targets_},
  }};
};

// The EHR targets of a machine where a remote session's bridge program
// answers, on the desktop program's channels.
struct RemoteSessionMachine {
  RecordedLogging targetLogs;
  FakeScheduler targetTimers;
  uiruntime::Messenger messenger;
  DesktopEnd citrix{messenger, CitrixChannel::kChannel, [](const uiruntime::MethodCall& call) {
                      if (call.method == "isAvailable") return uiruntime::MethodResult::success(true);
                      return uiruntime::MethodResult::notImplemented();
                    }};
  std::shared_ptr<LocalTextDatasource> local = hostTextDatasource(messenger, &targetLogs.service);
  EhrTargetWorld targets{EhrTargetWorldDeps{
      .messenger = &messenger, .scheduler = targetTimers, .logging = targetLogs.service, .local = local}};
  // The channel's calls still waiting are answered while the targets that
  // made them are there (the messenger, declared first, would go last), and
  // the connection's retries they lead to run out on the closed channel.
  ~RemoteSessionMachine() {
    messenger.close();
    for (int wait = 0; wait < 4; ++wait) {
      QCoreApplication::processEvents();
      targetTimers.advance(std::chrono::minutes(1));
    }
    QCoreApplication::processEvents();
  }
};

struct SystemCheckOnARemoteSessionMachineTest : RemoteSessionMachine, SystemCheckWiringTest {
  SystemCheckOnARemoteSessionMachineTest() : SystemCheckWiringTest(&targets) {}
};

TEST_F(SystemCheckWiringTest, AConnectedLinkAnswersForTheEngineWithoutASecondSocket) {
  world.followDiagnosticsRoute(route);
  router.go("/account/diagnostics");
  ASSERT_TRUE(route.value());
  EXPECT_TRUE(world.systemCheckController().watching());
  connectLink();
  const std::size_t linkSockets = sockets.sockets.size();
  runLinkedConnectionStep(true);
  const DiagnosticRunState& state = world.systemCheckController().state();
  EXPECT_EQ(state->phase, DiagnosticRunPhase::complete);
  ASSERT_TRUE(result(U"engine_connectable"));
  EXPECT_EQ((*result(U"engine_connectable"))->status, DiagnosticCheckStatus::pass);
  // The engine keeps one client: the check pinged over the link, it opened
  // no socket to the port.
  EXPECT_EQ(sockets.sockets.size(), linkSockets);
  EXPECT_EQ(sockets.last().pings.size(), 1u);
  EXPECT_FALSE(sockets.last().closeRequested);
  EXPECT_EQ((*result(U"network_connected"))->status, DiagnosticCheckStatus::pass);
  EXPECT_EQ((*result(U"vestrel_ws"))->status, DiagnosticCheckStatus::pass);
  EXPECT_EQ(speechCloud.asked, "wss://api.test/v1/tarvik/dareduziv/ws/stt");
  EXPECT_EQ((*result(U"app_health"))->status, DiagnosticCheckStatus::pass);
  // No resolver in the program: nothing was checked, so the row is skipped
  // (the page and the report leave it out), never shown as up to date.
  ASSERT_TRUE(result(U"update_status"));
  EXPECT_EQ((*result(U"update_status"))->status, DiagnosticCheckStatus::skipped);
  ASSERT_TRUE(state->report);
  EXPECT_EQ((*state->report)->appVersion, U"0.6.82");
  EXPECT_EQ((*state->report)->runId.size(), 16u);
  EXPECT_EQ((*state->report)->textAutomationMode, U"local");
}

TEST_F(SystemCheckWiringTest, NetworkDownAndASilentEngineFailTheirChecks) {
  world.followDiagnosticsRoute(route);
  router.go("/account/diagnostics");
  network = ConnectivityStatus::disconnected;
  // Without the link the probe opens its own socket to the engine's port;
  // nothing answers there.
  runConnectionStep([](FakeSocketState& socket) {
    EXPECT_EQ(socket.port, std::optional<int>(kDefaultEnginePort));
    failSocket(socket, "connection refused");
  });
  const std::optional<DiagnosticCheckResult> networkCheck = result(U"network_connected");
  ASSERT_TRUE(networkCheck);
  EXPECT_EQ((*networkCheck)->detailCode, std::optional<Text>(U"network_disconnected"));
  const std::optional<DiagnosticCheckResult> engine = result(U"engine_connectable");
  ASSERT_TRUE(engine);
  EXPECT_EQ((*engine)->detailCode, std::optional<Text>(U"engine_not_running"));
  EXPECT_EQ(world.systemCheckController().state()->report.value()->verdict, DiagnosticVerdict::notReady);
  // The finished run was reported.
  EXPECT_FALSE(logs.messages("Diagnostics", LogLevel::info).empty());
}

// A stopped engine keeps the link's connection open: only its silence to
// the ping tells.
TEST_F(SystemCheckWiringTest, ALinkedEngineThatAnswersNoPingIsNotRunning) {
  world.followDiagnosticsRoute(route);
  router.go("/account/diagnostics");
  connectLink();
  const std::size_t linkSockets = sockets.sockets.size();
  runLinkedConnectionStep(false);
  const std::optional<DiagnosticCheckResult> engine = result(U"engine_connectable");
  ASSERT_TRUE(engine);
  EXPECT_EQ((*engine)->status, DiagnosticCheckStatus::fail);
  EXPECT_EQ((*engine)->detailCode, std::optional<Text>(U"engine_not_running"));
  EXPECT_EQ((*engine)->detailMessage, U"Corvane WebSocket is not reachable on localhost:8765");
  EXPECT_EQ(sockets.sockets.size(), linkSockets);
  EXPECT_EQ(world.systemCheckController().state()->report.value()->verdict, DiagnosticVerdict::notReady);
}

TEST_F(SystemCheckWiringTest, AwayFromTheCheckPageAStepWritesNothing) {
  world.followDiagnosticsRoute(route);
  router.go("/account");
  ASSERT_FALSE(route.value());
  EXPECT_FALSE(world.systemCheckController().watching());
  connectLink();
  runConnectionStep();
  EXPECT_EQ(world.systemCheckController().state()->phase, DiagnosticRunPhase::idle);
  EXPECT_TRUE(world.systemCheckController().state()->results.empty());
  // Opening the page starts the watch; leaving it ends it.
  router.go("/account/diagnostics");
  EXPECT_TRUE(world.systemCheckController().watching());
  router.go("/account");
  EXPECT_FALSE(world.systemCheckController().watching());
}

// The check page's first opening looks at the machine: with a remote
// session's bridge there, the run starts from the Citrix profile and the
// page suggests it.
TEST_F(SystemCheckOnARemoteSessionMachineTest, TheFirstOpeningOfThePageDetectsTheRemoteSession) {
  world.followDiagnosticsRoute(route);
  EXPECT_EQ(world.systemCheckConfig().state()->detectedProfile, DiagnosticProfile::local);
  router.go("/account/diagnostics");
  EXPECT_TRUE(waitUntil([&] { return world.systemCheckConfig().state()->detectedProfile == DiagnosticProfile::citrix; }))
      << "the page opened on a remote-session machine still suggests local";
  EXPECT_EQ(world.systemCheckConfig().state()->selectedProfile, DiagnosticProfile::citrix);
}

}  // namespace
}  // namespace app::test
