// Dictation into a text field of the main window, end to end, on the X
// display: the user clicks the field of a page of the main window (XTest),
// the program's dictation world over the real engine child starts a
// dictation, the short passage is played into the private PulseAudio
// daemon the engine's microphone hears, the development proxy replays its
// transcript, and the field is read back over the accessibility bus by a
// reader in a process of its own, as an assistive technology reads it. The
// last turn's final revision reaches the field only through its turn
// reconcile, which the app acknowledges; the frames it sent show the
// acknowledgements.
// Typed keys read back the same way show the harness itself. The Audio
// Settings screen over the program's own recorder hears the passage on the
// same daemon, and the "pulse" device chosen there is what the engine opens
// at the next dictation.
#include <QAccessible>
#include <QQuickItem>
#include <QQuickWindow>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/time/scheduler.h"
#include "app/dictation/dictation_world.h"
#include "app/engine_link/engine_link_world.h"
#include "app/hotkeys/audio/audio_device_monitor.h"
#include "app/hotkeys/audio/audio_settings_screen_model.h"
#include "app/hotkeys/audio/audio_settings_view_model.h"
#include "app/hotkeys/audio/local_audio_settings.h"
#include "app/hotkeys/audio/mic_selection_coordinator.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/desktop/support/accessible_reads.h"
#include "app/tests/desktop/support/desktop_test_host.h"
#include "app/tests/desktop/support/window_text_automation.h"
#include "app/tests/engine_link/fakes/pulse_audio_room.h"
#include "app/tests/engine_link/fakes/real_engine_rig.h"
#include "app/tests/engine_link/fakes/watched_link_sockets.h"
#include "app/tests/store/db/support/run_task.h"
#include "app/tests/store/db/support/signed_in_store.h"
#include "base/json.h"
#include "platform/tests/fakes/temp_dir.h"
#include "runner/tests/integration/x_keyboard.h"
#include "runner/tests/integration/x_pointer.h"
#include "uiruntime/plugins/audio_recorder/portaudio_audio_recorder.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

namespace fs = std::filesystem;
using test::kEngineDeadline;
using uiruntime::testing::awaitTask;
using uiruntime::testing::waitUntil;

// The field's accessible name, which the reader looks for.
constexpr char kFieldName[] = "Note";

// One inject.commit as the engine sent it.
struct SentCommit {
  std::string id;
  std::int64_t emitSeq = 0;
};

class DictationIntoFieldOnX : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "runs on an X display (xvfb-run)";
    ASSERT_EQ(qgetenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), "1")
        << "runs with the window's objects on the accessibility bus";
    QString error;
    const QUrl page = QUrl::fromLocalFile(QStringLiteral(APP_DESKTOP_TEST_QML_DIR "/NoteFieldPage.qml"));
    ASSERT_NE(host.engine().showScreen(page, &error), nullptr) << error.toStdString();
    field = host.engine().screen()->findChild<QQuickItem*>(QStringLiteral("noteField"));
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(host.showFocused());
    ASSERT_TRUE(pointer.connected() && keyboard.connected()) << "no XTest on the display";
  }

  void TearDown() override {
    if (!HasFailure()) return;
    for (const LogRecord& r : logs.sink->records) {
      std::fprintf(stderr, "%s %s\n", r.loggerName.c_str(), r.message.c_str());
    }
    if (proxy) std::fprintf(stderr, "proxy: %s\n", proxy->program.output().c_str());
  }

  // The user's click in the middle of the field: it takes the keyboard.
  void clickTheField() {
    ASSERT_TRUE(test::clickToFocus(pointer, host.window(), *field)) << "the click did not focus the field";
  }

  std::string fieldText() const { return field->property("text").toString().toStdString(); }

  // The field as the accessibility bus gives it.
  test::AccessibleRead readTheFieldOverTheBus() {
    return test::readFieldOverTheBus(QString::fromUtf8(kFieldName), kEngineDeadline);
  }

  // The passage, the proxy replaying it, the room the engine hears and the
  // engine link's world with its engine child, connected.
  void startTheEngine() {
    home = dir.path() / "home";
    fs::create_directories(home);
    const std::optional<std::string> unmade = test::makeShortPassage(work);
    ASSERT_FALSE(unmade) << *unmade;
    room = std::make_unique<test::PulseAudioRoom>(dir.path() / "room");
    ASSERT_TRUE(room->error().empty()) << room->error();
    proxy = std::make_unique<test::ReplayProxy>(work / "short.script", home);
    ASSERT_TRUE(proxy->ready()) << proxy->program.output();
    // Turn replacement is on, as the program runs it; the engine's default
    // microphone is the room's.
    const std::map<std::string, std::string> extra{{"U3PRO_TURN_REPLACE_ENABLED", "1"},
                                                   {"PULSE_SERVER", room->server()}};
    EngineLinkSettings settings = test::realEngineSettings(dir.path(), home, proxy->wsUrl, proxy->apiUrl,
                                                           std::get<int>(pickEphemeralPort()), logs.service, extra);
    settings.linkSockets = &sockets;
    link = std::make_unique<EngineLinkWorld>(logs.service, std::move(settings));
    const auto started = awaitTask(link->process().ensureRunning(), kEngineDeadline);
    ASSERT_TRUE(started && started->ok()) << (started ? toUtf8(started->failure().message()) : "no answer");
    ASSERT_TRUE(waitUntil([&] { return link->client().state()->connection == EngineConnectionState::connected; },
                          kEngineDeadline));
    CorvaneClient& client = link->client();
    client.commits.listen([this](const InjectCommitEvent& commit) {
      sent.push_back({toUtf8(commit->commitId), commit->emitSeq});
    });
    client.turnTimings.listen([this](const TurnTimingEvent& row) { turnRows.push_back(row->payload.get()); });
    client.turnReconciles.listen([this](const TurnReconcileEvent& event) {
      if (event->turnOrder) reconciledTurns.push_back(*event->turnOrder);
    });
  }

  // The program's dictation world over the link, for a signed-in user,
  // typing through the app-wide text automation as the program builds it:
  // the module's own focused field of the main window through the in-app
  // field editor, else the desktop's field, whose side of the text channel
  // this program does not have yet (every call unanswered). `audio`: the
  // saved microphone choice and the devices; none: nothing saved.
  void buildTheDictationWorld(AudioSettings* audio = nullptr) {
    automation = std::make_unique<TextAutomation>(test::windowTextAutomation(host.window(), logs.service));
    world = std::make_unique<DictationWorld>(DictationWorldDeps{
        .client = link->client(),
        .clock = link->clock(),
        .currentSttMode = link->currentSttMode(),
        .logger = logs.service,
        .logging = logs.service,
        .automation = *automation,
        .transcript = transcript,
        .hasStoredLogin = [] { return true; },
        .sttInputs = [] { return SessionSttInputs{.appEnv = {}, .storedSyncApiValue = std::nullopt, .activeJwt = base::Secret("development")}; },
        .audioSettings = audio,
    });
  }

  DareduzivSessionController& controller() { return world->controller(); }
  DareduzivStatus status() { return controller().state().status; }

  // Whether a line the engine wrote holds `text`.
  bool engineSaid(const std::string& text) const {
    return std::any_of(logs.sink->records.begin(), logs.sink->records.end(),
                       [&](const LogRecord& r) { return r.message.find(text) != std::string::npos; });
  }

  // Each commit the engine sent, in the engine's rows of its turns, with
  // the app's acknowledgement and the time it was typed; in no two rows.
  void expectEachCommitAcknowledgedOnceWithItsTiming() {
    ASSERT_FALSE(sent.empty());
    // A turn's row comes once its last commit was acknowledged.
    const auto inRows = [this](const std::string& id) {
      return std::any_of(turnRows.begin(), turnRows.end(), [&](const base::Json& row) {
        const base::Json commits = row.value("commits", base::Json::array());
        return std::any_of(commits.begin(), commits.end(),
                           [&](const base::Json& commit) { return commit.value("commit_id", "") == id; });
      });
    };
    EXPECT_TRUE(waitUntil(
        [&] { return std::all_of(sent.begin(), sent.end(), [&](const SentCommit& c) { return inRows(c.id); }); },
        kEngineDeadline));
    std::map<std::string, int> rowsOf;
    std::map<std::string, base::Json> timingOf;
    for (const base::Json& row : turnRows) {
      for (const base::Json& commit : row.value("commits", base::Json::array())) {
        const std::string id = commit.value("commit_id", "");
        ++rowsOf[id];
        timingOf[id] = commit;
      }
    }
    std::set<std::string> ids;
    for (const SentCommit& commit : sent) {
      EXPECT_TRUE(ids.insert(commit.id).second) << commit.id << " sent twice";
      EXPECT_EQ(rowsOf[commit.id], 1) << commit.id;
      const base::Json& timing = timingOf[commit.id];
      EXPECT_FALSE(timing.value("ack_ts_ms", base::Json()).is_null()) << commit.id << " not acknowledged";
      EXPECT_FALSE(timing.value("injected_ts_ms", base::Json()).is_null())
          << commit.id << " acknowledged without the time it was typed: " << timing.dump();
    }
  }

  // Each turn the engine reconciled acknowledged once, with the time the
  // app applied it; and at least one turn's final written over what it
  // typed.
  void expectEachReconcileAcknowledgedWithItsTime() {
    ASSERT_FALSE(reconciledTurns.empty()) << "the engine sent no turn reconcile";
    const auto acknowledged = [this] {
      std::map<std::int64_t, int> acks;
      for (const base::Json& ack : sockets.sentOfType("inject.turn_reconcile.ack")) {
        ++acks[ack.value("turn_order", std::int64_t{-1})];
      }
      return acks;
    };
    EXPECT_TRUE(waitUntil(
        [&] {
          const std::map<std::int64_t, int> acks = acknowledged();
          return std::all_of(reconciledTurns.begin(), reconciledTurns.end(),
                             [&](std::int64_t turn) { return acks.contains(turn); });
        },
        kEngineDeadline));
    const std::map<std::int64_t, int> acks = acknowledged();
    for (const std::int64_t turn : reconciledTurns) EXPECT_EQ(acks.count(turn) ? acks.at(turn) : 0, 1) << turn;
    for (const base::Json& ack : sockets.sentOfType("inject.turn_reconcile.ack")) {
      const base::Json timing = ack.value("timing", base::Json());
      ASSERT_TRUE(timing.is_object()) << ack.dump();
      EXPECT_EQ(timing.size(), 1u) << ack.dump();
      EXPECT_TRUE(timing.value("applied_ts_ms", base::Json()).is_number_integer()) << ack.dump();
      EXPECT_GT(timing.value("applied_ts_ms", std::int64_t{0}), 0) << ack.dump();
    }
    bool applied = false;
    for (const std::string& line : logs.messages("TextInjectionOrchestrator", LogLevel::info)) {
      if (!line.starts_with("Turn reconcile outcome:")) continue;
      EXPECT_NE(line.find("outcome=applied"), std::string::npos) << line;
      applied = applied || line.find("outcome=applied") != std::string::npos;
    }
    EXPECT_TRUE(applied) << "no turn was replaced by its final";
  }

  test::WatchedLinkSockets sockets;
  std::vector<std::int64_t> reconciledTurns;
  test::DesktopTestHost host{{"com.ovelin/ui_automation"}};
  QQuickItem* field = nullptr;
  runner::testing::XPointer pointer;
  runner::testing::XKeyboard keyboard;

  platform::testing::TempDir dir;
  fs::path home;
  fs::path work = dir.path() / "passage";
  test::RecordedLogging logs;
  std::unique_ptr<test::PulseAudioRoom> room;
  std::unique_ptr<test::ReplayProxy> proxy;
  std::unique_ptr<EngineLinkWorld> link;
  std::vector<SentCommit> sent;
  std::vector<base::Json> turnRows;
  std::unique_ptr<TextAutomation> automation;
  TranscriptProcessor transcript{logs.service};
  std::unique_ptr<DictationWorld> world;
};

TEST_F(DictationIntoFieldOnX, KeysTypedIntoTheClickedFieldReadBackOverTheAccessibilityBus) {
  // Nothing typed yet: the bus gives the empty field.
  const test::AccessibleRead empty = readTheFieldOverTheBus();
  ASSERT_TRUE(empty.text) << empty.problem;
  EXPECT_EQ(*empty.text, "");

  ASSERT_NO_FATAL_FAILURE(clickTheField());
  const std::string typed = "Bp 120/80\nok";
  ASSERT_TRUE(keyboard.type(typed));
  ASSERT_TRUE(waitUntil([&] { return fieldText() == typed; })) << fieldText();
  const test::AccessibleRead read = readTheFieldOverTheBus();
  ASSERT_TRUE(read.text) << read.problem;
  EXPECT_EQ(*read.text, typed);
}

TEST_F(DictationIntoFieldOnX, TheDictatedPassageReadsBackFromTheClickedField) {
  ASSERT_NO_FATAL_FAILURE(startTheEngine());
  buildTheDictationWorld();
  ASSERT_NO_FATAL_FAILURE(clickTheField());

  controller().startDareduziv("icon_click", true);
  ASSERT_TRUE(waitUntil([&] { return status() == DareduzivStatus::active; }, kEngineDeadline))
      << memberName(status()) << " " << controller().state().errorMessage.value_or("");
  room->play(work / "short.wav");
  // The whole passage in the field, its last stretch's forced cut with its
  // period included and the dose as that stretch's final revised it (only
  // the turn's reconcile writes it); a text that never comes right is read
  // back below.
  const std::string expected = test::shortPassageText();
  waitUntil([&] { return fieldText() == expected; }, kEngineDeadline);

  // The stop drains the engine: nothing arrives after it.
  controller().stopDareduziv("hotkey");
  EXPECT_TRUE(waitUntil([&] { return status() == DareduzivStatus::idle; }, kEngineDeadline)) << memberName(status());
  const test::AccessibleRead read = readTheFieldOverTheBus();
  ASSERT_TRUE(read.text) << read.problem;
  EXPECT_EQ(*read.text, expected);
  EXPECT_TRUE(field->hasActiveFocus());
  expectEachCommitAcknowledgedOnceWithItsTiming();
  expectEachReconcileAcknowledgedWithItsTime();

  world.reset();
  const auto shut = awaitTask(link->process().shutdown(), kEngineDeadline);
  EXPECT_TRUE(shut && shut->ok());
}

// The Audio Settings screen's model over the program's own recorder
// (PortAudio's ALSA devices, in this process) on the room's daemon: the
// "pulse" device chosen there, its level test passes 0.3 while the passage
// plays, and the next dictation names that device to the engine, which
// opens it and no other.
TEST_F(DictationIntoFieldOnX, TheAudioSettingsLevelHearsThePulseDeviceChosenThereAndTheEngineOpensItExactly) {
  ASSERT_NO_FATAL_FAILURE(startTheEngine());
  const corvane::test::PulseClientScope heardHere(room->daemon());
  const uiruntime::AudioRecorderFactory recorders = uiruntime::PortAudioAudioRecorder::factory();
  test::SignedInStore store;
  store.init();
  QtScheduler scheduler;
  LocalAudioSettings settings(store.secure, recorders, logs.service);
  LocalAudioDeviceMonitor monitor(settings, recorders, scheduler, logs.service, [] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch());
  });
  MicSelectionCoordinator coordinator(settings, monitor);
  AudioSettingsViewModel vm(settings, monitor, coordinator, recorders, scheduler);
  AudioSettingsScreenModel screen(vm);
  test::runTask(monitor.start());
  test::runTask(vm.initialize());
  ASSERT_FALSE(vm.state().isLoading);
  ASSERT_EQ(vm.state().errorMessage, std::nullopt);
  const std::vector<LocalInputDevice>& listed = vm.state().devices;
  const auto found =
      std::find_if(listed.begin(), listed.end(), [](const LocalInputDevice& d) { return d->id == U"alsa:pulse"; });
  ASSERT_NE(found, listed.end()) << listed.size() << " devices listed, none of them \"pulse\"";
  const LocalInputDevice chosen = *found;
  EXPECT_EQ(chosen->label, U"pulse");
  // The screen's drop-down saves its choice even when it is the device
  // shown already (the first one, while nothing was saved).
  test::runTask(vm.selectDevice(chosen));
  EXPECT_EQ(vm.state().selectedDevice, std::optional(chosen));
  EXPECT_EQ(vm.state().errorMessage, std::nullopt);

  test::runTask(vm.startTest());
  ASSERT_TRUE(vm.state().isTesting);
  room->play(work / "short.wav");
  double loudest = 0.0;
  EXPECT_TRUE(waitUntil(
      [&] {
        loudest = std::max(loudest, screen.level());
        return loudest > 0.3;
      },
      kEngineDeadline))
      << "the loudest level shown was " << loudest;
  vm.stopTest();
  EXPECT_FALSE(vm.state().isTesting);

  // The dictation reads the choice from the store, and the engine matches
  // the recorder's name to its own device.
  buildTheDictationWorld(&settings);
  ASSERT_NO_FATAL_FAILURE(clickTheField());
  controller().startDareduziv("icon_click", true);
  ASSERT_TRUE(waitUntil([&] { return status() == DareduzivStatus::active; }, kEngineDeadline))
      << memberName(status()) << " " << controller().state().errorMessage.value_or("");
  const std::vector<base::Json> selections = sockets.sentOfType("audio.select_device");
  ASSERT_FALSE(selections.empty());
  EXPECT_EQ(selections.back().value("device_name", ""), "pulse") << selections.back().dump();
  EXPECT_EQ(selections.back().value("require_exact_open", false), true) << selections.back().dump();
  ASSERT_TRUE(waitUntil([&] { return engineSaid("Audio pipeline started ("); }, kEngineDeadline));
  EXPECT_TRUE(engineSaid("opened_device=pulse,"));
  EXPECT_FALSE(engineSaid("Mic startup fell back"));

  controller().stopDareduziv("hotkey");
  EXPECT_TRUE(waitUntil([&] { return status() == DareduzivStatus::idle; }, kEngineDeadline)) << memberName(status());
  world.reset();
  vm.dispose();
  const auto shut = awaitTask(link->process().shutdown(), kEngineDeadline);
  EXPECT_TRUE(shut && shut->ok());
}

}  // namespace
}  // namespace app
