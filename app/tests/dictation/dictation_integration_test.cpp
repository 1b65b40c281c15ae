// The dictation controller over the real engine child, the real link and
// the development proxy replaying the short passage's transcript: a press
// with a saved preference naming the private PulseAudio daemon's device
// resolves it on the engine, starts the session, the passage played into
// that device becomes levels and commits typed into the fake field, and
// the controller's own stop drains the engine and files the session. A
// second run feeds the passage through the phone relay in real time; a
// third adds a dictionary entry through its view model, hears it in the
// passage's commit, deletes it and hears the word as spoken again; a
// fourth loads the macro list from the proxy, creates a macro during a
// session and the engine takes its trigger among the session's command
// hints.
#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "app/core/http/http_client.h"
#include "app/core/time/detached_tasks.h"
#include "app/dictation/controller_session_end.h"
#include "app/dictation/corvane_microphone_link.h"
#include "app/dictation/dareduziv_session_controller.h"
#include "app/engine_link/phone_audio_stream.h"
#include "app/macros/macro_api.h"
#include "app/macros/dictionary/dictionary_controller_relay.h"
#include "app/macros/dictionary/personal_dictionary_vm.h"
#include "app/macros/macro_voice_feed.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/dictation/fakes/microphone_values.h"
#include "app/tests/dictation/fakes/scripted_controller_rig.h"
#include "app/tests/dictation/fakes/scripted_session_edges.h"
#include "app/tests/engine_link/fakes/pulse_audio_room.h"
#include "app/tests/engine_link/fakes/real_engine_rig.h"
#include "app/tests/engine_link/fakes/watched_link_sockets.h"
#include "app/tests/macros/dictionary/dictionary_test_entries.h"
#include "app/tests/macros/dictionary/fake_dictionary_repository.h"
#include "app/tests/macros/fakes/macro_stack.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "base/json.h"
#include "base/unicode.h"
#include "platform/tests/fakes/temp_dir.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::kEngineDeadline;
using test::shortPassageText;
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

// The field's orchestrator as the program's reports to the engine: after
// each commit it typed, the text round the caret goes out as
// "context.caret" (600 characters before, 400 after, the reply not
// awaited), so that the engine judges the next commit's head against the
// field and not only against its own transcript (a "next line" moved the
// caret to a new line and wrote nothing).
class CaretReportingOrchestrator final : public test::ForwardingOrchestrator {
 public:
  CaretReportingOrchestrator(test::FakeInjectionOrchestration& typing, test::FakeField& field, CorvaneClient& client,
                             DetachedTasks& detached)
      : ForwardingOrchestrator(typing), field_(field), client_(client), detached_(detached) {}

  QCoro::Task<InjectionResult> processAndInject(Text text, Text boundaryKind, Text commitId, List<Macro> macros,
                                                std::optional<SessionTurn> turn,
                                                List<std::int64_t> commandPositions) override {
    InjectionResult result = co_await typing_.processAndInject(std::move(text), std::move(boundaryKind), commitId,
                                                               std::move(macros), turn, std::move(commandPositions));
    if (result->success) reportCaret(toUtf8(commitId));
    co_return result;
  }

 private:
  void reportCaret(const std::string& afterCommitId) {
    const Text& text = field_.text();
    const std::size_t caret = static_cast<std::size_t>(field_.selectionStart());
    const std::size_t from = caret > 600 ? caret - 600 : 0;
    base::Json payload = base::Json::object();
    payload["text_before"] = toUtf8(text.substr(from, caret - from));
    payload["text_after"] = toUtf8(text.substr(caret, 400));
    payload["field_key"] = "fake-field";
    payload["after_commit_id"] = afterCommitId;
    detached_.spawn([&client = client_, payload = std::move(payload)]() -> QCoro::Task<> {
      co_await client.request("context.caret", payload, "context.caret.response", std::chrono::seconds(2));
    });
  }

  test::FakeField& field_;
  CorvaneClient& client_;
  DetachedTasks& detached_;
};

// The dictation controller with its own end of a session, typing into the
// fake field and filing into the recording history.
class DictationIntegrationTest : public ::testing::Test {
 protected:
  // One inject.commit as the engine sent it.
  struct SentCommit {
    std::string id;
    std::int64_t emitSeq = 0;
  };

  DictationIntegrationTest() {
    home = dir.path() / "home";
    fs::create_directories(home);
  }

  void TearDown() override {
    if (!HasFailure()) return;
    for (const std::string& line : appLogger.messages()) std::fprintf(stderr, "app: %s\n", line.c_str());
    for (const LogRecord& r : logs.sink->records) std::fprintf(stderr, "%s %s\n", r.loggerName.c_str(), r.message.c_str());
    for (const std::string& call : field.calls) std::fprintf(stderr, "field: %s\n", call.c_str());
    if (proxy) std::fprintf(stderr, "proxy: %s\n", proxy->program.output().c_str());
  }

  // The passage, the proxy and the engine link's world, the engine's
  // microphone on `pulseServer` when given.
  void startEngine(const std::string& pulseServer = {}) {
    const std::optional<std::string> unmade = test::makeShortPassage(work);
    ASSERT_FALSE(unmade) << *unmade;
    proxy = std::make_unique<test::ReplayProxy>(work / "short.script", home, proxyArguments);
    ASSERT_TRUE(proxy->ready()) << proxy->program.output();
    // A turn's final revision reaches the field only through the engine's
    // reconcile, as in the main run.
    std::map<std::string, std::string> extra{{"U3PRO_TURN_REPLACE_ENABLED", "1"}};
    if (!pulseServer.empty()) extra["PULSE_SERVER"] = pulseServer;
    EngineLinkSettings settings = test::realEngineSettings(dir.path(), home, proxy->wsUrl, proxy->apiUrl,
                                                           std::get<int>(pickEphemeralPort()), logs.service, extra);
    settings.linkSockets = &sockets;
    world = std::make_unique<EngineLinkWorld>(logs.service, std::move(settings));
    const auto started = awaitTask(world->process().ensureRunning(), kEngineDeadline);
    ASSERT_TRUE(started && started->ok()) << (started ? toUtf8(started->failure().message()) : "no answer");
    ASSERT_TRUE(waitUntil([&] { return world->client().state()->connection == EngineConnectionState::connected; },
                          kEngineDeadline));
    // What the engine sent, beside the controller that answers it.
    CorvaneClient& client = world->client();
    client.commits.listen([this](const InjectCommitEvent& commit) {
      words += (words.empty() ? "" : " ") + toUtf8(commit->text);
      sent.push_back({toUtf8(commit->commitId), commit->emitSeq});
    });
    client.turnTimings.listen([this](const TurnTimingEvent& row) { turnRows.push_back(row->payload.get()); });
    client.sessionStats.listen([this](const SessionStatsEvent& e) { statsSessions.push_back(toUtf8(e->sessionId)); });
    client.pipelineLifecycle.listen([this](const EnginePipelineLifecycleEvent& e) { lifecycle.push_back(toUtf8(e->type)); });
  }

  void buildController() {
    mics = std::make_unique<RecordingMicrophoneLink>(world->client());
    DareduzivControllerDeps deps =
        features.deps(appLogger, world->client(), world->clock(), *mics, sessionEnd);
    deps.debug = [this](std::string_view line) { debugLines.emplace_back(line); };
    deps.records = records;
    orchestrator = std::make_shared<CaretReportingOrchestrator>(typing, field, world->client(), features.detached);
    deps.orchestrator = orchestrator;
    deps.textAutomation = automation;
    if (macroFeeds) {
      deps.macroPhrases = macroFeeds->macroPhrases;
      deps.listenMacros = macroFeeds->listenMacros;
    }
    if (dictionaryFeeds) {
      deps.dictionaryEntries = dictionaryFeeds->dictionaryEntries;
      deps.dictionaryEnrichments = dictionaryFeeds->dictionaryEnrichments;
      deps.listenDictionary = dictionaryFeeds->listenDictionary;
      deps.listenEnrichments = dictionaryFeeds->listenEnrichments;
    }
    controller = std::make_unique<DareduzivSessionController>(std::move(deps));
    sessionEnd.bind(*controller);
  }

  // The passage's last stretch reached the app.
  bool heardThePassage() const { return words.find("lisinopril 10 mg daily") != std::string::npos; }
  // The whole passage typed, its last turn's final revision included.
  void waitForThePassageInTheField() {
    ASSERT_TRUE(waitUntil([&] { return field.utf8() == shortPassageText(); }, kEngineDeadline)) << field.utf8();
  }
  bool loggedStarting(const std::string& prefix) const {
    const auto all = appLogger.messages();
    return std::any_of(all.begin(), all.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
  }
  bool linkLogged(const std::string& message) const {
    return std::any_of(logs.sink->records.begin(), logs.sink->records.end(),
                       [&](const LogRecord& r) { return r.message == message; });
  }
  const DareduzivState& state() const { return controller->state(); }

  // The press, the engine's answer and the session's first pushes.
  void pressAndWaitUntilActive() {
    controller->startDareduziv("hotkey", true);
    ASSERT_TRUE(waitUntil([&] { return state().status == DareduzivStatus::active; }, kEngineDeadline))
        << memberName(state().status) << " " << state().errorMessage.value_or("");
    // The session's pushes, answered.
    EXPECT_TRUE(waitUntil([&] { return debugLogged("Pushed command hints: "); }, kEngineDeadline));
    EXPECT_TRUE(waitUntil([&] { return debugLogged("Pushed 0 personal dictionary entries"); }, kEngineDeadline));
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
    ASSERT_TRUE(waitUntil([&] { return mics->requests.size() >= requests.size(); }, kEngineDeadline));
    EXPECT_EQ(mics->requests, requests);
    ASSERT_FALSE(mics->choices.empty());
    const CorvaneClient::DeviceChoice& choice = mics->choices.back();
    EXPECT_TRUE(choice.deviceName == std::optional(toUtf8((*pulseDevice)->name)) ||
                choice.deviceId == std::optional(toUtf8((*pulseDevice)->deviceId)));
    mics->requests.clear();
  }

  // The engine on the private PulseAudio daemon, its device the saved
  // microphone.
  void startOverPulseAudio() {
    pulse = std::make_unique<test::PulseAudioRoom>(dir.path() / "room");
    ASSERT_TRUE(pulse->error().empty()) << pulse->error();
    ASSERT_NO_FATAL_FAILURE(startEngine(pulse->server()));
    ASSERT_NO_FATAL_FAILURE(saveThePulseAudioMicrophone());
  }
  // That, and a press that resolves the microphone on the engine.
  void pressOverPulseAudio() {
    ASSERT_NO_FATAL_FAILURE(startOverPulseAudio());
    buildController();
    ASSERT_NO_FATAL_FAILURE(pressOnTheSavedMicrophone());
  }
  void pressOnTheSavedMicrophone() {
    ASSERT_NO_FATAL_FAILURE(pressAndWaitUntilActive());
    expectResolvedOnTheEngine();
  }

  // The stop as the shell asks for it: the controller's own stop drains the
  // engine within its bound and files the session.
  void pressToStop() {
    const std::size_t stoppedBefore = stoppedLines();
    controller->stopDareduziv();
    ASSERT_TRUE(waitUntil([&] { return stoppedLines() > stoppedBefore && state().status == DareduzivStatus::idle; },
                          kEngineDeadline))
        << memberName(state().status);
    EXPECT_NE(std::find(lifecycle.begin(), lifecycle.end(), "pipeline.stopped"), lifecycle.end());
    EXPECT_FALSE(loggedStarting("Timed out waiting for pipeline.stopped"));
    EXPECT_FALSE(loggedStarting("Session stats not received within timeout"));
  }
  std::size_t stoppedLines() const {
    const auto all = appLogger.messages();
    return static_cast<std::size_t>(std::count_if(all.begin(), all.end(), [](const std::string& m) {
      return m.rfind("Dareduziv stopped (", 0) == 0;
    }));
  }

  // What the session left once stopped: every commit typed once, in the
  // engine's emit order, and acknowledged to the engine; the field holding
  // the passage's text; its statistics; one history record of its
  // transcript with them; and the session's END.
  void expectThePassageTypedAndFiled() {
    const std::string expected = shortPassageText();
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(field.utf8(), expected);

    std::vector<SentCommit> inOrder = sent;
    std::stable_sort(inOrder.begin(), inOrder.end(),
                     [](const SentCommit& a, const SentCommit& b) { return a.emitSeq < b.emitSeq; });
    std::vector<Text> expectedIds;
    for (const SentCommit& c : inOrder) expectedIds.push_back(toText(c.id));
    ASSERT_FALSE(expectedIds.empty());
    EXPECT_EQ(typing.injectedCommitIds, expectedIds);
    EXPECT_EQ(std::set<Text>(expectedIds.begin(), expectedIds.end()).size(), expectedIds.size());

    // The engine's turn rows stamp each commit's acknowledgement.
    std::map<std::string, bool> acked;
    for (const base::Json& row : turnRows) {
      for (const base::Json& commit : row.value("commits", base::Json::array())) {
        acked[commit.value("commit_id", "")] = !commit.value("ack_ts_ms", base::Json()).is_null();
      }
    }
    for (const SentCommit& c : sent) EXPECT_TRUE(acked[c.id]) << c.id << " not acknowledged";

    EXPECT_FALSE(statsSessions.empty());
    ASSERT_EQ(records->saved.size(), 1u);
    // The history holds the note as the field does, the line "next line"
    // opened included.
    EXPECT_EQ(records->saved[0].text, expected);
    EXPECT_GT(records->saved[0].wordCount, 0);
    EXPECT_TRUE(records->saved[0].stats);
    EXPECT_EQ(std::count_if(features.telemetry.events.begin(), features.telemetry.events.end(),
                            [](const std::string& e) { return e.rfind("END ", 0) == 0; }),
              1);
  }

  void shutDown() {
    controller.reset();
    const auto shut = awaitTask(world->process().shutdown(), kEngineDeadline);
    EXPECT_TRUE(shut && shut->ok());
  }

  // The bearer the proxy takes for its test account, when a test gives it
  // (proxyArguments).
  static constexpr const char* kAccountToken = "dictation-integration-token";
  QStringList proxyArguments;

  platform::testing::TempDir dir;
  fs::path home;
  fs::path work = dir.path() / "passage";
  test::RecordedLogging logs;
  test::CapturingLogger appLogger;
  // The frames between the app and the engine.
  test::WatchedLinkSockets sockets;
  std::vector<std::string> debugLines;
  std::string words;
  std::vector<SentCommit> sent;
  std::vector<base::Json> turnRows;
  std::vector<std::string> statsSessions;
  std::vector<std::string> lifecycle;
  std::unique_ptr<test::PulseAudioRoom> pulse;
  std::unique_ptr<test::ReplayProxy> proxy;
  std::unique_ptr<EngineLinkWorld> world;
  test::ScriptedDictationFeatures features;
  ControllerSessionEnd sessionEnd;
  test::FakeField field;
  test::FakeInjectionOrchestration typing{field};
  std::shared_ptr<CaretReportingOrchestrator> orchestrator;
  std::shared_ptr<test::FakeTextAutomation> automation = std::make_shared<test::FakeTextAutomation>(field);
  std::shared_ptr<test::RecordingSessionRecords> records = std::make_shared<test::RecordingSessionRecords>();
  std::unique_ptr<RecordingMicrophoneLink> mics;
  std::optional<EngineAudioDevice> pulseDevice;
  // The dictionary the controller follows, when a test gives one.
  std::optional<DictionaryControllerFeeds> dictionaryFeeds;
  // The macro list the controller follows, when a test gives one.
  std::optional<MacroControllerFeeds> macroFeeds;
  std::unique_ptr<DareduzivSessionController> controller;
};

TEST_F(DictationIntegrationTest, APressOverTheSavedPulseAudioMicrophoneTypesThePassageAndTheStopFilesIt) {
  ASSERT_NO_FATAL_FAILURE(pressOverPulseAudio());
  EXPECT_EQ(controller->events().activeMicrophone().engineDeviceId, std::optional((*pulseDevice)->deviceId));
  EXPECT_TRUE(controller->activeStartAttemptId().has_value());

  pulse->play(work / "short.wav");
  ASSERT_NO_FATAL_FAILURE(waitForThePassageInTheField());
  EXPECT_EQ(words.rfind("Heart rate 72", 0), 0u) << words;
  EXPECT_FALSE(features.overlay.levels.empty());
  EXPECT_TRUE(waitUntil([&] { return state().sttUpstream == SttUpstreamState::connected; }, kEngineDeadline));
  // The start's timing, once the pipeline reported its start.
  EXPECT_TRUE(waitUntil([&] { return loggedStarting("start_path_breakdown"); }, kEngineDeadline));
  ASSERT_NO_FATAL_FAILURE(pressToStop());
  expectThePassageTypedAndFiled();
  shutDown();
  EXPECT_TRUE(linkLogged("Engine exited gracefully"));
}

// The engine killed mid-session: the session ends through the drop path,
// the engine restarts, and the next press resolves the microphone again.
TEST_F(DictationIntegrationTest, AKilledEngineEndsTheSessionAndAPressAfterTheRestartResolvesAgain) {
  ASSERT_NO_FATAL_FAILURE(pressOverPulseAudio());

  const std::int64_t firstPid = *world->process().state()->pid;
  ASSERT_EQ(::kill(static_cast<pid_t>(firstPid), SIGKILL), 0);
  ASSERT_TRUE(waitUntil([&] { return state().status == DareduzivStatus::error; }, kEngineDeadline));
  // The link's own error text, on the overlay too.
  const std::string detail = state().errorMessage.value_or("");
  EXPECT_FALSE(detail.empty());
  EXPECT_EQ(std::count(features.calls.begin(), features.calls.end(), "overlay error " + detail), 1);
  ASSERT_TRUE(waitUntil(
      [&] {
        return world->process().state()->pid != firstPid &&
               world->client().state()->connection == EngineConnectionState::connected;
      },
      kEngineDeadline));

  // The link's return selects the saved microphone again by the engine's
  // reference (the resolution's fast path), and the press finds it warm.
  ASSERT_TRUE(waitUntil([&] { return loggedStarting("Boot mic prewarm select ok: \"pulse\""); }, kEngineDeadline));
  expectResolvedOnTheEngine({"audio.sync_local_devices", "audio.select_device"});
  ASSERT_NO_FATAL_FAILURE(pressAndWaitUntilActive());
  EXPECT_TRUE(loggedStarting("Skipping mic pre-select — warm cache hit"));
  pulse->play(work / "short.wav");
  ASSERT_TRUE(waitUntil([&] { return heardThePassage(); }, kEngineDeadline)) << words;
  ASSERT_NO_FATAL_FAILURE(pressToStop());
  shutDown();
}

TEST_F(DictationIntegrationTest, ThePhoneMicrophoneFeedsTheSessionThroughTheRelayAndTheStopFilesIt) {
  ASSERT_NO_FATAL_FAILURE(startEngine());
  buildController();
  // The phone's audio as the relay hands it over.
  PhoneAudioStream phone;
  features.relay.live = {true};
  features.relay.stream = phone;

  ASSERT_NO_FATAL_FAILURE(pressAndWaitUntilActive());
  EXPECT_TRUE(mics->requests.empty());
  std::vector<std::int16_t> pcm = test::readPcm16k(work / "short.wav");
  ASSERT_FALSE(pcm.empty());
  // The phone streams on while the button is held: faint noise after the
  // last word, in which the recogniser ends the turn with its revision and
  // the forced cut's period (the last sentence's mark is not spoken).
  for (int i = 0; i < 3 * 16000; ++i) pcm.push_back(static_cast<std::int16_t>(i * 7919 % 7 - 3));
  test::PcmPacer pacer(pcm, [&phone](const QByteArray& chunk) { phone.add(chunk); });
  ASSERT_TRUE(waitUntil([&] { return pacer.done(); }, pacer.duration() + kEngineDeadline));
  ASSERT_NO_FATAL_FAILURE(waitForThePassageInTheField());
  EXPECT_GT(world->client().forwardedPhoneChunks(), 0);
  phone.close();
  ASSERT_NO_FATAL_FAILURE(pressToStop());
  expectThePassageTypedAndFiled();
  shutDown();
  EXPECT_TRUE(linkLogged("Engine exited gracefully"));
}

// The user's dictionary as the shell feeds it: an entry added through the
// view model reaches the engine and the passage's commit writes the heard
// word as the entry's correct text; once the entry is deleted the next run
// writes the word as it was heard.
TEST_F(DictationIntegrationTest, ADictionaryEntryChangesTheCommitUntilItIsDeleted) {
  test::FakeDictionaryRepository repository;
  repository.lists.push_back({Outcome<std::vector<PersonalDictionaryEntry>>(std::vector<PersonalDictionaryEntry>{})});
  repository.creates.push_back(
      {Outcome<PersonalDictionaryEntry>(test::entry({.id = 41, .heard = U"lisinopril", .correct = U"Zestril"}))});
  repository.removes.push_back({Outcome<Unit>(Unit{})});
  PersonalDictionaryVM dictionary(repository, features.detached, logs.service);
  DictionaryControllerRelay relay(logs.service);
  relay.attach(&dictionary, nullptr);
  dictionaryFeeds = relay.feeds();
  ASSERT_TRUE(waitUntil([&] { return dictionary.state().loaded(); }, kEngineDeadline));

  pulse = std::make_unique<test::PulseAudioRoom>(dir.path() / "room");
  ASSERT_TRUE(pulse->error().empty()) << pulse->error();
  ASSERT_NO_FATAL_FAILURE(startEngine(pulse->server()));
  ASSERT_NO_FATAL_FAILURE(saveThePulseAudioMicrophone());
  buildController();

  const auto added = awaitTask(dictionary.addEntry(U"Zestril", U"lisinopril", {}), kEngineDeadline);
  ASSERT_TRUE(added && *added);
  ASSERT_TRUE(waitUntil([&] { return debugLogged("Pushed 1 personal dictionary entries"); }, kEngineDeadline));
  controller->startDareduziv("hotkey", true);
  ASSERT_TRUE(waitUntil([&] { return state().status == DareduzivStatus::active; }, kEngineDeadline));
  pulse->play(work / "short.wav");
  // The letters of the correct text; its casing mid-sentence is the
  // engine's (the enrichment's casing rule, none here).
  const auto lowered = [this] { return toUtf8(base::unicode::to_lower(toText(words))); };
  ASSERT_TRUE(waitUntil([&] { return lowered().find("zestril 10 mg daily") != std::string::npos; }, kEngineDeadline))
      << words;
  EXPECT_EQ(words.find("lisinopril"), std::string::npos) << words;
  ASSERT_NO_FATAL_FAILURE(pressToStop());

  const std::size_t emptyPushes = std::count(debugLines.begin(), debugLines.end(),
                                             "Pushed 0 personal dictionary entries (0 enriched) to engine");
  const auto deleted = awaitTask(dictionary.deleteEntry(41, {}), kEngineDeadline);
  ASSERT_TRUE(deleted && *deleted);
  ASSERT_TRUE(waitUntil(
      [&] {
        return static_cast<std::size_t>(std::count(debugLines.begin(), debugLines.end(),
                                                   "Pushed 0 personal dictionary entries (0 enriched) to engine")) >
               emptyPushes;
      },
      kEngineDeadline));
  words.clear();
  controller->startDareduziv("hotkey", true);
  ASSERT_TRUE(waitUntil([&] { return state().status == DareduzivStatus::active; }, kEngineDeadline));
  pulse->play(work / "short.wav");
  ASSERT_TRUE(waitUntil([&] { return heardThePassage(); }, kEngineDeadline)) << words;
  EXPECT_EQ(lowered().find("zestril"), std::string::npos) << words;
  ASSERT_NO_FATAL_FAILURE(pressToStop());
  shutDown();
  relay.attach(nullptr, nullptr);
}

// The macro list as the shell feeds it, loaded from the proxy's macro
// endpoints through the real HTTP client: the session's command hints carry
// the loaded macros' multi-word triggers, and a macro created during the
// session is sent to the engine at once, which acknowledges it.
TEST_F(DictationIntegrationTest, AMacroCreatedDuringASessionReachesTheEnginesCommandHints) {
  proxyArguments = {"--account-token", kAccountToken};
  ASSERT_NO_FATAL_FAILURE(startOverPulseAudio());
  QNetworkAccessManager network;
  HttpClient http({.baseUrl = proxy->apiUrl, .headers = {{"Authorization", std::string("Bearer ") + kAccountToken}}},
                  network);
  MacroApi api(http);
  test::MacroStack macros{api};
  const auto loaded = awaitTask(macros.viewModel.loadCacheFirst(), kEngineDeadline);
  ASSERT_TRUE(loaded && loaded->ok());
  macroFeeds = macroControllerFeeds(macros.viewModel);
  buildController();
  ASSERT_NO_FATAL_FAILURE(pressOnTheSavedMicrophone());

  // The phrases of each configuration the app sent, once the engine
  // answered it with success; of those it did not, none.
  const auto acknowledgedPhrases = [this] {
    std::vector<std::vector<std::string>> out;
    const std::vector<base::Json> replies = sockets.receivedOfType("commands.configure.response");
    for (const base::Json& sent : sockets.sentOfType("commands.configure")) {
      const std::string id = sent.value("request_id", "");
      const bool acknowledged = std::any_of(replies.begin(), replies.end(), [&](const base::Json& reply) {
        return reply.value("request_id", "") == id && reply.value("success", false);
      });
      if (acknowledged) out.push_back(sent.value("phrases", std::vector<std::string>()));
    }
    return out;
  };
  const auto anyCarries = [&](const std::string& phrase) {
    const std::vector<std::vector<std::string>> all = acknowledgedPhrases();
    return std::any_of(all.begin(), all.end(), [&](const std::vector<std::string>& phrases) {
      return std::find(phrases.begin(), phrases.end(), phrase) != phrases.end();
    });
  };
  // The account's voice macro on the server.
  ASSERT_TRUE(waitUntil([&] { return anyCarries("knee exam"); }, kEngineDeadline))
      << testing::PrintToString(acknowledgedPhrases());
  EXPECT_FALSE(anyCarries("hip exam left"));

  const auto created =
      awaitTask(macros.viewModel.createMacro(U"hip exam left", std::nullopt, U"Hip: normal.", U"STATIC_TEXT", {}),
                kEngineDeadline);
  ASSERT_TRUE(created && *created);
  EXPECT_TRUE(waitUntil([&] { return anyCarries("hip exam left"); }, kEngineDeadline))
      << testing::PrintToString(acknowledgedPhrases());
  EXPECT_TRUE(anyCarries("knee exam"));
  EXPECT_FALSE(loggedStarting("Failed to push command hints"));
  ASSERT_NO_FATAL_FAILURE(pressToStop());
  shutDown();
}

}  // namespace
}  // namespace app
