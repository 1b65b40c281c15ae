// The program's composition of the dictation controller: over the engine
// link with the null forms of the features it uses, a start goes to the
// engine with its default microphone, and a stop ends the session once the
// engine has drained it.
#include "app/dictation/dictation_world.h"

#include <gtest/gtest.h>

#include "app/account/settings/dareduziv_setting_toggles.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/injection/in_app_text_target.h"
#include "app/injection/orchestrator/injection_world.h"
#include "app/injection/transcript/transcript_processor.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/memory_preferences.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/dictation/fakes/field_fakes.h"
#include "app/tests/dictation/fakes/scripted_session_edges.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/postedit/fakes/scripted_account_store.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "base/text_forms.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

// The desktop program's clipboard as the host fake keeps it.
class HostClipboard final : public TextClipboard {
 public:
  explicit HostClipboard(std::optional<Text>& text) : text_(text) {}
  QCoro::Task<Outcome<std::optional<Text>>> readText() override {
    std::optional<Text> read = text_;
    co_return read;
  }
  QCoro::Task<Outcome<Unit>> writeText(Text text) override {
    text_ = std::move(text);
    co_return Unit();
  }

 private:
  std::optional<Text>& text_;
};

struct DictationWorldTest : ::testing::Test {
  // With `desktopField` the desktop program's side of the text channel is
  // there, over one focused field.
  // With `padToggle` the account page's scratchpad switches are there, the
  // account holding no value for them.
  // With `uploads` the program's upload links are there, the backend
  // answering every signed-URL request with two addresses.
  explicit DictationWorldTest(bool testMode = false, bool desktopField = false, bool padToggle = false,
                              bool uploads = false)
      : testMode(testMode), desktopField(desktopField), padToggle(padToggle), uploads(uploads) {}
  void TearDown() override {
    clock.advance(60s);
    drainEvents();
  }
  std::optional<base::Json> lastSent(const std::string& type) {
    std::optional<base::Json> found;
    for (const std::string& text : sockets.last().sent) {
      base::Json frame = base::Json::parse(text);
      if (frame.value("type", "") == type) found = std::move(frame);
    }
    return found;
  }

  // A session the engine started; its session.start request.
  base::Json startActiveSession() {
    world.controller().startDareduziv("icon_click", true);
    EXPECT_TRUE(waitUntil([&] { return !sockets.sockets.empty(); }));
    openSocket(sockets.last());
    EXPECT_TRUE(waitUntil([&] { return lastSent("session.start").has_value(); }));
    const base::Json start = *lastSent("session.start");
    receive(sockets.last(), base::Json{{"type", "session.start.response"},
                                       {"request_id", start["request_id"]},
                                       {"success", true},
                                       {"opened_device", {{"device_id", "0"}, {"device_name", "default"}}}}
                                .dump());
    EXPECT_TRUE(waitUntil([&] { return world.controller().state().status == DareduzivStatus::active; }));
    return start;
  }

  bool hasLogged(const std::string& line) const {
    const auto all = logger.messages();
    return std::find(all.begin(), all.end(), line) != all.end();
  }
  // Waits until the logger holds this line.
  bool logsLine(const std::string& line) {
    return waitUntil([&] { return hasLogged(line); });
  }
  // A Flow session with its words, stopped and drained by the engine.
  void stopAFlowSession() {
    const base::Json start = startActiveSession();
    world.controller().setFlowSession(true);
    world.controller().updateState([](const DareduzivState& s) {
      DareduzivState next = s.copyWith();
      next.transcript = std::string("bp 120/80");
      return next;
    });
    world.controller().stopDareduziv("hotkey");
    ASSERT_TRUE(waitUntil([&] { return lastSent("session.stop").has_value(); }));
    receive(sockets.last(), base::Json{{"type", "pipeline.stopped"},
                                       {"payload", {{"session_id", start["dareduziv_uuid"]}}}}
                                .dump());
  }

  // Stops the session by the hotkey, lets the engine end it, and waits
  // until its diagnostics went out.
  bool stopAndAwaitDiagnostics(const base::Json& start) {
    world.controller().stopDareduziv("hotkey");
    if (!waitUntil([&] { return lastSent("session.stop").has_value(); })) return false;
    receive(sockets.last(), base::Json{{"type", "pipeline.stopped"},
                                       {"payload", {{"session_id", start["dareduziv_uuid"]}}}}
                                .dump());
    return advanceUntil([&] { return !records->diagnosed.empty(); });
  }

  // Moves the fake clock on in small steps until `done` holds, at most a
  // minute of it.
  bool advanceUntil(const std::function<bool()>& done) {
    for (int step = 0; step < 3000 && !done(); ++step) {
      clock.advance(20ms);
      drainEvents();
    }
    return done();
  }
  void sendCommit(const base::Json& start, const std::string& id, const std::string& text, int seq) {
    receive(sockets.last(), base::Json{{"type", "inject.commit"},
                                       {"payload",
                                        {{"commit_id", id},
                                         {"text", text},
                                         {"session_id", start["dareduziv_uuid"]},
                                         {"emit_seq", seq}}}}
                                .dump());
  }
  bool acknowledged(const std::string& id) {
    for (const std::string& text : sockets.last().sent) {
      const base::Json frame = base::Json::parse(text);
      if (frame.value("type", "") == "inject.ack" && frame.dump().find(id) != std::string::npos) return true;
    }
    return false;
  }

  const bool testMode;
  const bool desktopField;
  const bool padToggle;
  const bool uploads;
  std::vector<base::Json> signedUrlBodies;
  test::FakeField field{U"Chest clear"};
  test::FakeUiAutomationHost host{field};
  // The scratchpad's calls on the same channel: the host names its
  // foreground application; the rest it does not serve.
  ChannelInvoke scratchpadChannel() {
    return [this](std::string method, uiruntime::ChannelValue arguments)
               -> QCoro::Task<std::optional<uiruntime::MethodResult>> {
      if (method == "getForegroundAppExe") co_return uiruntime::MethodResult::success(std::string("gedit"));
      co_return co_await host.invoke()(std::move(method), std::move(arguments));
    };
  }
  test::FakeEngineClock clock;
  test::FakeSocketFactory sockets;
  test::RecordedLogging linkLogs;
  CorvaneClient client{clock, sockets, linkLogs.service};
  CurrentSttMode mode;
  test::CapturingLogger logger;
  // The desktop's side of the text channel is not there: every call of the
  // local datasource goes unanswered.
  std::shared_ptr<TextDatasource> desktop = std::make_shared<LocalTextDatasource>(
      desktopField ? host.invoke()
                   : ChannelInvoke([](std::string, uiruntime::ChannelValue)
                                       -> QCoro::Task<std::optional<uiruntime::MethodResult>> { co_return std::nullopt; }));
  TextAutomation automation{[this] { return desktop; }, linkLogs.service};
  TranscriptProcessor transcript{linkLogs.service};
  bool signedIn = true;
  // What the session's speech-mode choice reads besides its flags.
  SessionSttInputs sttInputs;
  DetachedTasks settingTasks;
  ScratchpadEnabled padEnabled{SettingStores{.logging = linkLogs.service}, settingTasks};
  ScratchpadAlwaysOn padAlwaysOn{SettingStores{.logging = linkLogs.service}, settingTasks};
  // The account's cached record (none: the clean-up off) and
  // speak-your-own-punctuation, kept on the device.
  test::ScriptedAccountStore accounts;
  test::MemoryPreferences device;
  NoAutoPunctuationSetting punctuationSetting{SettingStores{.device = &device, .logging = linkLogs.service}};
  NoAutoPunctuation punctuation{punctuationSetting, settingTasks, linkLogs.service};
  // The program's practice field that takes dictation: none registered
  // unless a test registers one.
  bool practiceFieldFocused = false;
  std::shared_ptr<InAppTextTargetRegistry> inAppTargets =
      std::make_shared<InAppTextTargetRegistry>([this] { return practiceFieldFocused; });
  // Where the finished sessions go: what was saved and their diagnostics.
  std::shared_ptr<test::RecordingSessionRecords> records = std::make_shared<test::RecordingSessionRecords>();
  DictationWorld world{DictationWorldDeps{.client = client,
                                          .clock = clock,
                                          .currentSttMode = mode,
                                          .logger = logger,
                                          .logging = linkLogs.service,
                                          .automation = automation,
                                          .transcript = transcript,
                                          .hasStoredLogin = [this] { return signedIn; },
                                          .sttInputs = [this] { return sttInputs; },
                                          .buildChannel = "production",
                                          .testMode = testMode,
                                          .records = records,
                                          .accountRecords = [this]() -> AccountRecordStore* { return &accounts; },
                                          .toggles = {.punctuation = &punctuation,
                                                      .scratchpadEnabled = padToggle ? &padEnabled : nullptr,
                                                      .scratchpadAlwaysOn = padToggle ? &padAlwaysOn : nullptr},
                                          .scratchpadChannel = desktopField ? scratchpadChannel() : ChannelInvoke(),
                                          .setNativeFocusWatch =
                                              [this](bool enabled) {
                                                return static_cast<LocalTextDatasource&>(*desktop)
                                                    .setFocusWatchEnabled(enabled);
                                              },
                                          .clipboard = desktopField
                                                           ? std::make_shared<HostClipboard>(host.clipboard)
                                                           : std::shared_ptr<TextClipboard>(),
                                          .inAppTarget = inAppTargets,
                                          .postSignedUrls = uploads ? postSignedUrls() : nullptr,
                                          .uploadIdentity = [] { return std::string("1001:token"); },
                                          .uploadsEnabled = [] { return true; }}};

  std::function<QCoro::Task<Outcome<base::Json>>(base::Json)> postSignedUrls() {
    return [this](base::Json body) -> QCoro::Task<Outcome<base::Json>> {
      signedUrlBodies.push_back(body);
      const std::string id = body.value("upload_session_id", "");
      co_return Outcome<base::Json>(base::Json{
          {"signed_urls_map",
           {{"session.wav", "https://storage.example/" + id + "/session.wav?sig=1"},
            {"session.json", "https://storage.example/" + id + "/session.json?sig=2"}}}});
    };
  }
};

struct UploadingDictationWorldTest : DictationWorldTest {
  UploadingDictationWorldTest() : DictationWorldTest(false, false, false, true) {}
};

struct ScratchpadWorldTest : DictationWorldTest {
  ScratchpadWorldTest() : DictationWorldTest(false, true) {}
};

// The desktop program's side of the text channel over one focused field.
struct LiveFieldWorldTest : DictationWorldTest {
  LiveFieldWorldTest() : DictationWorldTest(false, true) {}
  void sendTurnCommit(const base::Json& start, const std::string& id, const std::string& text, int seq, int turn) {
    receive(sockets.last(), base::Json{{"type", "inject.commit"},
                                       {"payload",
                                        {{"commit_id", id},
                                         {"text", text},
                                         {"session_id", start["dareduziv_uuid"]},
                                         {"emit_seq", seq},
                                         {"turn_order", turn}}}}
                                .dump());
  }
  std::size_t reconcileAcks() {
    std::size_t acks = 0;
    for (const std::string& text : sockets.last().sent) {
      if (base::Json::parse(text).value("type", "") == "inject.turn_reconcile.ack") ++acks;
    }
    return acks;
  }
};

struct ScratchpadToggleWorldTest : DictationWorldTest {
  ScratchpadToggleWorldTest() : DictationWorldTest(false, true, true) {}
};

struct TestModeDictationWorldTest : DictationWorldTest {
  TestModeDictationWorldTest() : DictationWorldTest(true) {}
};

// The clean-up rewrites punctuation: while the user speaks their own it
// stays off, and it is back once that is turned off.
TEST_F(DictationWorldTest, TheBackgroundCleanUpIsOffWhileTheUserSpeaksTheirOwnPunctuation) {
  accounts.cache(CachedAccountRecord{.accountId = 7, .preferences = base::Json{{"dareduziv_background_edit", true}}});
  ASSERT_TRUE(world.backgroundPostEdit().isEnabled());
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "own punctuation on" : "off again");
    const std::optional<std::optional<std::string>> saved = awaitTask(punctuation.change(own));
    ASSERT_TRUE(saved && !*saved);
    EXPECT_EQ(world.backgroundPostEdit().isEnabled(), !own);
  }
}

TEST_F(DictationWorldTest, AStartReachesTheEngineAndAStopEndsIt) {
  DareduzivController& controller = world.controller();
  const base::Json start = startActiveSession();
  EXPECT_FALSE(start.contains("audio_source"));
  EXPECT_EQ(start["stt_mode"], "ASSEMBLY");
  EXPECT_EQ(mode.value(), "ASSEMBLY");
  controller.stopDareduziv("hotkey");
  ASSERT_TRUE(waitUntil([&] { return lastSent("session.stop").has_value(); }));
  EXPECT_EQ(controller.state().status, DareduzivStatus::stopping);
  receive(sockets.last(), base::Json{{"type", "pipeline.stopped"},
                                     {"payload", {{"session_id", start["dareduziv_uuid"]}}}}
                              .dump());
  EXPECT_TRUE(waitUntil([&] { return controller.state().status == DareduzivStatus::idle; }));
}

// The program's recordings leave the machine: the addresses fetched when
// the link came up go to the engine with the session's start, under the
// dictation id they were asked for.
TEST_F(UploadingDictationWorldTest, TheUploadAddressesReachTheEngineWithTheStart) {
  const base::Json start = startActiveSession();
  ASSERT_FALSE(signedUrlBodies.empty());
  const std::string id = signedUrlBodies.front()["upload_session_id"];
  EXPECT_EQ(signedUrlBodies.front()["filenames"], base::Json::array({"session.wav", "session.json"}));
  EXPECT_EQ(start.value("wav_signed_url", ""), "https://storage.example/" + id + "/session.wav?sig=1");
  EXPECT_EQ(start.value("meta_signed_url", ""), "https://storage.example/" + id + "/session.json?sig=2");
  EXPECT_EQ(start.value("dareduziv_uuid", ""), id);
}

// A start tells the engine the build's channel, and the session's speech
// mode and token come from what the program stores and acts with.
TEST_F(DictationWorldTest, AStartCarriesTheBuildsChannelTheStoredSpeechModeAndTheToken) {
  sttInputs = SessionSttInputs{.appEnv = {}, .storedSyncApiValue = "true", .activeJwt = base::Secret("user-token")};
  const base::Json start = startActiveSession();
  EXPECT_EQ(start.value("build_channel", ""), "production");
  EXPECT_EQ(start.value("stt_mode", ""), "ASSEMBLY_SYNC");
  EXPECT_EQ(start.value("auth_token", ""), "user-token");
  EXPECT_EQ(mode.value(), "ASSEMBLY_SYNC");
}

TEST_F(DictationWorldTest, SignedOutNoStartReachesTheEngine) {
  signedIn = false;
  const auto outcome = awaitTask(world.controller().start({.trigger = "hotkey"}));
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->ok());
  EXPECT_TRUE(sockets.sockets.empty());
}

// The program's controller finishes a Flow session with the program's edit
// modes: without a backend, Flow is not available.
// The program's log takes the controller's and the edit modes' debug
// lines, under the controller's tag.
TEST_F(DictationWorldTest, TheControllersAndTheEditModesDebugLinesReachTheLog) {
  const base::Json start = startActiveSession();
  sendCommit(start, "c1", "Cough.", 1);
  sendCommit(start, "c1", "Cough.", 1);
  const auto debugged = [&](const std::string& line) {
    const std::vector<std::string> lines = linkLogs.messages("Dareduziv", LogLevel::fine);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  };
  EXPECT_TRUE(waitUntil([&] { return debugged("Skipping duplicate commit c1"); }));
  world.controller().setFlowSession(true);
  world.controller().activateFlow();
  EXPECT_TRUE(debugged("Flow mode already active, ignoring duplicate activation"));
}

TEST_F(DictationWorldTest, AFlowStopWithoutABackendShowsFlowNotAvailable) {
  stopAFlowSession();
  EXPECT_TRUE(logsLine("Flow: mapper client not available"));
}

// A test-mode run maps from the canned mappings, backend or none: the fill
// goes on to the macro (none attached here).
TEST_F(TestModeDictationWorldTest, AFlowStopInATestModeRunFillsFromTheCannedMappings) {
  stopAFlowSession();
  EXPECT_TRUE(logsLine("Flow failed: Macro has no placeholders"));
  EXPECT_FALSE(hasLogged("Flow: mapper client not available"));
}

// The program's scratchpad controller is the one the session's end reaches:
// a pad open at the stop stays open and is no longer captured into.
TEST_F(DictationWorldTest, AStopKeepsTheProgramsOpenScratchpad) {
  const base::Json start = startActiveSession();
  world.scratchpad().updateState([](ScratchpadStateFields& next) {
    next.phase = ScratchpadPhase::open;
    next.enabled = true;
    next.capturing = true;
  });
  world.controller().stopDareduziv("hotkey");
  ASSERT_TRUE(waitUntil([&] { return lastSent("session.stop").has_value(); }));
  receive(sockets.last(), base::Json{{"type", "pipeline.stopped"},
                                     {"payload", {{"session_id", start["dareduziv_uuid"]}}}}
                              .dump());
  EXPECT_TRUE(logsLine("Session stopped with the scratchpad open (0 chars) \u2014 waiting for Transfer or Delete"));
  EXPECT_TRUE(waitUntil([&] { return world.controller().state().status == DareduzivStatus::idle; }));
  EXPECT_FALSE(world.scratchpad().state()->capturing);
  EXPECT_FALSE(world.scratchpad().state()->enabled);
  EXPECT_EQ(world.scratchpad().state()->phase, ScratchpadPhase::open);
}

// The controller follows the program's scratchpad from its start: armed to
// collect quietly, and no longer once it stands down.
TEST_F(DictationWorldTest, TheControllerHearsWhenTheScratchpadIsArmed) {
  EXPECT_FALSE(world.controller().scratchpadArmed());
  world.scratchpad().armForQuietCapture();
  EXPECT_TRUE(world.controller().scratchpadArmed());
  world.scratchpad().standDownIfArmed();
  EXPECT_FALSE(world.controller().scratchpadArmed());
}

// The Flow hotkey during a dictation that the pad captures marks Flow
// pending for the pad's words instead of stopping the dictation.
TEST_F(DictationWorldTest, TheFlowHotkeyWhileThePadCapturesMarksFlowPending) {
  startActiveSession();
  world.scratchpad().updateState([](ScratchpadStateFields& next) {
    next.phase = ScratchpadPhase::open;
    next.enabled = true;
    next.capturing = true;
  });
  world.hotkeys().onFlowHotkey();
  drainEvents();
  EXPECT_TRUE(world.controller().flowPending());
  EXPECT_FALSE(lastSent("session.stop").has_value()) << "the Flow hotkey stopped the pad's dictation";
  EXPECT_EQ(world.controller().state().status, DareduzivStatus::active);
}

// The program's commits go through the real injection side. With none of
// the module's own fields focused and no desktop side of the text channel,
// the typing fails cleanly: it is logged, nothing is acknowledged, and the
// session goes on.
TEST_F(DictationWorldTest, ACommitWithNoFieldToTypeIntoFailsCleanly) {
  const base::Json start = startActiveSession();
  receive(sockets.last(), base::Json{{"type", "inject.commit"},
                                     {"payload",
                                      {{"commit_id", "c1"},
                                       {"text", "Heart rate 72."},
                                       {"session_id", start["dareduziv_uuid"]},
                                       {"emit_seq", 1}}}}
                              .dump());
  const auto failed = [this] {
    for (const LogRecord& record : linkLogs.records()) {
      if (record.loggerName == "TextInjectionOrchestrator" &&
          record.message.starts_with("Fast path: failed to inject text: ")) {
        return true;
      }
    }
    return false;
  };
  EXPECT_TRUE(waitUntil(failed));
  EXPECT_FALSE(lastSent("inject.ack").has_value());
  EXPECT_EQ(world.controller().state().status, DareduzivStatus::active);
}

// The program's pad end to end over the desktop program's side of the
// channel: spoken "open the scratchpad" copies the focused field in,
// dictation then goes into the pad and not the field, and the overlay's
// Transfer writes the pad back over the field it came from, leaving the
// pasted text on the clipboard. The scratchpad setting itself stays off.
TEST_F(ScratchpadWorldTest, ThePadOpensByVoiceTakesDictationAndTransfersIntoTheField) {
  host.clipboard = U"the user's words";
  const base::Json start = startActiveSession();
  sendCommit(start, "c1", "Open the scratchpad.", 1);
  ASSERT_TRUE(advanceUntil([&] { return world.scratchpad().state()->phase == ScratchpadPhase::open; }));
  EXPECT_EQ(world.padBuffer().text(), U"Chest clear");
  EXPECT_TRUE(world.pad().padTargetOn());
  EXPECT_EQ(host.clipboard, std::optional<Text>(U"the user's words"));

  sendCommit(start, "c2", "No wheeze.", 2);
  ASSERT_TRUE(advanceUntil([&] { return acknowledged("c2"); }));
  const Text padText = world.padBuffer().text();
  // The pad continues the sentence the field held.
  EXPECT_EQ(padText, U"Chest clear no wheeze.");
  EXPECT_EQ(field.text(), U"Chest clear");

  world.scratchpad().requestTransferFromOverlay(false);
  ASSERT_TRUE(advanceUntil([&] { return world.scratchpad().state()->completedTransfers == 1; }));
  EXPECT_EQ(field.text(), padText);
  EXPECT_EQ(world.padBuffer().text(), U"");
  EXPECT_EQ(world.scratchpad().state()->phase, ScratchpadPhase::idle);
  EXPECT_FALSE(world.pad().padTargetOn());
  EXPECT_EQ(host.clipboard, std::optional<Text>(padText));
}

// The pad's end of a macro switches macro mode and Tab interception off
// on the desktop program that they were switched on through, also when
// the placeholder service no longer tracks a macro.
TEST_F(ScratchpadWorldTest, ClearingThePadSwitchesMacroModeOffWhereItWasSwitchedOn) {
  const auto switches = [this](const std::string& method) {
    std::vector<bool> seen;
    for (const test::FakeUiAutomationHost::Call& call : host.callsOf(method)) {
      const uiruntime::ChannelMap* arguments = call.arguments.map();
      const uiruntime::ChannelValue* active = arguments != nullptr ? arguments->find("active") : nullptr;
      seen.push_back(active != nullptr && *active == uiruntime::ChannelValue(true));
    }
    return seen;
  };
  const base::Json start = startActiveSession();
  sendCommit(start, "c1", "Open the scratchpad.", 1);
  ASSERT_TRUE(advanceUntil([&] { return world.scratchpad().state()->phase == ScratchpadPhase::open; }));
  ASSERT_TRUE(awaitTask(world.padBuffer().setMacroMode(true)).value_or(false));
  ASSERT_TRUE(awaitTask(world.padBuffer().setTabInterceptActive(true)).value_or(false));
  ASSERT_FALSE(world.injection().placeholders().tracksMacro());

  world.scratchpad().clearPad();
  EXPECT_TRUE(advanceUntil([&] {
    return switches("setMacroMode") == std::vector<bool>{true, false} &&
           switches("setTabInterceptActive") == std::vector<bool>{true, false};
  })) << "macro mode " << switches("setMacroMode").size() << ", intercept "
      << switches("setTabInterceptActive").size();
}

// Without the setting, the flag or a spoken open, a commit with no field
// does not arm the pad.
// A commit that waits behind an edit of the field that still runs is typed
// once that edit has ended.
TEST_F(ScratchpadWorldTest, ACommitBehindALongEditIsTypedAfterIt) {
  const base::Json start = startActiveSession();
  test::ManualGate slow;
  auto holding = world.injection().coordinator().run(U"placeholder.fill", [&slow](EditScope) -> QCoro::Task<Outcome<Unit>> {
    auto waiter = slow.wait();
    co_await waiter;
    co_return Unit{};
  });
  sendCommit(start, "c1", "heart rate 72", 1);
  // A minute of the fake clock: the commit waits all of it.
  EXPECT_FALSE(advanceUntil([&] { return field.utf8() != "Chest clear"; })) << field.utf8();
  slow.open();
  EXPECT_TRUE(advanceUntil([&] { return field.utf8().find("72") != std::string::npos; })) << field.utf8();
  const std::optional<Outcome<Unit>> held = awaitTask(std::move(holding));
  ASSERT_TRUE(held.has_value());
  EXPECT_TRUE(held->ok());
}

// The pad's focus watch puts its read off while a job that carries
// dictation is pending in the work queue; an edit of the field on its own
// (a placeholder's, a post-edit's) does not put it off.
TEST_F(DictationWorldTest, APendingDictationJobPutsThePadsFocusReadOff) {
  world.scratchpad().updateState([](ScratchpadStateFields& next) { next.capturing = true; });
  EXPECT_TRUE(world.scratchpad().mayEvaluateFocus());
  test::ManualGate slowEdit;
  auto editing = world.injection().coordinator().run(U"placeholder.tabNavFwd", [&slowEdit](EditScope) -> QCoro::Task<Outcome<Unit>> {
    auto waiter = slowEdit.wait();
    co_await waiter;
    co_return Unit{};
  });
  drainEvents();
  EXPECT_TRUE(world.scratchpad().mayEvaluateFocus()) << "an edit alone";
  test::ManualGate slowJob;
  std::function<QCoro::Task<>()> job = [&slowJob]() -> QCoro::Task<> {
    auto waiter = slowJob.wait();
    co_await waiter;
  };
  QCoro::Task<> queued = world.controller().queue().enqueue<void>(std::move(job), true);
  drainEvents();
  EXPECT_FALSE(world.scratchpad().mayEvaluateFocus()) << "a dictation job pending";
  slowEdit.open();
  const std::optional<Outcome<Unit>> edited = awaitTask(std::move(editing));
  ASSERT_TRUE(edited.has_value());
  EXPECT_FALSE(world.scratchpad().mayEvaluateFocus());
  slowJob.open();
  EXPECT_TRUE(waitUntil([&] { return world.controller().queue().pendingDareduzivJobs() == 0; }));
  EXPECT_TRUE(world.scratchpad().mayEvaluateFocus());
}

// A stopped session's reconcile that comes once the next session runs (its
// drain outlasted the press's wait) replaces that session's own turn: the
// next session numbers its turns from 0 again, and its turn of the same
// number keeps its words, and its later words of that turn are typed.
TEST_F(LiveFieldWorldTest, AStoppedSessionsLateReconcileReplacesItsOwnTurnNotTheNextSessions) {
  DareduzivController& controller = world.controller();
  field.placeCaret(static_cast<std::int64_t>(field.text().size()));
  const base::Json first = startActiveSession();
  sendTurnCommit(first, "a1", "Continue lisinopril 10 mg daily.", 1, 0);
  ASSERT_TRUE(advanceUntil([&] { return acknowledged("a1"); }));
  controller.stopDareduziv("hotkey");
  ASSERT_TRUE(waitUntil([&] { return lastSent("session.stop").has_value(); }));
  controller.startDareduziv("hotkey", true);
  ASSERT_TRUE(logsLine("Start requested while stopping — waiting for the last stop's drain (trigger=hotkey)"));
  const auto secondStart = [&] {
    const std::optional<base::Json> start = lastSent("session.start");
    return start && (*start)["request_id"] != first["request_id"];
  };
  ASSERT_TRUE(advanceUntil(secondStart));
  const base::Json second = *lastSent("session.start");
  receive(sockets.last(), base::Json{{"type", "session.start.response"},
                                     {"request_id", second["request_id"]},
                                     {"success", true},
                                     {"session_id", second["dareduziv_uuid"]},
                                     {"opened_device", {{"device_id", "0"}, {"device_name", "default"}}}}
                              .dump());
  ASSERT_TRUE(advanceUntil([&] { return controller.state().status == DareduzivStatus::active; }));
  sendTurnCommit(second, "b1", "Lungs are clear.", 1, 0);
  ASSERT_TRUE(advanceUntil([&] { return acknowledged("b1"); }));

  receive(sockets.last(), base::Json{{"type", "inject.turn_reconcile"},
                                     {"payload",
                                      {{"session_id", first["dareduziv_uuid"]},
                                       {"turn_order", 0},
                                       {"text", "Continue lisinopril 20 mg daily."},
                                       {"emit_seq", 2}}}}
                              .dump());
  ASSERT_TRUE(advanceUntil([&] { return reconcileAcks() == 1; }));
  sendTurnCommit(second, "b2", "Heart sounds are regular.", 2, 0);
  ASSERT_TRUE(advanceUntil([&] { return acknowledged("b2"); }));
  EXPECT_EQ(field.utf8(), "Chest clear Continue lisinopril 20 mg daily. Lungs are clear. Heart sounds are regular.");
  for (const LogRecord& record : linkLogs.records()) EXPECT_FALSE(record.message.starts_with("Dropping late commit"));
  receive(sockets.last(), base::Json{{"type", "pipeline.stopped"},
                                     {"payload", {{"session_id", first["dareduziv_uuid"]}}}}
                              .dump());
}

// The history keeps the note as the field holds it: a line that "next
// line" opened at the end of the text, in a commit of its own or between
// a commit's words, is a line break in the saved transcript too.
struct NoteLinesCase {
  const char* name;
  std::vector<std::string> commits;
  const char* note;
  friend void PrintTo(const NoteLinesCase& c, std::ostream* out) { *out << c.name; }
};
struct NoteLinesWorldTest : LiveFieldWorldTest, ::testing::WithParamInterface<NoteLinesCase> {};

TEST_P(NoteLinesWorldTest, TheHistoryKeepsTheLinesNextLineOpened) {
  field.reset(Text());
  const base::Json start = startActiveSession();
  int seq = 0;
  for (const std::string& text : GetParam().commits) {
    const std::string id = "c" + std::to_string(++seq);
    sendCommit(start, id, text, seq);
    ASSERT_TRUE(advanceUntil([&] { return acknowledged(id); }));
  }
  ASSERT_EQ(field.utf8(), GetParam().note);
  ASSERT_TRUE(stopAndAwaitDiagnostics(start));
  ASSERT_TRUE(advanceUntil([&] { return !records->saved.empty(); }));
  EXPECT_EQ(records->saved[0].text, GetParam().note);
}

INSTANTIATE_TEST_SUITE_P(
    Notes, NoteLinesWorldTest,
    ::testing::Values(
        NoteLinesCase{"ACommitOfItsOwn",
                      {"Heart rate 72, BP 130/80.", " next line", " Continue lisinopril 20 mg daily, recheck in 2 weeks."},
                      "Heart rate 72, BP 130/80.\nContinue lisinopril 20 mg daily, recheck in 2 weeks."},
        NoteLinesCase{"BetweenACommitsWords",
                      {"Continue lisinopril next line Follow up with urology."},
                      "Continue lisinopril\nFollow up with urology."}),
    [](const ::testing::TestParamInfo<NoteLinesCase>& info) { return std::string(info.param.name); });

// A press while the program's practice field takes dictation: the words go
// to that field, and the session is not the user's dictation, so it stays
// out of the history.
TEST_F(DictationWorldTest, ASessionDictatedIntoThePracticeFieldIsNotSavedToTheHistory) {
  practiceFieldFocused = true;
  std::vector<std::string> delivered;
  inAppTargets->registerHandler([&](const std::string& text) { delivered.push_back(text); });
  const base::Json start = startActiveSession();
  sendCommit(start, "p1", "Hello there.", 1);
  ASSERT_TRUE(advanceUntil([&] { return acknowledged("p1"); }));
  EXPECT_EQ(delivered, std::vector<std::string>{"Hello there"});
  ASSERT_TRUE(stopAndAwaitDiagnostics(start));
  EXPECT_TRUE(records->saved.empty());
}

// The desktop program samples the application in front from the session's
// start until its diagnostics collect the samples.
TEST_F(LiveFieldWorldTest, TheForegroundApplicationIsSampledThroughTheSessionIntoItsDiagnostics) {
  host.fail("collectForegroundAppSamples",
            {.reply = uiruntime::ChannelValue(uiruntime::ChannelMap{{"gedit", uiruntime::ChannelValue(std::int32_t{3})}})});
  field.placeCaret(static_cast<std::int64_t>(field.text().size()));
  const base::Json start = startActiveSession();
  EXPECT_TRUE(waitUntil([&] { return host.callsOf("startForegroundAppPolling").size() == 1; }));
  sendCommit(start, "c1", "Lungs are clear.", 1);
  ASSERT_TRUE(advanceUntil([&] { return acknowledged("c1"); }));
  EXPECT_TRUE(host.callsOf("collectForegroundAppSamples").empty());
  ASSERT_TRUE(stopAndAwaitDiagnostics(start));
  EXPECT_EQ(host.callsOf("collectForegroundAppSamples").size(), 1u);
  const Map<Text, std::int64_t>& samples = records->diagnosed[0]->targetAppSamples;
  ASSERT_EQ(samples.size(), 1u);
  EXPECT_EQ(*samples.find(U"gedit"), 3);
}

TEST_F(ScratchpadWorldTest, ThePadStaysOffUnlessAsked) {
  host.surface = test::FakeUiAutomationHost::Surface::none;
  const base::Json start = startActiveSession();
  sendCommit(start, "c1", "Heart rate 72.", 1);
  const auto failed = [this] {
    for (const LogRecord& record : linkLogs.records()) {
      if (record.message.starts_with("Fast path: failed to inject text: ")) return true;
    }
    return false;
  };
  ASSERT_TRUE(advanceUntil(failed));
  EXPECT_EQ(world.scratchpad().state()->phase, ScratchpadPhase::idle);
  EXPECT_FALSE(world.pad().padTargetOn());
}

// The account page's scratchpad switch reads on while the account holds
// no value: a dictation with no field focused arms the pad once the focus
// has stayed so, and its words open the pad instead of failing.
TEST_F(ScratchpadToggleWorldTest, WithTheSwitchOnAndNoFieldTheDictationGoesIntoThePad) {
  ASSERT_TRUE(padEnabled.value());
  host.surface = test::FakeUiAutomationHost::Surface::none;
  const base::Json start = startActiveSession();
  ASSERT_TRUE(advanceUntil([&] { return world.scratchpad().state()->phase == ScratchpadPhase::armed; }));
  EXPECT_TRUE(world.pad().padTargetOn());
  sendCommit(start, "c1", "Heart rate 72.", 1);
  ASSERT_TRUE(advanceUntil([&] { return acknowledged("c1"); }));
  EXPECT_EQ(world.padBuffer().text(), U"Heart rate 72.");
  EXPECT_TRUE(advanceUntil([&] { return world.scratchpad().isOpenOrFlushing(); }));
}

// The pad's focus watch has the desktop program report focus changes
// while it runs: on when a dictation with no field arms the pad, off again
// once the session's end stopped the watch.
TEST_F(ScratchpadToggleWorldTest, ThePadsFocusWatchSwitchesTheDesktopsFocusReports) {
  const auto switches = [this] {
    std::vector<bool> seen;
    for (const test::FakeUiAutomationHost::Call& call : host.callsOf("setFocusWatchEnabled")) {
      const uiruntime::ChannelMap* arguments = call.arguments.map();
      const uiruntime::ChannelValue* enabled = arguments != nullptr ? arguments->find("enabled") : nullptr;
      seen.push_back(enabled != nullptr && *enabled == uiruntime::ChannelValue(true));
    }
    return seen;
  };
  host.surface = test::FakeUiAutomationHost::Surface::none;
  const base::Json start = startActiveSession();
  ASSERT_TRUE(advanceUntil([&] { return world.scratchpad().state()->phase == ScratchpadPhase::armed; }));
  EXPECT_EQ(switches(), std::vector<bool>{true});
  world.controller().stopDareduziv("hotkey");
  ASSERT_TRUE(waitUntil([&] { return lastSent("session.stop").has_value(); }));
  receive(sockets.last(), base::Json{{"type", "pipeline.stopped"},
                                     {"payload", {{"session_id", start["dareduziv_uuid"]}}}}
                              .dump());
  ASSERT_TRUE(advanceUntil([&] { return world.controller().state().status == DareduzivStatus::idle; }));
  EXPECT_TRUE(advanceUntil([&] { return switches() == std::vector<bool>{true, false}; }));
}

}  // namespace
}  // namespace app
