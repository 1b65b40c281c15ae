// The engine link over the real engine child and the development proxy:
// the launch with its port and token, requests, a session fed with the
// short passage's audio over the link, a crash and its restart, and the
// shutdown; then the clean-up of a stale engine that leaves others alone.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>
#include <cstring>
#include <fstream>
#include <map>

#include "app/engine_link/engine_link_world.h"
#include "app/engine_link/link_handshake.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/scripted_relay.h"
#include "platform/tests/fakes/temp_dir.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::waitUntil;

// A program the test runs, with its output kept.
class Program {
 public:
  Program(const QString& path, const QStringList& arguments, const std::map<std::string, std::string>& env) {
    QProcessEnvironment environment;
    for (const auto& [name, value] : env) environment.insert(QString::fromStdString(name), QString::fromStdString(value));
    process_.setProcessEnvironment(environment);
    process_.setProcessChannelMode(QProcess::MergedChannels);
    QObject::connect(&process_, &QProcess::readyRead, &process_, [this] { output_ += process_.readAll().toStdString(); });
    process_.start(path, arguments);
  }
  ~Program() {
    if (process_.state() != QProcess::NotRunning) {
      process_.kill();
      process_.waitForFinished(5000);
    }
  }
  // The rest of the line after `marker`, once it was printed.
  std::optional<std::string> waitForLine(const std::string& marker) {
    if (!waitUntil([&] { return output_.find(marker) != std::string::npos || process_.state() == QProcess::NotRunning; },
                   30s)) {
      return std::nullopt;
    }
    const std::size_t at = output_.find(marker);
    if (at == std::string::npos) return std::nullopt;
    const std::size_t end = output_.find('\n', at);
    return output_.substr(at + marker.size(), end == std::string::npos ? std::string::npos : end - at - marker.size());
  }
  bool running() const { return process_.state() != QProcess::NotRunning; }
  const std::string& output() const { return output_; }

 private:
  QProcess process_;
  std::string output_;
};

std::map<std::string, std::string> isolatedEnvironment(const fs::path& home) {
  return {{"PATH", "/usr/bin:/bin"},        {"HOME", home.string()},
          {"CORVANE_SKIP_DOTENV", "1"},     {"ENABLE_FILE_LOGGING", "0"},
          {"XDG_STATE_HOME", (home / "state").string()}, {"XDG_DATA_HOME", (home / "data").string()}};
}

EnvironmentEntries entriesOf(const std::map<std::string, std::string>& env) {
  return EnvironmentEntries(env.begin(), env.end());
}

// 16 kHz 16-bit mono samples of a 16-bit mono WAV file, resampled linearly.
std::vector<std::int16_t> readPcm16k(const fs::path& wav) {
  std::ifstream in(wav, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  auto u32 = [&](std::size_t at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  };
  std::uint32_t rate = 16000;
  std::vector<std::int16_t> samples;
  for (std::size_t at = 12; at + 8 <= bytes.size();) {
    const std::string id = bytes.substr(at, 4);
    const std::uint32_t size = u32(at + 4);
    if (id == "fmt ") rate = u32(at + 12);
    if (id == "data") {
      samples.resize(std::min<std::size_t>(size, bytes.size() - at - 8) / 2);
      std::memcpy(samples.data(), bytes.data() + at + 8, samples.size() * 2);
    }
    at += 8 + size + (size & 1);
  }
  if (rate == 16000) return samples;
  std::vector<std::int16_t> out(samples.size() * 16000 / rate);
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double source = static_cast<double>(i) * rate / 16000.0;
    const std::size_t k = static_cast<std::size_t>(source);
    const double t = source - static_cast<double>(k);
    const double a = samples[k];
    const double b = k + 1 < samples.size() ? samples[k + 1] : a;
    out[i] = static_cast<std::int16_t>(a + (b - a) * t);
  }
  return out;
}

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
    EngineLinkSettings s;
    s.dataFolder = dir.path() / "appdata";
    s.appVersion = "0.6.82";
    s.process.paths.installedExecutable = dir.path() / "no-install" / "engine" / "corvane";
    s.process.paths.developmentExecutable = APP_TEST_ENGINE_PATH;
    s.process.stalePort = stalePort;
    const auto env = isolatedEnvironment(home);
    s.process.inheritedEnvironment = [env] { return entriesOf(env); };
    const fs::path homeDir = home;
    s.process.buildEnvironment = [this, proxyUrl, apiUrl, env, homeDir] {
      std::map<std::string, std::string> own = env;
      own["VESTREL_STT_WS_URL"] = proxyUrl;
      own["VESTREL_API_URL"] = apiUrl;
      EngineEnvironmentInputs inputs;
      inputs.appEnv = [own](std::string_view name) -> std::optional<std::string> {
        auto it = own.find(std::string(name));
        if (it == own.end()) return std::nullopt;
        return it->second;
      };
      inputs.parentPid = ::getpid();
      inputs.buildChannel = "dev";
      inputs.environmentName = "local";
      inputs.appVersion = "0.6.82";
      inputs.activeJwt = base::Secret("development");
      inputs.deviceId = computeDeviceId();
      inputs.homeDir = homeDir;
      return Outcome<EngineEnvironment>(buildEngineEnvironment(inputs, logs.service));
    };
    s.link.readActiveJwt = [] { return std::optional<base::Secret>(base::Secret("development")); };
    return s;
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
  const fs::path repo = APP_TEST_REPO_DIR;
  const fs::path work = dir.path() / "passage";
  QProcess make;
  make.start("/bin/bash", {QString::fromStdString((repo / "scripts/make-passage.sh").string()), "short",
                           QString::fromStdString(work.string())});
  ASSERT_TRUE(make.waitForFinished(120000));
  ASSERT_EQ(make.exitCode(), 0) << make.readAllStandardError().toStdString();

  Program proxy(APP_TEST_REPLAY_PROXY_PATH,
                {"--script", QString::fromStdString((work / "short.script").string()), "--misspellings",
                 QString::fromStdString((repo / "devproxy/misspellings.txt").string())},
                isolatedEnvironment(home));
  const std::optional<std::string> proxyLine = proxy.waitForLine("listening on ");
  ASSERT_TRUE(proxyLine) << proxy.output();
  const std::string proxyUrl = proxyLine->substr(0, proxyLine->find(' '));
  const std::optional<std::string> apiLine = proxy.waitForLine("HTTP endpoints on ");
  ASSERT_TRUE(apiLine) << proxy.output();
  const std::string apiUrl = apiLine->substr(0, apiLine->find(' '));

  // A port nothing listens on stands for the default port here.
  const int quietPort = std::get<int>(pickEphemeralPort());
  EngineLinkWorld world(logs.service, settings(proxyUrl, apiUrl, quietPort));
  CorvaneClient& client = world.client();
  EngineProcess& process = world.process();

  const auto started = awaitTask(process.ensureRunning(), 60s);
  ASSERT_TRUE(started && started->ok()) << (started ? toUtf8(started->failure().message()) : "no answer");
  const int port = enginePortOf(process.state());
  EXPECT_NE(port, kDefaultEnginePort);
  ASSERT_TRUE(waitUntil([&] { return client.state()->connection == EngineConnectionState::connected; }));

  // Without the launch's token the engine refuses the handshake.
  QtLinkSocketFactory sockets;
  QtEngineClock clock;
  std::unique_ptr<LinkSocket> stranger = sockets.create();
  const auto refused = awaitTask(openWithin(clock, *stranger, port, std::nullopt, 5s));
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
  const auto session = awaitTask(client.request("session.start", start, "session.start.response", 10s), 15s);
  ASSERT_TRUE(session && session->ok());
  ASSERT_TRUE(session->value().value("success", false)) << session->value().dump();
  ASSERT_TRUE(waitUntil([&] { return !lifecycle.empty(); }));
  EXPECT_EQ(toUtf8(lifecycle[0]->type), "pipeline.started");

  // The passage as the phone sends it through the relay: 20 ms frames in
  // real time, forwarded from the relay's phone audio stream.
  const std::vector<std::int16_t> pcm = readPcm16k(work / "short.wav");
  ASSERT_FALSE(pcm.empty());
  test::ScriptedRelay relay;
  relay.audioStart();
  ASSERT_TRUE(relay.phoneAudioStream());
  client.startRemoteAudioForwarding(*relay.phoneAudioStream());
  constexpr std::size_t kFrame = 320;
  std::size_t sent = 0;
  QElapsedTimer elapsed;
  elapsed.start();
  QTimer pacer;
  QObject::connect(&pacer, &QTimer::timeout, &pacer, [&] {
    const std::size_t due = std::min(pcm.size(), static_cast<std::size_t>(elapsed.elapsed()) * 16);
    while (sent + kFrame <= due || (due == pcm.size() && sent < pcm.size())) {
      const std::size_t n = std::min(kFrame, pcm.size() - sent);
      relay.binary(QByteArray(reinterpret_cast<const char*>(pcm.data() + sent), static_cast<qsizetype>(n * 2)));
      sent += n;
    }
  });
  pacer.start(10);
  const auto audioMs = std::chrono::milliseconds(pcm.size() / 16);
  ASSERT_TRUE(waitUntil([&] { return sent == pcm.size(); }, audioMs + 30s));
  pacer.stop();
  ASSERT_TRUE(waitUntil([&] { return !commits.empty(); }, 30s));
  // The stop's order: the phone's stream ends, the drain sees it, the
  // forwarding stops, then the session.
  bool drained = false;
  auto drain = client.drainPhoneAudio().then([&] { drained = true; });
  relay.audioStop();
  ASSERT_TRUE(waitUntil([&] { return drained; }));
  EXPECT_EQ(client.forwardedPhoneChunks(), static_cast<int>((pcm.size() + kFrame - 1) / kFrame));
  client.stopRemoteAudioForwarding();
  const auto stopped = awaitTask(client.stopSession(), 15s);
  ASSERT_TRUE(stopped && stopped->ok());
  ASSERT_TRUE(waitUntil([&] { return lifecycle.size() >= 2 && !stats.empty(); }, 30s));
  EXPECT_EQ(toUtf8(lifecycle.back()->type), "pipeline.stopped");
  EXPECT_FALSE(statuses.empty());
  for (std::size_t i = 1; i < commits.size(); ++i) EXPECT_GT(commits[i]->emitSeq, commits[i - 1]->emitSeq);
  EXPECT_EQ(client.state()->totalCommits, static_cast<std::int64_t>(commits.size()));

  // A crash: the engine comes back after 3 s, and so does the link.
  const std::int64_t firstPid = *process.state()->pid;
  ASSERT_EQ(::kill(static_cast<pid_t>(firstPid), SIGKILL), 0);
  ASSERT_TRUE(waitUntil([&] { return process.state()->status == EngineProcessStatus::crashed; }));
  EXPECT_EQ(logged("Scheduling restart 1/5 in 3s"), 1);
  ASSERT_TRUE(waitUntil(
      [&] {
        return process.state()->status == EngineProcessStatus::running && process.state()->pid != firstPid &&
               client.state()->connection == EngineConnectionState::connected;
      },
      60s));

  const auto shut = awaitTask(process.shutdown(), 30s);
  ASSERT_TRUE(shut && shut->ok());
  EXPECT_EQ(logged("Engine exited gracefully"), 1);
  EXPECT_EQ(process.state()->status, EngineProcessStatus::stopped);
  EXPECT_EQ(world.journal().read().value().value()->state, EngineLifecycleState::stopped);
}

TEST_F(EngineLinkIntegrationTest, AStaleEngineOnTheDefaultPortIsClearedAndOthersSurvive) {
  // The default port when it is free; otherwise someone else's engine may
  // hold it, and a free port stands in for it.
  const int stalePort = portIsFree(kDefaultEnginePort) ? kDefaultEnginePort : std::get<int>(pickEphemeralPort());
  const int bystanderPort = std::get<int>(pickEphemeralPort());
  std::unique_ptr<Program> stale = foreignEngine(stalePort, std::string(64, 'a'));
  std::unique_ptr<Program> bystander = foreignEngine(bystanderPort, std::string(64, 'b'));
  ASSERT_TRUE(stale->waitForLine("listening on ws://localhost:")) << stale->output();
  ASSERT_TRUE(bystander->waitForLine("listening on ws://localhost:")) << bystander->output();

  EngineLinkWorld world(logs.service, settings("ws://127.0.0.1:9/", "http://127.0.0.1:9", stalePort));
  const auto started = awaitTask(world.process().ensureRunning(), 90s);
  ASSERT_TRUE(started && started->ok()) << (started ? toUtf8(started->failure().message()) : "no answer");
  EXPECT_TRUE(waitUntil([&] { return !stale->running(); }));
  EXPECT_EQ(logged("Force-killed 1 stale engine process(es)"), 1);
  EXPECT_TRUE(bystander->running());
  EXPECT_EQ(world.process().state()->status, EngineProcessStatus::running);
  EXPECT_TRUE(awaitTask(world.process().shutdown(), 30s)->ok());
}

}  // namespace
}  // namespace app
