// The dictation controller over the real engine child, the real link and
// the development proxy replaying the short passage's transcript: a press
// with a saved preference naming the private PulseAudio daemon's device
// resolves it on the engine, starts the session, the passage played into
// that device becomes levels and words, and the stop goes out. A second run
// feeds the passage through the phone relay in real time.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/dictation/corvane_microphone_link.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/engine_link/phone_audio_stream.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/microphone_values.h"
#include "app/tests/dictation/fakes/scripted_controller_rig.h"
#include "app/tests/engine_link/fakes/real_engine_rig.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "base/unicode.h"
#include "corvane/tests/support/pulse_daemon.h"
#include "platform/tests/fakes/temp_dir.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::waitUntil;

// The engine's device requests as the controller makes them, passed on to
// the real link.
class RecordingMicrophoneLink final : public EngineMicrophoneLink {
 public:
  explicit RecordingMicrophoneLink(CorvaneClient& client) : link_(client) {}
  bool isConnected() const override { return link_.isConnected(); }
  QCoro::Task<Outcome<Unit>> syncLocalDevices(std::vector<CorvaneClient::LocalDevice> devices) override {
    requests.push_back("audio.sync_local_devices");
    return link_.syncLocalDevices(std::move(devices));
  }
  QCoro::Task<Outcome<std::vector<EngineAudioDevice>>> listDevices() override {
    requests.push_back("devices.list");
    return link_.listDevices();
  }
  QCoro::Task<Outcome<EngineSelectedDevice>> selectAudioDevice(CorvaneClient::DeviceChoice choice) override {
    requests.push_back("audio.select_device");
    choices.push_back(choice);
    return link_.selectAudioDevice(std::move(choice));
  }

  std::vector<std::string> requests;
  std::vector<CorvaneClient::DeviceChoice> choices;

 private:
  CorvaneMicrophoneLink link_;
};

// The private PulseAudio daemon whose null sink the engine's default
// microphone hears, faint room noise playing into it (a monitor of nothing
// delivers the exact zeros the engine takes for a dead microphone), and
// the players of what the test plays into it.
class PulseAudioRoom {
 public:
  explicit PulseAudioRoom(const fs::path& folder) : folder_(folder) {
    error_ = daemon_.start();
    if (!error_.empty()) return;
    fs::create_directories(folder_);
    corvane::test::write_room_noise(folder_ / "noise.wav", 600);
    play(folder_ / "noise.wav");
  }
  ~PulseAudioRoom() {
    for (auto& player : players_) {
      player->kill();
      player->waitForFinished(5000);
    }
  }
  const std::string& error() const { return error_; }
  const std::string& server() const { return daemon_.server(); }
  // Plays a WAV file into the sink in real time.
  void play(const fs::path& wav) {
    auto player = std::make_unique<QProcess>();
    QProcessEnvironment env;
    env.insert("PATH", "/usr/bin:/bin");
    env.insert("PULSE_SERVER", QString::fromStdString(server()));
    player->setProcessEnvironment(env);
    player->start("paplay", {"--device=corvane_null", QString::fromStdString(wav.string())});
    players_.push_back(std::move(player));
  }

 private:
  fs::path folder_;
  corvane::test::PulseDaemon daemon_;
  std::string error_;
  std::vector<std::unique_ptr<QProcess>> players_;
};

class DictationIntegrationTest : public ::testing::Test {
 protected:
  DictationIntegrationTest() {
    home = dir.path() / "home";
    fs::create_directories(home);
  }

  void TearDown() override {
    if (!HasFailure()) return;
    for (const std::string& line : appLogger.messages()) std::fprintf(stderr, "app: %s\n", line.c_str());
    for (const LogRecord& r : logs.sink->records) std::fprintf(stderr, "%s %s\n", r.loggerName.c_str(), r.message.c_str());
    if (proxy) std::fprintf(stderr, "proxy: %s\n", proxy->program.output().c_str());
  }

  // The passage, the proxy and the engine link's world, the engine's
  // microphone on `pulseServer` when given.
  void startEngine(const std::string& pulseServer = {}) {
    const std::optional<std::string> unmade = test::makeShortPassage(work);
    ASSERT_FALSE(unmade) << *unmade;
    proxy = std::make_unique<test::ReplayProxy>(work / "short.script", home);
    ASSERT_TRUE(proxy->ready()) << proxy->program.output();
    std::map<std::string, std::string> extra;
    if (!pulseServer.empty()) extra["PULSE_SERVER"] = pulseServer;
    world = std::make_unique<EngineLinkWorld>(
        logs.service, test::realEngineSettings(dir.path(), home, proxy->wsUrl, proxy->apiUrl,
                                               std::get<int>(pickEphemeralPort()), logs.service, extra));
    const auto started = awaitTask(world->process().ensureRunning(), 60s);
    ASSERT_TRUE(started && started->ok()) << (started ? toUtf8(started->failure().message()) : "no answer");
    ASSERT_TRUE(waitUntil([&] { return world->client().state()->connection == EngineConnectionState::connected; }));
    CorvaneClient& client = world->client();
    client.commits.listen([this, &client](const InjectCommitEvent& commit) {
      words += (words.empty() ? "" : " ") + toUtf8(commit->text);
      client.sendInjectAck(toUtf8(commit->commitId));
    });
    client.pipelineLifecycle.listen([this](const EnginePipelineLifecycleEvent& e) { lifecycle.push_back(toUtf8(e->type)); });
  }

  void buildController() {
    mics = std::make_unique<RecordingMicrophoneLink>(world->client());
    DareduzivControllerDeps deps = features.deps(appLogger, world->client(), world->clock(), *mics);
    deps.debug = [this](std::string_view line) { debugLines.emplace_back(line); };
    controller = std::make_unique<DareduzivSessionController>(std::move(deps));
  }

  // The passage's last words reached the app.
  bool heardThePassage() const { return words.find("lisinopril 10 mg daily") != std::string::npos; }
  bool loggedStarting(const std::string& prefix) const {
    const auto all = appLogger.messages();
    return std::any_of(all.begin(), all.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
  }
  const DareduzivState& state() const { return controller->state(); }

  // The press, the engine's answer and the session's first pushes.
  void pressAndWaitUntilActive() {
    controller->startDareduziv("hotkey", true);
    ASSERT_TRUE(waitUntil([&] { return state().status == DareduzivStatus::active; }, 60s))
        << memberName(state().status) << " " << state().errorMessage.value_or("");
    // The session's pushes, answered.
    EXPECT_TRUE(waitUntil([&] { return debugLogged("Pushed command hints: "); }, 30s));
    EXPECT_TRUE(waitUntil([&] { return debugLogged("Pushed 0 personal dictionary entries"); }, 30s));
  }
  bool debugLogged(const std::string& prefix) const {
    return std::any_of(debugLines.begin(), debugLines.end(),
                       [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
  }

  // The daemon's device as the engine lists it is the saved microphone,
  // the only one the system lists.
  void saveThePulseAudioMicrophone() {
    const auto listed = awaitTask(world->client().listDevices());
    ASSERT_TRUE(listed && listed->ok());
    const auto found = std::find_if(listed->value().begin(), listed->value().end(), [](const EngineAudioDevice& d) {
      return base::unicode::to_lower(d->name).find(U"pulse") != Text::npos;
    });
    ASSERT_NE(found, listed->value().end());
    pulseDevice = *found;
    const Text name = (*pulseDevice)->name;
    features.audio.saved = test::micPreference(name, name);
    features.audio.devices = {LocalInputDevice({.id = name, .label = name})};
  }
  // The saved microphone was resolved on the engine through `requests`.
  void expectResolvedOnTheEngine(const std::vector<std::string>& requests = {"audio.sync_local_devices", "devices.list",
                                                                            "audio.select_device"}) {
    ASSERT_TRUE(waitUntil([&] { return mics->requests.size() >= requests.size(); }, 30s));
    EXPECT_EQ(mics->requests, requests);
    ASSERT_FALSE(mics->choices.empty());
    const CorvaneClient::DeviceChoice& choice = mics->choices.back();
    EXPECT_TRUE(choice.deviceName == std::optional(toUtf8((*pulseDevice)->name)) ||
                choice.deviceId == std::optional(toUtf8((*pulseDevice)->deviceId)));
    mics->requests.clear();
  }

  // The engine on the private PulseAudio daemon, its device the saved
  // microphone, and a press that resolves it on the engine.
  void pressOverPulseAudio() {
    pulse = std::make_unique<PulseAudioRoom>(dir.path() / "room");
    ASSERT_TRUE(pulse->error().empty()) << pulse->error();
    ASSERT_NO_FATAL_FAILURE(startEngine(pulse->server()));
    ASSERT_NO_FATAL_FAILURE(saveThePulseAudioMicrophone());
    buildController();
    ASSERT_NO_FATAL_FAILURE(pressAndWaitUntilActive());
    expectResolvedOnTheEngine();
  }

  // The stop through the controller; the engine's session ends as the
  // session end will end it.
  void pressToStop() {
    controller->stopDareduziv();
    ASSERT_TRUE(waitUntil([&] { return !features.end.stops.empty(); }));
    EXPECT_EQ(features.end.stops.front(), "icon_click");
    const auto stopped = awaitTask(world->client().stopSession(), 30s);
    ASSERT_TRUE(stopped && stopped->ok());
    EXPECT_TRUE(waitUntil([&] { return !lifecycle.empty() && lifecycle.back() == "pipeline.stopped"; }, 30s));
  }

  void shutDown() {
    controller.reset();
    const auto shut = awaitTask(world->process().shutdown(), 30s);
    EXPECT_TRUE(shut && shut->ok());
  }

  platform::testing::TempDir dir;
  fs::path home;
  fs::path work = dir.path() / "passage";
  test::RecordedLogging logs;
  test::CapturingLogger appLogger;
  std::vector<std::string> debugLines;
  std::string words;
  std::vector<std::string> lifecycle;
  std::unique_ptr<PulseAudioRoom> pulse;
  std::unique_ptr<test::ReplayProxy> proxy;
  std::unique_ptr<EngineLinkWorld> world;
  test::ScriptedDictationFeatures features;
  std::unique_ptr<RecordingMicrophoneLink> mics;
  std::optional<EngineAudioDevice> pulseDevice;
  std::unique_ptr<DareduzivSessionController> controller;
};

TEST_F(DictationIntegrationTest, APressRecordsFromTheSavedPulseAudioMicrophoneAndWordsArrive) {
  ASSERT_NO_FATAL_FAILURE(pressOverPulseAudio());
  EXPECT_EQ(controller->events().activeMicrophone().engineDeviceId, std::optional((*pulseDevice)->deviceId));
  EXPECT_TRUE(controller->activeStartAttemptId().has_value());

  pulse->play(work / "short.wav");
  ASSERT_TRUE(waitUntil([&] { return heardThePassage(); }, 60s)) << words;
  EXPECT_EQ(words.rfind("Heart rate 72", 0), 0u) << words;
  EXPECT_FALSE(features.overlay.levels.empty());
  EXPECT_TRUE(waitUntil([&] { return state().sttUpstream == SttUpstreamState::connected; }));
  // The start's timing, once the pipeline reported its start.
  EXPECT_TRUE(waitUntil([&] { return loggedStarting("start_path_breakdown"); }));
  pressToStop();
  shutDown();
}

// The engine killed mid-session: the session ends through the drop path,
// the engine restarts, and the next press resolves the microphone again.
TEST_F(DictationIntegrationTest, AKilledEngineEndsTheSessionAndAPressAfterTheRestartResolvesAgain) {
  ASSERT_NO_FATAL_FAILURE(pressOverPulseAudio());

  const std::int64_t firstPid = *world->process().state()->pid;
  ASSERT_EQ(::kill(static_cast<pid_t>(firstPid), SIGKILL), 0);
  ASSERT_TRUE(waitUntil([&] { return state().status == DareduzivStatus::error; }));
  // The link's own error text, on the overlay too.
  const std::string detail = state().errorMessage.value_or("");
  EXPECT_FALSE(detail.empty());
  EXPECT_EQ(std::count(features.calls.begin(), features.calls.end(), "overlay error " + detail), 1);
  ASSERT_TRUE(waitUntil(
      [&] {
        return world->process().state()->pid != firstPid &&
               world->client().state()->connection == EngineConnectionState::connected &&
               state().status == DareduzivStatus::idle;
      },
      60s));

  // The link's return selects the saved microphone again by the engine's
  // reference (the resolution's fast path), and the press finds it warm.
  ASSERT_TRUE(waitUntil([&] { return loggedStarting("Boot mic prewarm select ok: \"pulse\""); }));
  expectResolvedOnTheEngine({"audio.sync_local_devices", "audio.select_device"});
  ASSERT_NO_FATAL_FAILURE(pressAndWaitUntilActive());
  EXPECT_TRUE(loggedStarting("Skipping mic pre-select — warm cache hit"));
  pulse->play(work / "short.wav");
  ASSERT_TRUE(waitUntil([&] { return heardThePassage(); }, 60s)) << words;
  pressToStop();
  shutDown();
}

TEST_F(DictationIntegrationTest, ThePhoneMicrophoneFeedsTheSessionThroughTheRelay) {
  ASSERT_NO_FATAL_FAILURE(startEngine());
  buildController();
  // The phone's audio as the relay hands it over.
  PhoneAudioStream phone;
  features.relay.live = {true};
  features.relay.stream = phone;

  ASSERT_NO_FATAL_FAILURE(pressAndWaitUntilActive());
  EXPECT_TRUE(mics->requests.empty());
  const std::vector<std::int16_t> pcm = test::readPcm16k(work / "short.wav");
  ASSERT_FALSE(pcm.empty());
  test::PcmPacer pacer(pcm, [&phone](const QByteArray& chunk) { phone.add(chunk); });
  ASSERT_TRUE(waitUntil([&] { return pacer.done(); }, pacer.duration() + 30s));
  ASSERT_TRUE(waitUntil([&] { return heardThePassage(); }, 60s)) << words;
  EXPECT_GT(world->client().forwardedPhoneChunks(), 0);
  phone.close();
  pressToStop();
  shutDown();
}

}  // namespace
}  // namespace app
