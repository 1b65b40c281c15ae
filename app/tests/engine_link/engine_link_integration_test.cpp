// The engine link over the real engine child and the development proxy:
// the launch with its port and token, requests, a session fed with the
// short passage's audio over the link, a crash and its restart, and the
// shutdown; then the clean-up of a stale engine that leaves others alone.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>

#include "app/engine_link/engine_link_world.h"
#include "app/engine_link/link_handshake.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/real_engine_rig.h"
#include "app/tests/engine_link/fakes/scripted_relay.h"
#include "platform/tests/fakes/temp_dir.h"
#include "uiruntime/plugins/crash_reporting/fake_crash_reporting.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::waitUntil;
using test::isolatedEnvironment;
using test::Program;
using test::kEngineDeadline;

bool portIsFree(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return free;
}

class EngineLinkIntegrationTest : public ::testing::Test {
 protected:
  EngineLinkIntegrationTest() {
    home = dir.path() / "home";
    fs::create_directories(home);
  }

  int logged(std::string_view message) const {
    int n = 0;
    for (const LogRecord& r : logs.sink->records) n += r.message == message;
    return n;
  }

  // The program's world, its engine found in the build tree.
  EngineLinkSettings settings(const std::string& proxyUrl, const std::string& apiUrl, int stalePort) {
    return test::realEngineSettings(dir.path(), home, proxyUrl, apiUrl, stalePort, logs.service);
  }

  // An engine started by hand on `port` with its own token.
  std::unique_ptr<Program> foreignEngine(int port, const std::string& token) {
    auto env = isolatedEnvironment(home / ("foreign-" + std::to_string(port)));
    env["WS_PORT"] = std::to_string(port);
    env["CORVANE_LINK_TOKEN"] = token;
    env["VESTREL_STT_WS_URL"] = "ws://127.0.0.1:9/";
    // It ends with the test, whatever happens to the test.
    env["PARENT_PID"] = std::to_string(::getpid());
    return std::make_unique<Program>(APP_TEST_ENGINE_PATH, QStringList(), env);
  }

  void TearDown() override {
    if (!HasFailure()) return;
    for (const LogRecord& r : logs.sink->records) std::fprintf(stderr, "%s %s\n", r.loggerName.c_str(), r.message.c_str());
  }

  platform::testing::TempDir dir;
  fs::path home;
  test::RecordedLogging logs;
};

TEST_F(EngineLinkIntegrationTest, TheRealEngineRunsASessionCrashesRestartsAndStops) {
  const fs::path work = dir.path() / "passage";
  const std::optional<std::string> unmade = test::makeShortPassage(work);
  ASSERT_FALSE(unmade) << *unmade;
  test::ReplayProxy proxy(work / "short.script", home);
  ASSERT_TRUE(proxy.ready()) << proxy.program.output();
  const std::string& proxyUrl = proxy.wsUrl;
  const std::string& apiUrl = proxy.apiUrl;

  // A port nothing listens on stands for the default port here.
  const int quietPort = std::get<int>(pickEphemeralPort());
  // The module's crash-report client, which the engine's exits go through.
  auto crashReports = std::make_shared<uiruntime::FakeCrashReporting>();
  uiruntime::CrashReportOptions reportOptions;
  reportOptions.dsn = "https://key@reports.example/7";
  crashReports->start(reportOptions);
  EngineLinkSettings linkSettings = settings(proxyUrl, apiUrl, quietPort);
  linkSettings.crashReporting = crashReports;
  EngineLinkWorld world(logs.service, std::move(linkSettings));
  CorvaneClient& client = world.client();
  EngineProcess& process = world.process();

  const auto started = awaitTask(process.ensureRunning(), kEngineDeadline);
  ASSERT_TRUE(started && started->ok()) << (started ? toUtf8(started->failure().message()) : "no answer");
  const int port = enginePortOf(process.state());
  EXPECT_NE(port, kDefaultEnginePort);
  ASSERT_TRUE(
      waitUntil([&] { return client.state()->connection == EngineConnectionState::connected; }, kEngineDeadline));

  // Without the launch's token the engine refuses the handshake.
  QtLinkSocketFactory sockets;
  QtEngineClock clock;
  std::unique_ptr<LinkSocket> stranger = sockets.create();
  const auto refused =
      awaitTask(openWithin(clock, *stranger, port, std::nullopt, kEngineDeadline), kEngineDeadline + 5s);
  ASSERT_TRUE(refused && refused->error);
  EXPECT_EQ(refused->refusedStatus, std::optional<int>(401)) << *refused->error;
  EXPECT_EQ(client.state()->connection, EngineConnectionState::connected);

  const auto devices = awaitTask(client.listDevices());
  ASSERT_TRUE(devices);
  EXPECT_TRUE(devices->ok()) << toUtf8(devices->failure().message());

  std::vector<InjectCommitEvent> commits;
  std::vector<EnginePipelineLifecycleEvent> lifecycle;
  std::vector<SttUpstreamStatusEvent> statuses;
  std::vector<SessionStatsEvent> stats;
  client.commits.listen([&](const InjectCommitEvent& commit) {
    commits.push_back(commit);
    client.sendInjectAck(toUtf8(commit->commitId));
  });
  client.pipelineLifecycle.listen([&](const EnginePipelineLifecycleEvent& e) { lifecycle.push_back(e); });
  client.sttStatus.listen([&](const SttUpstreamStatusEvent& e) { statuses.push_back(e); });
  client.sessionStats.listen([&](const SessionStatsEvent& e) { stats.push_back(e); });

  base::Json start = base::Json::object();
  start["audio_source"] = "websocket";
  const auto session = awaitTask(client.request("session.start", start, "session.start.response", kEngineDeadline),
                                 kEngineDeadline + 5s);
  ASSERT_TRUE(session && session->ok());
  ASSERT_TRUE(session->value().value("success", false)) << session->value().dump();
  ASSERT_TRUE(waitUntil([&] { return !lifecycle.empty(); }, kEngineDeadline));
  EXPECT_EQ(toUtf8(lifecycle[0]->type), "pipeline.started");

  // The passage as the phone sends it through the relay: 20 ms frames in
  // real time, forwarded from the relay's phone audio stream.
  const std::vector<std::int16_t> pcm = test::readPcm16k(work / "short.wav");
  ASSERT_FALSE(pcm.empty());
  test::ScriptedRelay relay;
  relay.audioStart();
  ASSERT_TRUE(relay.phoneAudioStream());
  client.startRemoteAudioForwarding(*relay.phoneAudioStream());
  test::PcmPacer pacer(pcm, [&relay](const QByteArray& chunk) { relay.binary(chunk); });
  ASSERT_TRUE(waitUntil([&] { return pacer.done(); }, pacer.duration() + kEngineDeadline));
  ASSERT_TRUE(waitUntil([&] { return !commits.empty(); }, kEngineDeadline));
  // The stop's order: the phone's stream ends, the drain sees it, the
  // forwarding stops, then the session.
  bool drained = false;
  auto drain = client.drainPhoneAudio().then([&] { drained = true; });
  relay.audioStop();
  ASSERT_TRUE(waitUntil([&] { return drained; }, kEngineDeadline));
  EXPECT_EQ(client.forwardedPhoneChunks(), static_cast<int>(pacer.chunks()));
  client.stopRemoteAudioForwarding();
  const auto stopped = awaitTask(client.stopSession(), kEngineDeadline);
  ASSERT_TRUE(stopped && stopped->ok());
  ASSERT_TRUE(waitUntil([&] { return lifecycle.size() >= 2 && !stats.empty(); }, kEngineDeadline));
  EXPECT_EQ(toUtf8(lifecycle.back()->type), "pipeline.stopped");
  EXPECT_FALSE(statuses.empty());
  for (std::size_t i = 1; i < commits.size(); ++i) EXPECT_GT(commits[i]->emitSeq, commits[i - 1]->emitSeq);
  EXPECT_EQ(client.state()->totalCommits, static_cast<std::int64_t>(commits.size()));

  // A crash: the engine comes back after 3 s, and so does the link.
  const std::int64_t firstPid = *process.state()->pid;
  ASSERT_EQ(::kill(static_cast<pid_t>(firstPid), SIGKILL), 0);
  ASSERT_TRUE(waitUntil([&] { return process.state()->status == EngineProcessStatus::crashed; }, kEngineDeadline));
  EXPECT_EQ(logged("Scheduling restart 1/5 in 3s"), 1);
  // Reported once, through the module's client.
  ASSERT_TRUE(waitUntil([&] { return crashReports->sent().size() == 1; }, kEngineDeadline));
  const uiruntime::CrashEvent& reported = crashReports->sent()[0].event;
  EXPECT_EQ(reported.fingerprint.value(1), "unexpectedExit");
  EXPECT_TRUE(reported.message.startsWith("Engine exited unexpectedly ("));
  EXPECT_TRUE(reported.contexts.contains("engine_exit"));
  ASSERT_TRUE(waitUntil(
      [&] {
        return process.state()->status == EngineProcessStatus::running && process.state()->pid != firstPid &&
               client.state()->connection == EngineConnectionState::connected;
      },
      kEngineDeadline));

  const auto shut = awaitTask(process.shutdown(), kEngineDeadline);
  ASSERT_TRUE(shut && shut->ok());
  EXPECT_EQ(logged("Engine exited gracefully"), 1);
  EXPECT_EQ(process.state()->status, EngineProcessStatus::stopped);
  EXPECT_EQ(world.journal().read().value().value()->state, EngineLifecycleState::stopped);
}

// A program of the user's own that answers on the port as an engine of
// another run does (the upgrade refused with 401), written in Python.
std::unique_ptr<Program> foreignListener(const fs::path& home, int port) {
  static const char* kScript = R"(
import socket, sys
server = socket.socket()
server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
server.bind(("127.0.0.1", int(sys.argv[1])))
server.listen(8)
print("listening on " + sys.argv[1], flush=True)
while True:
    peer, _ = server.accept()
    try:
        peer.recv(65536)
        peer.sendall(b"HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
    except OSError:
        pass
    peer.close()
)";
  return std::make_unique<Program>("/usr/bin/python3", QStringList{"-c", kScript, QString::number(port)},
                                   isolatedEnvironment(home));
}

// The clean-up ends an engine of an earlier run on the default port, and
// only that: another program answering there alike is left running, and so
// is an engine on another port.
TEST_F(EngineLinkIntegrationTest, AStaleEngineOnTheDefaultPortIsClearedAndOthersSurvive) {
  struct Case {
    const char* name;
    bool engine;
  };
  for (const Case c : {Case{"an engine of an earlier run", true}, Case{"another program", false}}) {
    SCOPED_TRACE(c.name);
    logs.sink->records.clear();
    // The default port when it is free; otherwise someone else's engine
    // may hold it, and a free port stands in for it.
    const int stalePort = portIsFree(kDefaultEnginePort) ? kDefaultEnginePort : std::get<int>(pickEphemeralPort());
    const int bystanderPort = std::get<int>(pickEphemeralPort());
    std::unique_ptr<Program> stale =
        c.engine ? foreignEngine(stalePort, std::string(64, 'a')) : foreignListener(home, stalePort);
    std::unique_ptr<Program> bystander = foreignEngine(bystanderPort, std::string(64, 'b'));
    ASSERT_TRUE(stale->waitForLine(c.engine ? "listening on ws://localhost:" : "listening on ")) << stale->output();
    ASSERT_TRUE(bystander->waitForLine("listening on ws://localhost:")) << bystander->output();

    EngineLinkWorld world(logs.service, settings("ws://127.0.0.1:9/", "http://127.0.0.1:9", stalePort));
    const auto started = awaitTask(world.process().ensureRunning(), kEngineDeadline);
    ASSERT_TRUE(started && started->ok()) << (started ? toUtf8(started->failure().message()) : "no answer");
    if (c.engine) {
      EXPECT_TRUE(waitUntil([&] { return !stale->running(); }, kEngineDeadline));
      EXPECT_EQ(logged("Force-killed 1 stale engine process(es)"), 1);
    } else {
      EXPECT_EQ(logged("Force-killed 0 stale engine process(es)"), 1);
      EXPECT_TRUE(stale->running()) << stale->output();
    }
    EXPECT_TRUE(bystander->running());
    EXPECT_EQ(world.process().state()->status, EngineProcessStatus::running);
    EXPECT_TRUE(awaitTask(world.process().shutdown(), kEngineDeadline)->ok());
  }
}

}  // namespace
}  // namespace app
