// The hotkey orchestrator's decisions on handheld-microphone buttons, each
// call going in through the HID service as the desktop program or the
// phone relay makes it: the native actions on their edge (press or
// release), the user's labels remapping them, voice commands on a press
// only, the phone's scratchpad buttons by phase, the customisation
// screen's suppression, the PowerMic 4 frame check, and the record
// button's press-and-hold machine under each start-trigger setting on a
// fake clock.
#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/hotkeys/handheld/handheld_mic_button_config.h"
#include "app/hotkeys/handheld/hid_service.h"
#include "app/hotkeys/relay/relay_registration.h"
#include "app/hotkeys/relay/relay_remote_control_server.h"
#include "app/tests/hotkeys/fakes/orchestrator_fixture.h"
#include "app/tests/hotkeys/handheld/handheld_fakes.h"
#include "app/tests/store/db/support/run_task.h"

namespace app {
namespace {

using S = DareduzivStatus;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

struct Device {
  const char* name;
  std::optional<std::int32_t> vendorId;
  std::optional<std::int32_t> productId;
  const char* pathHash;
};

const Device kSpeechMike{"Philips SpeechMike Premium", 0x0911, 0x0C1C, "sm1"};
const Device kPowerMic4{"Nuance PowerMic 4", 0x0554, 0x0064, "pm4"};
const Device kPedal{"Foot Pedal", 0x1234, 0x0001, "pedal"};
const Device kNamedOnly{"PowerMic", std::nullopt, std::nullopt, "named"};
const Device kPhone{"Mobile Remote", std::nullopt, std::nullopt, ""};

ChannelValue callArguments(const Device& device, const std::string& button, const std::string& action, bool pressed,
                           const std::string& signature = {}) {
  ChannelMap map{{"action", ChannelValue(action)},
                 {"pressed", ChannelValue(pressed)},
                 {"deviceName", ChannelValue(device.name)},
                 {"buttonName", ChannelValue(button)}};
  if (device.vendorId) map.set(ChannelValue("vendorId"), ChannelValue(*device.vendorId));
  if (device.productId) map.set(ChannelValue("productId"), ChannelValue(*device.productId));
  if (*device.pathHash != '\0') map.set(ChannelValue("devicePathHash"), ChannelValue(device.pathHash));
  if (!signature.empty()) map.set(ChannelValue("reportSignature"), ChannelValue(signature));
  return ChannelValue(std::move(map));
}

class HidDecisionsTest : public test::OrchestratorFixture {
 protected:
  void SetUp() override {
    config.emplace(HandheldMicButtonConfigDeps{
        .local = local, .cachedServer = cached, .repo = nullptr, .detached = configTasks, .logging = logging.service});
    handheld.hidService = &hid;
    handheld.config = &*config;
    handheld.preferredLegacy = &preferred;
    handheld.voiceCommands = &voice;
    handheld.keys = &keys;
    build();
    init();
    logging.sink->records.clear();
  }

  void send(const Device& device, const std::string& button, const std::string& action, bool pressed,
            const std::string& signature = {}) {
    const uiruntime::MethodResult answer =
        hid.handleMethodCall({"onHIDButtonEvent", callArguments(device, button, action, pressed, signature)});
    ASSERT_TRUE(answer.isSuccess());
  }
  void wait(int ms) { scheduler.advance(std::chrono::milliseconds(ms)); }

  // The decision words, in order ("press_hold_stop heldMs=1500").
  std::vector<std::string> decisions() const {
    std::vector<std::string> out;
    for (const std::string& line : lines(LogLevel::info)) {
      if (line.rfind("HID decision=", 0) != 0) continue;
      const std::size_t end = line.find(" action=");
      out.push_back(line.substr(13, end - 13));
    }
    return out;
  }
  void forget() {
    calls.clear();
    logging.sink->records.clear();
  }

  test::MemoryPreferenceTexts local;
  test::CachedServerPreferences cached;
  DetachedTasks configTasks;
  std::optional<HandheldMicButtonConfig> config;
  PreferredLegacyPowerMic preferred{&local, logging.service};
  HIDService hid{logging.service};
  test::ScriptedVoiceCommands voice{calls};
  test::ScriptedHidKeys keys{calls};
};

TEST_F(HidDecisionsTest, EachActionActsOnItsEdgeAfterTheButtonsLabel) {
  struct Case {
    const char* name;
    Device device;
    const char* button;
    const char* action;
    bool pressed;
    S status;
    std::vector<std::string> decisions;
    test::Calls calls;
  };
  const std::vector<Case> cases{
      {"SpeechMike Record sent as start is remapped to press and hold", kSpeechMike, "Record", "start", true, S::idle,
       {"start_requested"}, {"start hid_device_Record overlay"}},
      {"F1 is Undo: a voice command on the press", kSpeechMike, "F1", "unknown", true, S::idle,
       {"voice_command_dispatched"}, {"voice undo"}},
      {"F1's release runs nothing", kSpeechMike, "F1", "unknown", false, S::idle, {}, {}},
      {"F2 is Delete line", kSpeechMike, "F2", "unknown", true, S::idle, {}, {"voice deleteCurrentLine"}},
      {"F4 is New line: Enter", kSpeechMike, "F4", "unknown", true, S::idle, {}, {"key 13"}},
      {"the click button does nothing on a dictation microphone", kSpeechMike, "Button_B9_02", "start", true, S::idle,
       {"ignored_non_record_activation"}, {}},
      {"Next Field's press is silent", kSpeechMike, "NextField", "unknown", true, S::idle, {}, {}},
      {"Pause stops an active dictation", kSpeechMike, "RecordAlt", "unknown", true, S::active, {"stop_requested"},
       {"stop hid_device_RecordAlt"}},
      {"Pause while idle does nothing", kSpeechMike, "RecordAlt", "unknown", true, S::idle, {}, {}},
      {"PowerMic 4 ButtonC while connecting asks for a contextual edit", kPowerMic4, "ButtonC", "unknown", true,
       S::connecting, {"start_requested"}, {"start hid_device_ButtonC overlay contextualEdit"}},
      {"an unconfigured device keeps its native start: idle", kPedal, "B1", "start", true, S::idle,
       {"start_requested"}, {"start hid_device_B1 overlay"}},
      {"native start while connecting", kPedal, "B1", "start", true, S::connecting, {"ignored_duplicate"}, {}},
      {"native start while active stops", kPedal, "B1", "start", true, S::active, {"stop_requested"},
       {"stop hid_device_B1"}},
      {"native start's release", kPedal, "B1", "start", false, S::idle, {}, {}},
      {"native cancel while active", kPedal, "B1", "cancel", true, S::active, {},
       {"cancel hid_device_B1 User pressed cancel button on HID device"}},
      {"native cancel while idle", kPedal, "B1", "cancel", true, S::idle, {}, {}},
      {"native tab inserts a tab", kPedal, "B1", "tabKey", true, S::idle, {}, {"text \\t"}},
      {"native shift-tab sends Backspace", kPedal, "B1", "shiftTabKey", true, S::idle, {}, {"key 8"}},
      {"native deleteWordLeft", kPedal, "B1", "deleteWordLeft", true, S::idle, {}, {"voice deleteLastWord"}},
      {"native deleteWordRight", kPedal, "B1", "deleteWordRight", true, S::idle, {}, {"voice deleteNextWord"}},
      {"native undoEdit without undo records: scratch that", kPedal, "B1", "undoEdit", true, S::idle, {},
       {"voice deleteLastUtterance"}},
      {"native noAction on another device", kPedal, "B1", "noAction", true, S::idle, {}, {}},
      {"an unknown action does nothing", kPedal, "B1", "fireMissiles", true, S::idle, {}, {}},
      {"accept defaults only logs", kPedal, "B1", "acceptDefaults", true, S::idle, {}, {}},
      {"the phone's record button", kPhone, "pressHold", "pressHold", true, S::idle, {"start_requested"},
       {"start hid_device_pressHold overlay"}},
      {"the phone's transfer", kPhone, "scratchpadTransfer", "scratchpadTransfer", true, S::idle,
       {"voice_command_dispatched"}, {"voice scratchpadTransfer"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    dictation.setStatus(c.status);
    forget();
    send(c.device, c.button, c.action, c.pressed);
    EXPECT_EQ(decisions(), c.decisions);
    EXPECT_EQ(calls, c.calls);
    // No press record, no explicit stop carries into the next row.
    dictation.setStatus(S::idle);
    wait(1000);
    send(c.device, c.button, c.action, false);
  }
}

TEST_F(HidDecisionsTest, FieldNavigationActsOnTheRelease) {
  send(kSpeechMike, "NextField", "unknown", true);
  EXPECT_TRUE(calls.empty());
  send(kSpeechMike, "NextField", "unknown", false);
  send(kSpeechMike, "PreviousField", "unknown", false);
  ASSERT_GE(calls.size(), 2U);
  EXPECT_EQ(calls.front(), "navigate forward accept-or-previous from hotkey_orchestrator");
  EXPECT_NE(std::find(calls.begin(), calls.end(), "navigate backward accept-or-previous from hotkey_orchestrator"),
            calls.end());
}

TEST_F(HidDecisionsTest, ThePhonesScratchpadToggleFollowsThePhase) {
  const std::vector<std::pair<ScratchpadPhase, std::string>> cases{{ScratchpadPhase::idle, "voice scratchpadOpen"},
                                                                   {ScratchpadPhase::armed, "voice scratchpadOpen"},
                                                                   {ScratchpadPhase::open, "voice scratchpadClose"},
                                                                   {ScratchpadPhase::flushing, "voice scratchpadClose"}};
  for (const auto& [phase, expected] : cases) {
    handheld.scratchpadPhase = phase;
    calls.clear();
    send(kPhone, "scratchpadToggle", "scratchpadToggle", true);
    send(kPhone, "scratchpadToggle", "scratchpadToggle", false);
    EXPECT_EQ(calls, (test::Calls{expected})) << memberName(phase);
  }
}

TEST_F(HidDecisionsTest, ALabelOfAVoiceCommandCarriesItsParameterAndRemapLinesAreLogged) {
  HandheldActionList speechMike = defaultActionsOf(HandheldMicDeviceCategory::speechMike);
  speechMike[*storageIndexOf(HandheldMicDeviceCategory::speechMike, "F4")] = "New paragraph";
  speechMike[*storageIndexOf(HandheldMicDeviceCategory::speechMike, "Record")] = "Scratch that";
  test::runTask(config->save(HandheldMicDeviceCategory::speechMike, speechMike, {}));
  forget();
  send(kSpeechMike, "F4", "newLine", true);
  send(kSpeechMike, "Record", "pressHold", true);
  send(kSpeechMike, "Record", "pressHold", false);
  EXPECT_EQ(calls, (test::Calls{"voice insertNewline [\n\n]", "voice deleteLastUtterance"}));
  EXPECT_EQ(decisions(), (std::vector<std::string>{"voice_command_dispatched", "voice_command_dispatched"}));
  const std::vector<std::string> info = lines(LogLevel::info);
  EXPECT_NE(std::find(info.begin(), info.end(),
                      "HID remap: pressHold \u2192 noAction for button=Record device=Philips SpeechMike Premium"),
            info.end());
}

// A stored list that does not fit the layout reads as the defaults for
// presses too, so that a button shown as "New line" makes a new line.
// A stored list that does not fit the family labels no button: the press
// keeps the microphone's own action, never the family's defaults.
TEST_F(HidDecisionsTest, AStoredListOfTheWrongLengthLabelsNoButton) {
  local.values[std::string(kHandheldConfigKey)] =
      R"({"speechMike": ["Record", "Pause", "Previous Field", "Next Field", "Not Assigned", "Not Assigned",
                         "Not Assigned", "Left Click", "Right Click", "Undo", "Contextual Edit", "Delete line"]})";
  config.emplace(HandheldMicButtonConfigDeps{
      .local = local, .cachedServer = cached, .repo = nullptr, .detached = configTasks, .logging = logging.service});
  forget();
  send(kSpeechMike, "F4", "unknown", true);
  EXPECT_TRUE(calls.empty()) << "the family's default for F4 was pressed";
  send(kSpeechMike, "F4", "newLine", true);
  EXPECT_EQ(calls, (test::Calls{"key 13"}));
}

TEST_F(HidDecisionsTest, ExecutionFailuresAreLoggedWithTheirTexts) {
  voice.failure = "no field";
  keys.failure = "no window";
  send(kSpeechMike, "F1", "unknown", true);
  send(kSpeechMike, "F4", "unknown", true);
  send(kPedal, "B1", "tabKey", true);
  EXPECT_EQ(lines(LogLevel::warning), (std::vector<std::string>{"HID voice command (undo) failed: no field",
                                                                "HID newLine failed: no window",
                                                                "HID tabKey failed: no window"}));
}

TEST_F(HidDecisionsTest, ThePowerMic4FrameCheckSuppressesOnlyThatProduct) {
  const std::string bad = "raw=00 81 00 00 00 00 00 00 02 00 ";
  send(kPowerMic4, "Record", "pressHold", true, bad);
  EXPECT_EQ(decisions(), std::vector<std::string>{"suppressed_implausible_powermic4_frame"});
  EXPECT_TRUE(calls.empty());
  forget();
  const Device otherProduct{"Nuance PowerMic 4", 0x0554, 0x0065, "pm4b"};
  send(otherProduct, "Record", "pressHold", true, bad);
  EXPECT_EQ(decisions(), std::vector<std::string>{"start_requested"});
}

// The screen captures every button event, releases included: the end of a
// hold that began before it opened is suppressed too.
TEST_F(HidDecisionsTest, TheCustomisationScreenSuppressesEveryEventIncludingAHeldButtonsRelease) {
  send(kPowerMic4, "Record", "pressHold", true);
  dictation.setStatus(S::active);
  wait(1500);
  customizing = true;
  forget();
  send(kPowerMic4, "Record", "pressHold", false);
  send(kPowerMic4, "Record", "pressHold", true);
  send(kPowerMic4, "Record", "pressHold", false);
  send(kSpeechMike, "NextField", "unknown", false);
  EXPECT_EQ(decisions(), (std::vector<std::string>{"suppressed_mic_customization", "suppressed_mic_customization",
                                                   "suppressed_mic_customization", "suppressed_mic_customization"}));
  EXPECT_TRUE(calls.empty());
}

TEST_F(HidDecisionsTest, TheDecisionLineNamesEveryField) {
  send(kPowerMic4, "Record", "pressHold", true, "raw=00 80 00 00 00 00 00 00 02 00 ");
  const std::vector<std::string> info = lines(LogLevel::info);
  ASSERT_FALSE(info.empty());
  EXPECT_EQ(info.front(),
            "HID decision=start_requested action=pressHold pressed=true device=Nuance PowerMic 4 button=Record "
            "hidEventId=none source=unknown vendorId=1364 productId=100 devicePathHash=pm4 "
            "reportSignature=raw=00 80 00 00 00 00 00 00 02 00  nativeHint=none");
}

TEST_F(HidDecisionsTest, TheRecordButtonUnderEachStartTriggerSetting) {
  enum class Op { press, release, wait, status };
  struct Step {
    Op op;
    int value = 0;
    Device device = kPowerMic4;
    S status = S::idle;
  };
  const auto press = [](Device d = kPowerMic4) { return Step{Op::press, 0, d}; };
  const auto release = [](Device d = kPowerMic4) { return Step{Op::release, 0, d}; };
  const auto after = [](int ms) { return Step{Op::wait, ms}; };
  const auto status = [](S s) { return Step{Op::status, 0, kPowerMic4, s}; };
  struct Case {
    const char* name;
    MicStartTriggers setting;
    std::vector<Step> steps;
    std::vector<std::string> decisions;
    test::Calls calls;
  };
  const std::string start = "start hid_device_Record overlay";
  const std::string stop = "stop hid_device_Record";
  const std::string stopRelease = "stop hid_device_Record_release";
  using T = MicStartTriggers;
  const std::vector<Case> cases{
      {"both: a click while idle starts and keeps listening", T::both, {press(), after(300), release()},
       {"start_requested", "click_keep_listening heldMs=300"}, {start}},
      {"both: a second click stops", T::both,
       {press(), after(300), release(), status(S::active), after(2000), press(), after(200), release()},
       {"start_requested", "click_keep_listening heldMs=300", "press_armed_while_listening", "click_stop heldMs=200"},
       {start, stop}},
      {"both: exactly one second is a click", T::both, {press(), after(1000), release()},
       {"start_requested", "click_keep_listening heldMs=1000"}, {start}},
      {"both: a hold past one second stops at the release", T::both, {press(), after(1001), release()},
       {"start_requested", "press_hold_stop heldMs=1001"}, {start, stopRelease}},
      {"both: a hold begun while dictating stops", T::both, {status(S::active), press(), after(1500), release()},
       {"press_armed_while_listening", "press_hold_stop heldMs=1500"}, {stopRelease}},
      {"both: a microphone known by name only toggles", T::both,
       {press(kNamedOnly), after(1500), release(kNamedOnly)}, {"start_requested", "ignored_release"},
       {"start hid_device_Record overlay"}},
      {"pressHold: a tap neither starts nor stops", T::pressHold, {press(), after(50), release(), after(500)},
       {"press_armed_awaiting_hold_commit", "press_hold_tap_ignored heldMs=50"}, {}},
      {"pressHold: a tap while dictating", T::pressHold, {status(S::active), press(), after(99), release()},
       {"press_armed_while_listening", "press_hold_tap_ignored_while_listening heldMs=99"}, {}},
      {"pressHold: held 100 ms starts once, its release stops", T::pressHold,
       {press(), after(100), after(400), release()},
       {"press_armed_awaiting_hold_commit", "start_requested_after_hold_commit", "press_hold_stop heldMs=500"},
       {start, stopRelease}},
      {"pressHold: released after the dictation ended by itself", T::pressHold,
       {press(), after(200), status(S::idle), after(300), release()},
       {"press_armed_awaiting_hold_commit", "start_requested_after_hold_commit", "ignored_release heldMs=500"},
       {start}},
      {"pressHold: a replacing press cancels the first timer", T::pressHold,
       {press(), after(60), press(), after(60), after(100), release()},
       {"press_armed_awaiting_hold_commit", "press_armed_awaiting_hold_commit", "start_requested_after_hold_commit",
        "press_hold_stop heldMs=160"},
       {start, stopRelease}},
      {"tap: presses toggle, releases are ignored", T::tap,
       {press(), release(), status(S::active), press(), release()},
       {"start_requested", "ignored_release", "stop_requested", "ignored_release"}, {start, stop}},
      {"tap: no start within 750 ms of an explicit stop", T::tap,
       {status(S::active), press(), status(S::idle), after(700), press(), after(100), press()},
       {"stop_requested", "suppressed_after_explicit_stop", "start_requested"}, {stop, start}},
      {"a release without a press", T::both, {release()}, {"ignored_release"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    triggers.set(c.setting);
    dictation.setStatus(S::idle);
    wait(5000);
    forget();
    for (const Step& step : c.steps) {
      switch (step.op) {
        case Op::press:
          send(step.device, "Record", "pressHold", true);
          break;
        case Op::release:
          send(step.device, "Record", "pressHold", false);
          break;
        case Op::wait:
          wait(step.value);
          break;
        case Op::status:
          dictation.setStatus(step.status);
          break;
      }
    }
    EXPECT_EQ(decisions(), c.decisions);
    EXPECT_EQ(calls, c.calls);
    // Clear any press left held.
    send(kPowerMic4, "Record", "pressHold", false);
    send(kNamedOnly, "Record", "pressHold", false);
  }
}

// The relay's hand-off: a held phone button, then its release (the relay
// releases held buttons when the phone goes), end the dictation they began.
TEST_F(HidDecisionsTest, ThePhonesRecordButtonReachesTheDecisionsThroughTheRelaysCall) {
  triggers.set(MicStartTriggers::pressHold);
  forget();
  ASSERT_TRUE(hid.handleMethodCall(phoneButtonCall({"pressHold", true, "Mobile Remote", "pressHold"})).isSuccess());
  wait(100);
  wait(1100);
  ASSERT_TRUE(hid.handleMethodCall(phoneButtonCall({"pressHold", false, "Mobile Remote", "pressHold"})).isSuccess());
  EXPECT_EQ(decisions(), (std::vector<std::string>{"press_armed_awaiting_hold_commit",
                                                   "start_requested_after_hold_commit",
                                                   "press_hold_stop heldMs=1200"}));
  EXPECT_EQ(calls, (test::Calls{"start hid_device_pressHold overlay", "stop hid_device_pressHold_release"}));
}

TEST_F(HidDecisionsTest, TwoDevicesAreTrackedApart) {
  triggers.set(MicStartTriggers::both);
  send(kSpeechMike, "Record", "pressHold", true);
  send(kPowerMic4, "Record", "pressHold", true);
  EXPECT_EQ(orchestrator->hidPressCount(), 2U);
  wait(1500);
  send(kSpeechMike, "Record", "pressHold", false);
  EXPECT_EQ(orchestrator->hidPressCount(), 1U);
}

TEST_F(HidDecisionsTest, DisposalClearsTheHandlerAndThePresses) {
  triggers.set(MicStartTriggers::pressHold);
  send(kPowerMic4, "Record", "pressHold", true);
  orchestrator->dispose();
  calls.clear();
  EXPECT_FALSE(hid.hasButtonHandler());
  EXPECT_EQ(orchestrator->hidPressCount(), 0U);
  wait(200);
  EXPECT_TRUE(calls.empty()) << "the hold-commit timer finds nothing";
}

}  // namespace
}  // namespace app
