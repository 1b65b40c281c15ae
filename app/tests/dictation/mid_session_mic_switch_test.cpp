/*
 * Checks how a device change is turned into an action and how a microphone is swapped while a
 * session is running. planDeviceChange is tested as a pure function over a table, while the switch
 * runs against a scripted engine and an overlay that records its warnings. A switch syncs the
 * local devices, lists the engine's devices, and selects the match unless the engine is already on
 * it. Each switch carries a sequence number that is compared with the current one after waiting,
 * so that an older action cannot undo a newer one.
 */
#include "app/dictation/mid_session_mic_switch.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/tests/dictation/fakes/microphone_values.h"
#include "app/tests/dictation/fakes/scripted_microphones.h"
#include "app/tests/store/db/fakes/capturing_logger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using Kind = DeviceChangeMicActionKind;
using Origin = AudioDeviceChangeOrigin;
using Requests = std::vector<std::string>;
using Active = SessionEventHandlers::ActiveMicrophone;

LocalInputDevice local(Text id, Text label) { return LocalInputDevice({.id = std::move(id), .label = std::move(label)}); }

// The origin of the event and whether a session is active decide the action. The reason text
// carries the event's sequence for automatic switches and removals, as in auto_switch_seq_7, but
// not for manual picks or first selections.
TEST(DeviceChangePlanTest, Table) {
  const LocalInputDevice usb = local(U"{usb}", U"USB Headset");
  const LocalInputDevice desk = local(U"{desk}", U"Desk Mic");
  struct Row {
    const char* name;
    // The microphone the session records from, empty while idle. It is compared with the event's
    // device list to find out whether that microphone was removed.
    std::optional<Text> activeId;
    AudioDeviceChangeEvent event;
    bool active;
    Kind kind;
    std::string reason;
    std::optional<LocalInputDevice> target;
  };
  // The two unplug rows differ only in what is left. With {desk} remaining, the active {usb} is
  // gone and {desk} becomes the target although the event names no device; with {usb} remaining,
  // the session is unaffected and the event is ignored.
  const std::vector<Row> rows{
      {"idle auto switch", std::nullopt, {{usb, desk}, desk, Origin::autoSwitch, 4}, false, Kind::idlePrewarm,
       "idle_auto_switch_seq_4", desk},
      {"idle pick", std::nullopt, {{usb, desk}, desk, Origin::manualSelection, 5}, false, Kind::idlePrewarm,
       "idle_manual_selection", desk},
      {"idle first selection", std::nullopt, {{usb}, usb, Origin::initialSelection, 1}, false, Kind::idlePrewarm,
       "idle_initial_selection", usb},
      {"idle without a device", std::nullopt, {{usb}, std::nullopt, Origin::autoSwitch, 2}, false, Kind::ignore, "",
       std::nullopt},
      {"active first selection", Text(U"{usb}"), {{usb}, usb, Origin::initialSelection, 1}, true, Kind::ignore, "",
       std::nullopt},
      {"active pick", Text(U"{usb}"), {{usb, desk}, desk, Origin::manualSelection, 6}, true, Kind::midSessionSwitch,
       "manual_selection", desk},
      {"active auto switch", Text(U"{usb}"), {{usb, desk}, desk, Origin::autoSwitch, 7}, true, Kind::midSessionSwitch,
       "auto_switch_seq_7", desk},
      {"the active microphone unplugged", Text(U"{usb}"), {{desk}, std::nullopt, Origin::none, 8}, true,
       Kind::midSessionSwitch, "current_device_removed_seq_8", desk},
      {"another device unplugged", Text(U"{usb}"), {{usb}, std::nullopt, Origin::none, 9}, true, Kind::ignore, "",
       std::nullopt},
  };
  for (const auto& row : rows) {
    const DeviceChangeMicAction action = planDeviceChange(row.activeId, row.event, row.active);
    EXPECT_EQ(action.kind, row.kind) << row.name;
    EXPECT_EQ(action.reason, row.reason) << row.name;
    EXPECT_EQ(action.target, row.target) << row.name;
  }
}

struct MidSessionMicSwitchTest : ::testing::Test {
  test::ScriptedAudioSettings settings;
  test::ScriptedEngineMicrophones engine;
  MicPreferenceCache cache;
  // Records the warnings and drops the other updates. A cleared warning is stored as an empty
  // string, so clearing would also show up in the comparisons below.
  struct Overlay final : SessionOverlay {
    std::vector<std::string> warnings;
    bool isShown() const override { return true; }
    void updateAmplitude(double) override {}
    void setWarningMessage(const std::optional<std::string>& message) override { warnings.push_back(message.value_or("")); }
    void setRecording(bool) override {}
    void setProcessing(bool, const std::string&) override {}
    void updateTranscript(const std::string&) override {}
  } overlay;
  // The callbacks below read and replace this value, so after a run it shows which microphone the
  // switch settled on.
  Active active{Text(U"{usb}"), Text(U"USB Headset"), Text(U"7")};
  // The number of the newest action. A run started with the same number is current; raising this
  // while a run is suspended makes that run stale.
  std::int64_t sequence = 1;
  // Switches persist through a callback that appends here, so the tests can count the saves apart
  // from anything in settings.
  std::vector<SelectedMicrophonePreference> saved;
  test::CapturingLogger logger;
  std::vector<std::string> debugLines;
  // Built last, after the members its references and callbacks use. The callbacks read active and
  // sequence at the moment of the call, which lets a test change them between two steps of a
  // switch.
  MidSessionMicSwitch mics{MidSessionMicSwitchDeps{
      .settings = settings,
      .engine = engine,
      .cache = cache,
      .overlay = overlay,
      .activeMicrophone = [this] { return active; },
      .setActiveMicrophone = [this](Active next) { active = std::move(next); },
      .currentSequence = [this] { return sequence; },
      .deviceGeneration = [] { return std::int64_t{3}; },
      .persistMicPreference = [this](SelectedMicrophonePreference preference) { saved.push_back(preference); },
      .log = TaggedLogger(logger, "Dareduziv"),
      .debug = [this](std::string_view line) { debugLines.emplace_back(line); },
  }};

  // Endpoints link the two sides: local {usb} is engine device 7 and local {desk} is engine device
  // 9.
  void SetUp() override {
    engine.devices = {test::engineAudioDevice(U"7", U"USB Headset", U"Windows WASAPI", U"{usb}"),
                      test::engineAudioDevice(U"9", U"Desk Mic", U"Windows WASAPI", U"{desk}")};
  }
  // Wraps the switch in a task with a value, so a test can assert that it ran to its end. The
  // arguments are taken by value because the coroutine may be suspended after the caller's
  // temporaries are gone.
  QCoro::Task<bool> run(LocalInputDevice target, std::int64_t seq, std::string reason) {
    co_await mics.switchMicrophoneMidSession(std::move(target), seq, {}, std::move(reason));
    co_return true;
  }
};

TEST_F(MidSessionMicSwitchTest, ASwitchSelectsExactlyAndIsSavedCachedAndShown) {
  settings.devices = {local(U"{usb}", U"USB Headset"), local(U"{desk}", U"Desk Mic")};
  ASSERT_TRUE(uiruntime::testing::awaitTask(run(local(U"{desk}", U"Desk Mic"), 1, "manual_selection")));
  EXPECT_EQ(engine.requests, (Requests{"audio.sync_local_devices", "devices.list", "audio.select_device"}));
  // The local target names only {desk}; reference 9 comes from the engine device with that
  // endpoint.
  EXPECT_EQ(engine.choices[0].deviceId, "9");
  EXPECT_EQ(engine.choices[0].windowsEndpointId, "{desk}");
  EXPECT_TRUE(engine.choices[0].requireExactOpen);
  EXPECT_EQ(active, (Active{Text(U"{desk}"), Text(U"Desk Mic"), Text(U"9")}));
  ASSERT_EQ(saved.size(), 1u);
  ASSERT_TRUE(cache.entry());
  // The cache and the saved preference must agree, or a later resolution could return a different
  // microphone than the one stored.
  EXPECT_EQ(cache.entry()->preference, saved[0]);
  EXPECT_EQ(overlay.warnings, (std::vector<std::string>{"Mic switched to \"Desk Mic\"."}));
}

TEST_F(MidSessionMicSwitchTest, TheEngineAlreadyOnTheMatchedDeviceGetsNoSelection) {
  // The local id is outdated, but engine reference 9 already belongs to the desk microphone. The
  // match therefore needs no audio.select_device, and only the active record is brought up to
  // date, without a warning to the user.
  active = Active{Text(U"{old}"), Text(U"Old"), Text(U"9")};
  settings.devices = {local(U"{desk}", U"Desk Mic")};
  ASSERT_TRUE(uiruntime::testing::awaitTask(run(local(U"{desk}", U"Desk Mic"), 1, "current_device_removed_seq_1")));
  EXPECT_EQ(engine.requests, (Requests{"audio.sync_local_devices", "devices.list"}));
  EXPECT_EQ(active, (Active{Text(U"{desk}"), Text(U"Desk Mic"), Text(U"9")}));
  EXPECT_TRUE(overlay.warnings.empty());
}

TEST_F(MidSessionMicSwitchTest, AnOvertakenActionSendsNothingMore) {
  // The user switches to the desk microphone and straight back: the first
  // action must not select the desk microphone after the second began.
  test::ManualGate gate;
  engine.syncGate = &gate;
  // The session starts on a third microphone. With {usb} active, the second switch would be
  // skipped as a change to the same device.
  active = Active{Text(U"{other}"), Text(U"Other"), Text(U"1")};
  settings.devices = {local(U"{usb}", U"USB Headset"), local(U"{desk}", U"Desk Mic")};
  auto first = run(local(U"{desk}", U"Desk Mic"), 1, "manual_selection");
  // The task starts running when it is called, so the sync request is already recorded here while
  // the gate holds the coroutine.
  ASSERT_EQ(engine.requests, (Requests{"audio.sync_local_devices"}));
  sequence = 2;
  // Taken away before the gate opens so that the second switch is not held up. The first one is
  // already waiting on the gate itself.
  engine.syncGate = nullptr;
  gate.open();
  ASSERT_TRUE(uiruntime::testing::awaitTask(std::move(first)));
  EXPECT_EQ(engine.requests, (Requests{"audio.sync_local_devices"}));
  EXPECT_EQ(debugLines.back(), "Ignoring stale mid-session mic switch completion (seq=1 current=2 device=\"Desk Mic\")");
  EXPECT_EQ(active, (Active{Text(U"{other}"), Text(U"Other"), Text(U"1")}));
  EXPECT_TRUE(overlay.warnings.empty());

  ASSERT_TRUE(uiruntime::testing::awaitTask(run(local(U"{usb}", U"USB Headset"), 2, "manual_selection")));
  // One selection in total, made by the second switch: the first ended at the sequence check,
  // before it reached the device list.
  ASSERT_EQ(engine.choices.size(), 1u);
  EXPECT_EQ(engine.choices[0].deviceId, "7");
}

TEST_F(MidSessionMicSwitchTest, FailuresKeepTheCurrentMicrophone) {
  settings.devices = {local(U"{usb}", U"USB Headset"), local(U"{desk}", U"Desk Mic")};
  // The refusal hits the selection after the device was matched, so the session stays on {usb} and
  // the warning says so.
  engine.selectFailures = {std::string("Device busy")};
  ASSERT_TRUE(uiruntime::testing::awaitTask(run(local(U"{desk}", U"Desk Mic"), 1, "manual_selection")));
  EXPECT_EQ(overlay.warnings, (std::vector<std::string>{"Mic switch failed. Keeping current microphone."}));
  EXPECT_EQ(active, (Active{Text(U"{usb}"), Text(U"USB Headset"), Text(U"7")}));
  EXPECT_TRUE(saved.empty());

  // Without engine devices there is nothing to match the target against, and the user is asked to
  // choose again instead.
  engine.devices = {};
  ASSERT_TRUE(uiruntime::testing::awaitTask(run(local(U"{desk}", U"Desk Mic"), 1, "manual_selection")));
  EXPECT_EQ(overlay.warnings.back(), "Mic switch failed. Re-select the microphone.");

  // The failed attempts left {usb} active, so this request targets the current microphone. It is
  // skipped with a log line before the empty device list could matter.
  ASSERT_TRUE(uiruntime::testing::awaitTask(run(local(U"{usb}", U"USB Headset"), 1, "auto_switch_seq_1")));
  EXPECT_EQ(logger.messages().back(),
            "Skipping mid-session mic switch to same device (localId=\"{usb}\", label=\"USB Headset\", "
            "reason=auto_switch_seq_1)");
}

}  // namespace
}  // namespace app
