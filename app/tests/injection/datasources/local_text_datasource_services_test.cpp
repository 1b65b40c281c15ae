// LocalTextDatasource's window, focus and foreground calls over the fake
// desktop host, and the desktop program's calls into the module.
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/hotkeys/audio/microphone_chooser.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/injection/fakes/fake_ui_automation_host.h"
#include "app/tests/store/db/support/run_task.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using test::FakeField;
using test::FakeUiAutomationHost;
using test::runTask;
using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodCall;

class LocalServicesTest : public ::testing::Test {
 protected:
  std::vector<std::string> warnings() const { return logs.messages("LocalTextDatasource", LogLevel::warning); }
  std::vector<ChannelValue> argumentsOf(const std::string& method) const {
    std::vector<ChannelValue> out;
    for (const auto& call : host.callsOf(method)) out.push_back(call.arguments);
    return out;
  }
  static ChannelValue enabled(bool on) { return ChannelValue(ChannelMap{{"enabled", ChannelValue(on)}}); }
  void incoming(std::string method, ChannelValue arguments = {}) {
    runTask(local->handleIncomingCall(MethodCall{std::move(method), std::move(arguments)}));
  }

  test::RecordedLogging logs;
  FakeField field{U"text"};
  FakeUiAutomationHost host{field};
  std::shared_ptr<LocalTextDatasource> local = std::make_shared<LocalTextDatasource>(host.invoke(), &logs.service);
};

TEST_F(LocalServicesTest, TheDesktopProgramHearsOnlyTheFirstSwitchOnAndTheLastSwitchOff) {
  runTask(local->setFocusWatchEnabled(true));
  runTask(local->setFocusWatchEnabled(true));
  runTask(local->setFocusWatchEnabled(false));
  EXPECT_EQ(argumentsOf("setFocusWatchEnabled"), std::vector<ChannelValue>{enabled(true)});
  EXPECT_EQ(local->focusWatchCount(), 1);
  runTask(local->setFocusWatchEnabled(false));
  runTask(local->setFocusWatchEnabled(false));
  EXPECT_EQ(argumentsOf("setFocusWatchEnabled"), (std::vector<ChannelValue>{enabled(true), enabled(false)}));
  EXPECT_EQ(local->focusWatchCount(), 0);
}

// Only a crossing of zero is sent, also after the desktop program refused
// the switch: the watcher's own polling still reads the focus meanwhile.
TEST_F(LocalServicesTest, ARefusedSwitchIsNotSentAgainUntilTheCountCrossesZero) {
  host.platformError("setFocusWatchEnabled", "HOOK_FAILED");
  runTask(local->setFocusWatchEnabled(true));
  runTask(local->setFocusWatchEnabled(true));
  EXPECT_EQ(argumentsOf("setFocusWatchEnabled"), std::vector<ChannelValue>{enabled(true)});
  EXPECT_FALSE(local->focusWatchConfirmed());
  runTask(local->setFocusWatchEnabled(false));
  runTask(local->setFocusWatchEnabled(false));
  runTask(local->setFocusWatchEnabled(true));
  EXPECT_EQ(argumentsOf("setFocusWatchEnabled"),
            (std::vector<ChannelValue>{enabled(true), enabled(false), enabled(true)}));

  // A failure that is not the desktop program's passes up; the count moved.
  LocalTextDatasource other(host.invoke());
  host.calls.clear();
  host.fail("setFocusWatchEnabled", {.codecError = true});
  EXPECT_THROW(runTask(other.setFocusWatchEnabled(true)), std::invalid_argument);
  EXPECT_EQ(other.focusWatchCount(), 1);
  runTask(other.setFocusWatchEnabled(true));
  EXPECT_EQ(host.callsOf("setFocusWatchEnabled").size(), 1u);
}

struct AnchoredCase {
  const char* name;
  std::optional<ChannelValue> anchored;
  std::optional<ChannelValue> current;
  bool anchoredThrows;
  std::optional<std::string> expected;
};

TEST_F(LocalServicesTest, TheAnchoredForegroundExecutableIsAnotherProgramsOrNone) {
  const std::vector<AnchoredCase> cases{
      {"unknown, then this program", ChannelValue("unknown"), ChannelValue("ovelin_dareduziv.exe"), false,
       std::nullopt},
      {"the anchored one", ChannelValue("chart.exe"), ChannelValue("notes"), false, "chart.exe"},
      {"empty, then the current one", ChannelValue(""), ChannelValue("notes"), false, "notes"},
      {"not a string, then the current one", ChannelValue(std::int32_t{4}), ChannelValue("notes"), false, "notes"},
      {"this program with a path and any case", ChannelValue("/opt/Ovelin_Dareduziv"),
       ChannelValue("C:\\\\Apps\\\\OVELIN_DAREDUZIV.EXE"), false, std::nullopt},
      {"an error is none", std::nullopt, ChannelValue("notes"), true, std::nullopt},
      {"a refusal is none", std::nullopt, ChannelValue("notes"), false, std::nullopt},
  };
  for (const AnchoredCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeUiAutomationHost desktop{field};
    LocalTextDatasource datasource(desktop.invoke());
    if (c.anchoredThrows) {
      desktop.fail("getAnchoredForegroundAppExe", {.codecError = true});
    } else if (!c.anchored) {
      desktop.platformError("getAnchoredForegroundAppExe", "NO_FOREGROUND");
    } else {
      desktop.fail("getAnchoredForegroundAppExe", {.reply = c.anchored});
    }
    desktop.fail("getForegroundAppExe", {.reply = c.current});
    EXPECT_EQ(runTask(datasource.resolveAnchoredForegroundAppExe()), c.expected);
  }
}

TEST_F(LocalServicesTest, AForegroundReplyWithAValueThatIsNotAStringIsNoneThroughout) {
  host.fail("getForegroundApp",
            {.reply = ChannelValue(ChannelMap{{"exe", ChannelValue("chart.exe")},
                                              {"documentKey", ChannelValue()},
                                              {"windowId", ChannelValue("0x2a")}})});
  EXPECT_EQ(runTask(local->readForegroundApp()),
            (ForegroundAppRecord{.exe = "chart.exe", .windowId = "0x2a"}));
  host.fail("getForegroundApp",
            {.reply = ChannelValue(ChannelMap{{"exe", ChannelValue("chart.exe")},
                                              {"documentKey", ChannelValue(std::int32_t{7})},
                                              {"windowId", ChannelValue("0x2a")}})});
  EXPECT_EQ(runTask(local->readForegroundApp()), ForegroundAppRecord{});
  host.fail("getForegroundApp", {.reply = ChannelValue()});
  host.platformError("getForegroundApp", "E");
  host.fail("getForegroundApp", {.codecError = true});
  for (int i = 0; i < 3; ++i) EXPECT_EQ(runTask(local->readForegroundApp()), ForegroundAppRecord{});

  host.fail("collectForegroundAppSamples",
            {.reply = ChannelValue(ChannelMap{{"chart.exe", ChannelValue(std::int32_t{3})},
                                              {"notes", ChannelValue(std::int64_t{5})},
                                              {"odd", ChannelValue("x")}})});
  EXPECT_EQ(runTask(local->collectForegroundAppSamples()),
            (std::map<std::string, std::int64_t>{{"chart.exe", 3}, {"notes", 5}}));
  host.fail("collectForegroundAppSamples", {.reply = ChannelValue()});
  host.fail("collectForegroundAppSamples", {.noHandler = true});
  for (int i = 0; i < 2; ++i) EXPECT_TRUE(runTask(local->collectForegroundAppSamples()).empty());
  host.fail("startForegroundAppPolling", {.codecError = true});
  runTask(local->startForegroundAppPolling());
  EXPECT_EQ(host.callsOf("startForegroundAppPolling").size(), 1u);
}

struct ScanCase {
  const char* name;
  FakeUiAutomationHost::Fault fault;
  std::set<std::string> expected;
  std::optional<std::string> warning;
};

TEST_F(LocalServicesTest, AppScansGiveTheNamesOrAnEmptySet) {
  const std::vector<ScanCase> cases{
      {"names, others dropped",
       {.reply = ChannelValue(ChannelList{ChannelValue("a.exe"), ChannelValue(std::int32_t{3}), ChannelValue("b")})},
       {"a.exe", "b"},
       std::nullopt},
      {"null", {.reply = ChannelValue()}, {}, std::nullopt},
      {"codec error", {.codecError = true}, {}, "Running-app scan failed: std::invalid_argument"},
      {"platform error",
       {.error = FakeUiAutomationHost::PlatformError{"E", "refused"}},
       {},
       "Running-app scan failed: app::ChannelPlatformError"},
      {"no handler", {.noHandler = true}, {}, "Running-app scan failed: app::ChannelCallError"},
  };
  for (const ScanCase& c : cases) {
    SCOPED_TRACE(c.name);
    logs.records().clear();
    host.calls.clear();
    host.fail("findRunningApps", c.fault);
    EXPECT_EQ(runTask(local->findRunningApps({"a.exe", "b"})), c.expected);
    EXPECT_EQ(argumentsOf("findRunningApps"),
              std::vector<ChannelValue>{ChannelValue(ChannelList{ChannelValue("a.exe"), ChannelValue("b")})});
    EXPECT_EQ(warnings(), c.warning ? std::vector<std::string>{*c.warning} : std::vector<std::string>{});
  }
  host.fail("findAppsWithOpenWindows", {.codecError = true});
  EXPECT_TRUE(runTask(local->findAppsWithOpenWindows({"a"})).empty());
  EXPECT_EQ(warnings().back(), "Open-window scan failed: std::invalid_argument");
}

struct ForwardCase {
  const char* name;
  FakeUiAutomationHost::Fault fault;
  std::optional<std::string> expected;
  std::optional<std::string> warning;
};

TEST_F(LocalServicesTest, BringingAWindowForwardAndOpeningTheBrowser) {
  const std::vector<ForwardCase> cases{
      {"brought forward", {.reply = ChannelValue("chart.exe")}, "chart.exe", std::nullopt},
      {"empty", {.reply = ChannelValue("")}, std::nullopt, std::nullopt},
      {"null", {.reply = ChannelValue()}, std::nullopt, std::nullopt},
      {"not implemented", {.noHandler = true}, std::nullopt, "Bringing an EHR window forward is not available here"},
      {"platform error",
       {.error = FakeUiAutomationHost::PlatformError{"NO_WINDOW", "none"}},
       std::nullopt,
       "Could not bring an EHR window forward: NO_WINDOW"},
  };
  for (const ForwardCase& c : cases) {
    SCOPED_TRACE(c.name);
    logs.records().clear();
    host.fail("bringAppWindowForward", c.fault);
    EXPECT_EQ(runTask(local->bringAppWindowForward({"chart.exe"}, true)), c.expected);
    EXPECT_EQ(warnings(), c.warning ? std::vector<std::string>{*c.warning} : std::vector<std::string>{});
  }
  EXPECT_EQ(argumentsOf("bringAppWindowForward").front(),
            ChannelValue(ChannelMap{{"exes", ChannelValue(ChannelList{ChannelValue("chart.exe")})},
                                    {"preferLastExternal", ChannelValue(true)}}));
  host.fail("bringAppWindowForward", {.codecError = true});
  EXPECT_THROW(runTask(local->bringAppWindowForward({}, false)), std::invalid_argument);

  logs.records().clear();
  host.fail("openDefaultBrowserWindow", {.reply = ChannelValue(true)});
  host.fail("openDefaultBrowserWindow", {.noHandler = true});
  host.platformError("openDefaultBrowserWindow", "NO_BROWSER");
  EXPECT_TRUE(runTask(local->openDefaultBrowserWindow()));
  EXPECT_FALSE(runTask(local->openDefaultBrowserWindow()));
  EXPECT_FALSE(runTask(local->openDefaultBrowserWindow()));
  EXPECT_EQ(warnings(), (std::vector<std::string>{"Opening the default browser is not available here",
                                                  "Could not open the default browser: NO_BROWSER"}));
}

TEST_F(LocalServicesTest, TheMicrophoneChooserPicksTheDesktopProgramsInitialMicrophoneOrFails) {
  const std::vector<LocalInputDevice> devices{LocalInputDevice({.id = U"alsa:USB Mic", .label = U"USB Mic"}),
                                              LocalInputDevice({.id = U"alsa:Headset", .label = U"Headset"}),
                                              LocalInputDevice({.id = U"alsa:Headset", .label = U"Second"})};
  struct Case {
    const char* name;
    std::optional<FakeUiAutomationHost::Fault> fault;
    std::optional<Text> chosenLabel;
    std::optional<std::string> failure;
  };
  const std::vector<Case> cases{
      {"the first device with the id", FakeUiAutomationHost::Fault{.reply = ChannelValue("alsa:Headset")}, U"Headset",
       std::nullopt},
      {"no device has it", FakeUiAutomationHost::Fault{.reply = ChannelValue("alsa:Gone")}, std::nullopt,
       std::nullopt},
      {"a null answer", FakeUiAutomationHost::Fault{.reply = ChannelValue()}, std::nullopt, std::nullopt},
      // The desktop program has no such call: the choice fails at once.
      {"no handler", std::nullopt, std::nullopt,
       "Could not choose a microphone: No handler for getMacInitialMicrophoneID on com.ovelin/ui_automation"},
      {"a platform error",
       FakeUiAutomationHost::Fault{.error = FakeUiAutomationHost::PlatformError{"NO_DEVICE", "no input"}},
       std::nullopt, "Could not choose a microphone: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.fault) host.fail("getMacInitialMicrophoneID", *c.fault);
    const Outcome<std::optional<LocalInputDevice>> chosen = runTask(chooseMicrophone(*local, devices));
    if (c.failure) {
      ASSERT_FALSE(chosen.ok());
      EXPECT_EQ(chosen.failure().kindName(), "AudioFailure");
      EXPECT_TRUE(toUtf8(chosen.failure().message()).starts_with(*c.failure)) << toUtf8(chosen.failure().message());
      continue;
    }
    ASSERT_TRUE(chosen.ok());
    EXPECT_EQ(chosen.value() ? std::optional<Text>((*chosen.value())->label) : std::nullopt, c.chosenLabel);
  }
  EXPECT_EQ(argumentsOf("getMacInitialMicrophoneID").front(), ChannelValue());
}

TEST_F(LocalServicesTest, NavigationWithoutAHandlerGivesTheKeyBackWithInterceptionOff) {
  incoming("onMacroTabNavigation", ChannelValue(ChannelMap{{"direction", ChannelValue("previous")}}));
  ASSERT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(host.calls[0].method, "setTabInterceptActive");
  EXPECT_EQ(host.calls[0].arguments, ChannelValue(ChannelMap{{"active", ChannelValue(false)}}));
  EXPECT_EQ(host.calls[1].method, "simulateKeyPress");
  EXPECT_EQ(host.calls[1].arguments, ChannelValue(ChannelMap{{"vkCode", ChannelValue(std::int32_t{9})},
                                                             {"ctrl", ChannelValue(false)},
                                                             {"shift", ChannelValue(true)},
                                                             {"alt", ChannelValue(false)}}));

  // Keys stored although the desktop program refused them; a direction
  // that is not a string is next.
  host.calls.clear();
  host.platformError("setFieldNavigationKeys", "E");
  const FieldNavigationKeys keys({.next = FieldNavigationKey({.virtualKeyCode = 40, .alt = true}),
                                  .previous = FieldNavigationKey({.virtualKeyCode = 38, .alt = true})});
  EXPECT_FALSE(runTask(local->setFieldNavigationKeys(keys)));
  EXPECT_EQ(local->fieldNavigationKeys(), keys);
  incoming("onMacroTabNavigation", ChannelValue(ChannelMap{{"direction", ChannelValue(std::int32_t{1})}}));
  ASSERT_EQ(host.callsOf("simulateKeyPress").size(), 1u);
  EXPECT_EQ(host.callsOf("simulateKeyPress")[0].arguments,
            ChannelValue(ChannelMap{{"vkCode", ChannelValue(std::int32_t{40})},
                                    {"ctrl", ChannelValue(false)},
                                    {"shift", ChannelValue(false)},
                                    {"alt", ChannelValue(true)}}));
}

TEST_F(LocalServicesTest, TheTabNavigationHandlerTellsTheNativeSideWhenItComesAndGoes) {
  std::vector<std::string> directions;
  local->setTabNavigationHandler([&](const std::string& d) { directions.push_back(d); });
  incoming("onMacroTabNavigation");
  local->setTabNavigationHandler({});
  incoming("onMacroTabNavigation", ChannelValue(ChannelMap{{"direction", ChannelValue("previous")}}));
  EXPECT_EQ(directions, std::vector<std::string>{"next"});
  EXPECT_EQ(argumentsOf("setTabNavigationReady"),
            (std::vector<ChannelValue>{ChannelValue(ChannelMap{{"active", ChannelValue(true)}}),
                                       ChannelValue(ChannelMap{{"active", ChannelValue(false)}})}));
  // Without a handler the key went back to the field.
  EXPECT_EQ(host.callsOf("simulateKeyPress").size(), 1u);
}

TEST_F(LocalServicesTest, IncomingCallsReachTheirSlots) {
  std::vector<std::string> directions;
  int keyUps = 0;
  int focusChanges = 0;
  std::vector<std::optional<std::int64_t>> sequences;
  std::vector<std::string> hid;
  // Unset slots ignore their calls.
  incoming("onDareduzivKeyUp");
  incoming("onFocusChanged");
  incoming("onHIDButtonEvent");
  incoming("onAudioDevicesChanged", ChannelValue(ChannelMap{{"deviceChangeSeq", ChannelValue(std::int32_t{1})}}));
  local->setTabNavigationHandler([&](const std::string& d) { directions.push_back(d); });
  local->setDareduzivKeyUpHandler([&] { ++keyUps; });
  local->setHidCallHandler([&](const MethodCall& call) {
    hid.push_back(uiruntime::describe(call.arguments));
    return uiruntime::MethodResult::success();
  });
  local->setAudioDevicesHandler([&](std::optional<std::int64_t> seq) { sequences.push_back(seq); });
  const uiruntime::ListenerId listening = local->listenFocusChanges([&] { ++focusChanges; });
  // Registering the navigation handler told the desktop program so.
  EXPECT_EQ(argumentsOf("setTabNavigationReady"),
            std::vector<ChannelValue>{ChannelValue(ChannelMap{{"active", ChannelValue(true)}})});
  host.calls.clear();

  incoming("onMacroTabNavigation", ChannelValue(ChannelMap{{"direction", ChannelValue("previous")}}));
  incoming("onMacroTabNavigation");
  incoming("onMacroTabNavigation", ChannelValue(ChannelMap{{"direction", ChannelValue(true)}}));
  incoming("onDareduzivKeyUp");
  incoming("onFocusChanged");
  incoming("onHIDButtonEvent", ChannelValue(ChannelMap{{"button", ChannelValue("record")}}));
  incoming("onAudioDevicesChanged", ChannelValue(ChannelMap{{"deviceChangeSeq", ChannelValue(std::int32_t{7})}}));
  incoming("onAudioDevicesChanged", ChannelValue(ChannelMap{{"deviceChangeSeq", ChannelValue(std::int64_t{8})}}));
  incoming("onAudioDevicesChanged", ChannelValue(ChannelMap{{"deviceChangeSeq", ChannelValue("9")}}));
  incoming("onSomethingElse", ChannelValue("x"));
  local->cancelFocusChanges(listening);
  incoming("onFocusChanged");

  // The text as sent; "next" where none came.
  EXPECT_EQ(directions, (std::vector<std::string>{"previous", "next", "next"}));
  EXPECT_EQ(keyUps, 1);
  EXPECT_EQ(focusChanges, 1);
  EXPECT_EQ(hid, std::vector<std::string>{R"({"button": "record"})"});
  EXPECT_EQ(sequences, (std::vector<std::optional<std::int64_t>>{7, 8, std::nullopt}));
  EXPECT_TRUE(host.calls.empty()) << "a registered handler takes navigation itself";
}

// Over a real channel: every call is answered null, a slot that throws
// included, which is logged.
TEST_F(LocalServicesTest, EveryIncomingCallIsAnsweredNull) {
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel desktop(messenger, uiruntime::MessengerSide::Host, std::string(LocalTextDatasource::kChannel));
  uiruntime::MethodChannel module(messenger, uiruntime::MessengerSide::Engine,
                                  std::string(LocalTextDatasource::kChannel));
  LocalTextDatasource registered(host.invoke(), &logs.service,
                                 [&](uiruntime::MethodHandler handler) { module.setMethodCallHandler(std::move(handler)); });
  registered.setDareduzivKeyUpHandler([] { throw std::runtime_error("boom"); });
  for (const char* method : {"onDareduzivKeyUp", "onFocusChanged", "unknownMethod"}) {
    SCOPED_TRACE(method);
    const std::optional<uiruntime::MethodResult> answer = runTask(desktop.invoke(method));
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(*answer, uiruntime::MethodResult::success());
  }
  EXPECT_EQ(warnings(), std::vector<std::string>{"Incoming call onDareduzivKeyUp failed: std::runtime_error"});
}

// The HID handler's answer goes back: a bad argument is refused by name.
TEST_F(LocalServicesTest, TheHidHandlersAnswerGoesBackOverTheChannel) {
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel desktop(messenger, uiruntime::MessengerSide::Host, std::string(LocalTextDatasource::kChannel));
  uiruntime::MethodChannel module(messenger, uiruntime::MessengerSide::Engine,
                                  std::string(LocalTextDatasource::kChannel));
  LocalTextDatasource registered(host.invoke(), &logs.service,
                                 [&](uiruntime::MethodHandler handler) { module.setMethodCallHandler(std::move(handler)); });
  registered.setHidCallHandler([](const MethodCall&) {
    return uiruntime::MethodResult::error("INVALID_ARGS", "Argument pressed has the wrong type");
  });
  const std::optional<uiruntime::MethodResult> answer = runTask(desktop.invoke("onHIDButtonEvent"));
  ASSERT_TRUE(answer.has_value());
  ASSERT_TRUE(answer->isError());
  EXPECT_EQ(answer->errorCode(), "INVALID_ARGS");
}

// The program's datasource over the host's end of the channel: its calls
// reach the desktop program, the program's calls reach it, and once it is
// gone the program's calls find no handler left behind.
TEST_F(LocalServicesTest, TheHostDatasourceTalksBothWaysAndLeavesNoHandlerBehind) {
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel desktop(messenger, uiruntime::MessengerSide::Host, std::string(LocalTextDatasource::kChannel));
  std::vector<std::string> heard;
  desktop.setMethodCallHandler([&](MethodCall call, uiruntime::MethodReply reply) {
    heard.push_back(call.method);
    reply.send(uiruntime::MethodResult::success(ChannelValue(true)));
  });
  std::shared_ptr<LocalTextDatasource> program = hostTextDatasource(messenger, &logs.service);
  int keyUps = 0;
  program->setDareduzivKeyUpHandler([&] { ++keyUps; });

  EXPECT_TRUE(runTask(program->saveFocusedWindow()));
  EXPECT_EQ(heard, std::vector<std::string>{"saveFocusedWindow"});
  ASSERT_TRUE(runTask(desktop.invoke("onDareduzivKeyUp")).has_value());
  EXPECT_EQ(keyUps, 1);

  program.reset();
  const std::optional<uiruntime::MethodResult> after = runTask(desktop.invoke("onDareduzivKeyUp"));
  ASSERT_TRUE(after.has_value());
  EXPECT_TRUE(after->isNotImplemented());
  EXPECT_EQ(keyUps, 1);
}

}  // namespace
}  // namespace app
