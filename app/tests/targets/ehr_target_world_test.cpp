// The EHR targets as the program wires them, over the desktop program's
// channels: a MEDITECH control focused in the browser in front moves the
// dictation target to the MEDITECH bridge through the tracker, the
// foreground read and the routing; another program in front moves it back
// to local fields. Dictated text follows the target's mode: into the
// MEDITECH field, into the remote session's field, or the local one.
#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <gtest/gtest.h>

#include "app/core/logging/cloud_logging.h"
#include "app/hotkeys/hotkey_orchestrator_world.h"
#include "app/injection/automation/text_automation.h"
#include "app/injection/in_app_text_editor.h"
#include "app/injection/datasources/in_app_text_datasource.h"
#include "app/injection/datasources/local_target_datasource.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/targets/ehr_target_world.h"
#include "app/telemetry/session_event_payloads.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/targets/fakes/desktop_end.h"
#include "app/tests/store/db/support/run_task.h"
#include "uiruntime/channel/method_channel.h"

namespace {

using namespace std::chrono_literals;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

using app::test::DesktopEnd;

std::int64_t integerOf(const uiruntime::MethodCall& call, const char* key) {
  const ChannelMap* map = call.arguments.map();
  const ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
  if (value == nullptr) return -1;
  if (const auto* large = value->get<std::int64_t>()) return *large;
  if (const auto* small = value->get<std::int32_t>()) return *small;
  return -1;
}

std::string stringOf(const uiruntime::MethodCall& call, const char* key) {
  const ChannelMap* map = call.arguments.map();
  const ChannelValue* value = map != nullptr ? map->find(key) : nullptr;
  return value != nullptr && value->string() != nullptr ? *value->string() : std::string();
}

// One MEDITECH field behind the extension: its text and range, written
// over a range as the speech interface does.
struct MeditechField {
  std::string text = "Pain: ";
  std::int64_t point = 6;
  std::int64_t extent = 0;
  // The armed state of every field-navigation interception the extension
  // was sent.
  std::vector<bool> armed;
  MethodResult answer(const uiruntime::MethodCall& call) {
    if (call.method == "meditechGetCurrentControl") return MethodResult::success("ctl-3");
    if (call.method == "meditechSetFieldNavigationIntercept") {
      const ChannelValue* value = call.arguments.map() != nullptr ? call.arguments.map()->find("armed") : nullptr;
      armed.push_back(value != nullptr && value->get<bool>() != nullptr && *value->get<bool>());
      return MethodResult::success(true);
    }
    if (call.method == "meditechRead") return MethodResult::success(text);
    if (call.method == "meditechGetRange") return MethodResult::success(ChannelValue(ChannelMap{{"point", point}, {"extent", extent}}));
    if (call.method == "meditechWrite") {
      const auto from = static_cast<std::size_t>(integerOf(call, "point"));
      const auto length = static_cast<std::size_t>(integerOf(call, "extent"));
      const std::string written = stringOf(call, "text");
      text.replace(from, length, written);
      point = static_cast<std::int64_t>(from + written.size());
      extent = 0;
      return MethodResult::success(true);
    }
    return MethodResult::notImplemented();
  }
};

// A cloud logger that keeps the target labels it holds.
class LabelSink final : public app::CloudLogging {
 public:
  bool ready() const override { return true; }
  QCoro::Task<bool> setUp() override { co_return true; }
  QCoro::Task<bool> retrySetup() override { co_return true; }
  std::string lastError() const override { return {}; }
  bool disposed() const override { return false; }
  void forwardLogRecords(app::LogFacility&) override {}
  void forwardConsoleOutput(app::ConsoleLogger&) override {}
  void setAppVersion(std::string) override {}
  void setIdentity(std::optional<std::string>, std::optional<std::int64_t>) override {}
  void setImpersonatedIdentity(std::optional<std::string>, std::optional<std::int64_t>) override {}
  void setDictationSession(std::optional<std::string>) override {}
  void setTargetLabel(std::string_view key, std::optional<std::string> value) override {
    if (value) {
      labels[std::string(key)] = *value;
    } else {
      labels.erase(std::string(key));
    }
  }
  void startBatchTimer() override {}
  void stopPeriodicFlush() override {}
  QCoro::Task<> flushQueued() override { co_return; }
  std::size_t queuedCount() const override { return 0; }
  void diagnostic(std::string_view) override {}
  void close() override {}

  std::map<std::string, std::string> labels;
};

struct EhrTargetWorldTest : ::testing::Test {
  uiruntime::Messenger messenger;
  app::test::FakeScheduler scheduler;
  app::test::RecordedLogging logging;
  std::string foregroundExe = "chromium";
  DesktopEnd automation{messenger, app::LocalTextDatasource::kChannel, [this](const uiruntime::MethodCall& call) {
                          if (call.method == "getForegroundApp") {
                            return MethodResult::success(ChannelValue(ChannelMap{
                                {"exe", foregroundExe}, {"documentKey", "doc-1"}, {"windowId", "0x40001"}}));
                          }
                          if (call.method == "setFocusWatchEnabled") return MethodResult::success(true);
                          return MethodResult::notImplemented();
                        }};
  MeditechField field;
  DesktopEnd meditech{messenger, app::meditech::NativeMeditechBridge::kChannel,
                      [this](const uiruntime::MethodCall& call) { return field.answer(call); }};
  // The session's bridge: present and linking once the test says so; its
  // field's commits are kept.
  bool sessionPresent = false;
  std::vector<std::string> sessionCommits;
  DesktopEnd citrix{messenger, app::CitrixChannel::kChannel, [this](const uiruntime::MethodCall& call) {
                      if (call.method == "isAvailable") return MethodResult::success(sessionPresent);
                      if (call.method == "connect" || call.method == "ping") return MethodResult::success(sessionPresent);
                      if (call.method == "getConnectionInfo") {
                        return MethodResult::success(ChannelValue(ChannelMap{{"connected", sessionPresent}}));
                      }
                      if (call.method == "commitText") {
                        sessionCommits.push_back(stringOf(call, "text"));
                        return MethodResult::success(true);
                      }
                      return MethodResult::notImplemented();
                    }};
  // The cloud logger as registered: none until a test registers one.
  std::shared_ptr<LabelSink> cloud;
  std::shared_ptr<app::LocalTextDatasource> local = app::hostTextDatasource(messenger, &logging.service);
  std::shared_ptr<app::EhrTargetWorld> held = std::make_shared<app::EhrTargetWorld>(app::EhrTargetWorldDeps{
      .messenger = &messenger,
      .scheduler = scheduler,
      .logging = logging.service,
      .local = local,
      .cloudLogging = [this]() -> app::CloudLogging* { return cloud.get(); }});
  app::EhrTargetWorld& world = *held;

  // The target switches the desktop program's focus watch off as it goes;
  // the switch is answered before the channels close.
  void TearDown() override {
    held.reset();
    EXPECT_TRUE(app::test::waitUntil([&] { return !local->focusWatchConfirmed(); }));
  }

  app::TextAutomationMode mode() { return world.target().state()->mode; }
  void report(std::string method, ChannelMap arguments) {
    ASSERT_TRUE(app::test::runTask(meditech.invoke(std::move(method), std::move(arguments))).has_value());
  }
  // Dictated text through the app-wide automation, as a commit sends it.
  bool dictate(std::string text) {
    const app::TextAutomation followed([target = app::localTargetDatasource(held, local, nullptr)] { return target; },
                                      logging.service);
    const app::TextTask<app::Unit> insert = followed.insertText(app::toText(text));
    return app::test::runTask(insert()).ok();
  }
};

TEST_F(EhrTargetWorldTest, AMeditechFocusInTheBrowserInFrontRoutesToTheBridgeAndAnotherProgramBackToLocal) {
  world.start();
  ASSERT_TRUE(world.started());
  EXPECT_EQ(mode(), app::TextAutomationMode::local);

  // (No connection report: it would start the tracker's probes, which
  // wait on the clock beyond the test.)
  EXPECT_FALSE(world.dictationProbe().needsStartProbe()) << "no bridge connected";
  report("onMeditechFocusChanged", {{"focused", true}, {"controlId", "ctl-3"}});
  ASSERT_TRUE(app::test::waitUntil([&] { return mode() == app::TextAutomationMode::meditechBridge; }))
      << "the focus never routed to the bridge";
  EXPECT_FALSE(world.dictationProbe().needsStartProbe());
  EXPECT_NE(std::find(automation.methods.begin(), automation.methods.end(), "getForegroundApp"),
            automation.methods.end());
  EXPECT_EQ(world.target().heartbeatSummary().rfind("mode=meditech_bridge, attached=true, useBridge=true", 0), 0u)
      << world.target().heartbeatSummary();

  // The user brings another program to the front: the next look at the
  // foreground (every 2 s while the field is focused) leaves the bridge.
  foregroundExe = "gtk_field";
  scheduler.advance(app::DareduzivTarget::kForegroundPeriod);
  ASSERT_TRUE(app::test::waitUntil([&] { return mode() == app::TextAutomationMode::local; }))
      << world.target().heartbeatSummary();
  EXPECT_NE(world.target().heartbeatSummary().find("reason=foreground_app_left"), std::string::npos);
}

// Macro mode and Tab interception switched on in a MEDITECH field go off
// in that field after another program came to the front: the extension
// stops taking Tab, and the desktop's keyboard hook is not asked.
TEST_F(EhrTargetWorldTest, TheSwitchesGoOffWhereTheyWentOnAfterTheForegroundMoved) {
  world.start();
  report("onMeditechFocusChanged", {{"focused", true}, {"controlId", "ctl-3"}});
  ASSERT_TRUE(app::test::waitUntil([&] { return mode() == app::TextAutomationMode::meditechBridge; }));
  const app::TextAutomation text([target = app::localTargetDatasource(held, local, nullptr)] { return target; },
                                 logging.service);
  const auto run = [](const app::TextTask<app::Unit>& task) { return app::test::runTask(task()).ok(); };
  field.armed.clear();
  ASSERT_TRUE(run(text.setMacroMode(true)));
  ASSERT_TRUE(run(text.setTabInterceptActive(true)));
  EXPECT_EQ(field.armed, (std::vector<bool>{true, true}));

  foregroundExe = "gtk_field";
  scheduler.advance(app::DareduzivTarget::kForegroundPeriod);
  ASSERT_TRUE(app::test::waitUntil([&] { return mode() == app::TextAutomationMode::local; }));
  ASSERT_TRUE(run(text.setMacroMode(false)));
  EXPECT_EQ(field.armed, (std::vector<bool>{true, true, true})) << "Tab interception is still on";
  ASSERT_TRUE(run(text.setTabInterceptActive(false)));
  EXPECT_EQ(field.armed, (std::vector<bool>{true, true, true, false}));
  for (const char* method : {"setMacroMode", "setTabInterceptActive"}) {
    EXPECT_EQ(std::count(automation.methods.begin(), automation.methods.end(), method), 0) << method;
  }
}

// A blur the tracker holds through while the MEDITECH page stays in front
// ends with the field focused again: the stability line tells how long the
// hold lasted.
TEST_F(EhrTargetWorldTest, AHoldThroughABlurThatEndsSaysHowLongItHeld) {
  world.start();
  report("onMeditechFocusChanged", {{"focused", true}, {"controlId", "ctl-3"}});
  ASSERT_TRUE(app::test::waitUntil([&] { return mode() == app::TextAutomationMode::meditechBridge; }));
  const auto stabilityLine = [&](const std::string& event) -> std::optional<std::string> {
    for (const std::string& line : logging.messages(app::DareduzivTarget::kTag, app::LogLevel::info)) {
      if (line.rfind("MEDITECH focus stability: " + event, 0) == 0) return line;
    }
    return std::nullopt;
  };

  report("onMeditechFocusChanged", {{"focused", false}, {"reason", "blur"}});
  scheduler.advance(app::meditech::MeditechFocusTracker::kBlurDebounce);
  ASSERT_TRUE(app::test::waitUntil([&] { return stabilityLine("blur_release_deferred_on_screen").has_value(); }))
      << "the page in front did not defer the release";
  report("onMeditechFocusChanged", {{"focused", true}, {"controlId", "ctl-3"}});
  ASSERT_TRUE(app::test::waitUntil([&] { return stabilityLine("blur_debounce_suppressed").has_value(); }));
  const std::string line = *stabilityLine("blur_debounce_suppressed");
  const std::string held = "MEDITECH focus stability: blur_debounce_suppressed after holding through the blur for ";
  ASSERT_EQ(line.rfind(held, 0), 0u) << line;
  const std::string seconds = line.substr(held.size());
  EXPECT_TRUE(seconds.size() >= 2 && seconds.back() == 's' &&
              seconds.find_first_not_of("0123456789") == seconds.size() - 1)
      << line;
  EXPECT_EQ(mode(), app::TextAutomationMode::meditechBridge);
}

// The cloud log's labels follow the target's mode and the extension's
// build; without a registered cloud logger nothing is set and nothing fails.
TEST_F(EhrTargetWorldTest, TheCloudLogLabelsFollowTheModeAndTheExtensionsBuild) {
  auto sink = std::make_shared<LabelSink>();
  cloud = sink;
  world.start();
  EXPECT_EQ(sink->labels, (std::map<std::string, std::string>{{"text_target_mode", "local"}}));
  report("onMeditechFocusChanged", {{"focused", true}, {"controlId", "ctl-3"}});
  ASSERT_TRUE(app::test::waitUntil([&] { return mode() == app::TextAutomationMode::meditechBridge; }));
  EXPECT_EQ(sink->labels["text_target_mode"], "meditech_bridge");
  report("onMeditechConnectionChanged", {{"connected", true},
                                         {"extensionVersion", 3},
                                         {"extensionIdentity", R"({"build":"2.4.1","browser":"Chromium"})"}});
  ASSERT_TRUE(app::test::waitUntil([&] { return sink->labels.contains("meditech_extension_build"); }));
  EXPECT_EQ(sink->labels["meditech_extension_build"], "2.4.1");

  // The logger goes (the registry lost it): the next change touches nothing.
  cloud.reset();
  foregroundExe = "gtk_field";
  scheduler.advance(app::DareduzivTarget::kForegroundPeriod);
  ASSERT_TRUE(app::test::waitUntil([&] { return mode() == app::TextAutomationMode::local; }));
  EXPECT_EQ(sink->labels["text_target_mode"], "meditech_bridge");
}

// The extension's identity a session's diagnostics carry, as the program
// reads it at the end of each dictation: the connected bridge's, reported
// or not; none once no bridge is connected.
TEST_F(EhrTargetWorldTest, TheSessionDiagnosticsCarryTheConnectedBridgesExtensionIdentity) {
  world.start();
  EXPECT_EQ(world.connectedMeditechIdentity(), std::nullopt);
  const auto payload = [this] {
    return app::sessionDiagnosticsPayload(
        app::SessionDiagnostics({.health = {}, .meditechExtension = world.connectedMeditechIdentity()}));
  };
  report("onMeditechConnectionChanged",
         {{"connected", true},
          {"extensionVersion", 3},
          {"extensionIdentity", R"({"build":"2.4.1","installType":"normal","capabilities":["user_input_blur"]})"}});
  ASSERT_TRUE(app::test::waitUntil([&] { return world.connectedMeditechIdentity().has_value(); }));
  base::Json shown = payload();
  EXPECT_EQ(shown.value("meditech_extension_build", ""), "2.4.1");
  EXPECT_EQ(shown.value("meditech_extension_releases_on_click_out", false), true);
  EXPECT_EQ(shown.value("meditech_extension_install_type", ""), "normal");
  EXPECT_FALSE(shown.contains("meditech_extension_store"));

  // Connected without an identity: unreported, whatever else it says.
  report("onMeditechConnectionChanged", {{"connected", true}, {"extensionVersion", 3}});
  ASSERT_TRUE(app::test::waitUntil([&] { return payload().value("meditech_extension_build", "") == "unreported"; }));
  EXPECT_EQ(payload().value("meditech_extension_releases_on_click_out", true), false);

  report("onMeditechConnectionChanged", {{"connected", false}});
  ASSERT_TRUE(app::test::waitUntil([&] { return !world.connectedMeditechIdentity().has_value(); }));
  EXPECT_FALSE(payload().contains("meditech_extension_build"));
  // The focus probes the connections started end with the test.
  for (int gap = 0; gap < app::meditech::MeditechFocusTracker::kProbeAttempts; ++gap) {
    scheduler.advance(app::meditech::MeditechFocusTracker::kProbeGap);
  }
}

TEST_F(EhrTargetWorldTest, AFocusWhileAnotherProgramIsInFrontStaysLocal) {
  foregroundExe = "gtk_field";
  world.start();
  report("onMeditechFocusChanged", {{"focused", true}, {"controlId", "ctl-3"}});
  ASSERT_TRUE(app::test::waitUntil([&] {
    return world.target().heartbeatSummary().find("reason=foreground_app_left") != std::string::npos;
  })) << world.target().heartbeatSummary();
  EXPECT_EQ(mode(), app::TextAutomationMode::local);
}

TEST_F(EhrTargetWorldTest, DictatedTextGoesToTheDatasourceOfTheTargetsMode) {
  world.start();
  EXPECT_EQ(world.currentDatasource()->typeName(), "LocalTextDatasource");

  // A MEDITECH field focused in the browser in front: the words land at
  // its range, over the extension's speech interface.
  report("onMeditechFocusChanged", {{"focused", true}, {"controlId", "ctl-3"}});
  ASSERT_TRUE(app::test::waitUntil([&] { return mode() == app::TextAutomationMode::meditechBridge; }));
  EXPECT_EQ(world.currentDatasource()->typeName(), "MeditechTextDatasource");
  EXPECT_EQ(&world.meditechBridgeForTarget(),
            static_cast<app::meditech::MeditechBridgeBase*>(&world.meditechBridge()));
  ASSERT_TRUE(dictate("left knee"));
  EXPECT_EQ(field.text, "Pain: left knee");
  EXPECT_TRUE(dictate(", mild"));
  EXPECT_EQ(field.text, "Pain: left knee, mild") << "the second commit follows the first";

  // The remote session linked: its field takes the words, the MEDITECH
  // field nothing more.
  sessionPresent = true;
  ASSERT_TRUE(app::test::runTask(world.target().connectRemoteSession()));
  ASSERT_EQ(mode(), app::TextAutomationMode::citrix);
  EXPECT_EQ(world.currentDatasource()->typeName(), "CitrixTextDatasource");
  // A MEDITECH field is read again through the session's bridge.
  EXPECT_EQ(&world.meditechBridgeForTarget(),
            static_cast<app::meditech::MeditechBridgeBase*>(&world.sessionMeditechBridge()));
  ASSERT_TRUE(dictate("no swelling"));
  EXPECT_EQ(sessionCommits, std::vector<std::string>{"no swelling"});
  EXPECT_EQ(field.text, "Pain: left knee, mild");

  // The link lost: back to local fields.
  ASSERT_TRUE(app::test::runTask(citrix.invoke("onConnectionLost", {})).has_value());
  ASSERT_TRUE(app::test::waitUntil([&] { return mode() == app::TextAutomationMode::local; }));
  EXPECT_EQ(world.currentDatasource()->typeName(), "LocalTextDatasource");
}

// While one of the module's own fields has the keyboard focus the words go
// into it only with the local desktop as the target: a linked remote
// session takes them instead, and the module's field keeps its text.
TEST_F(EhrTargetWorldTest, TheModulesOwnFocusedFieldTakesDictationOnlyWhileTheTargetIsLocal) {
  QQmlEngine engine;
  QQmlComponent component(&engine);
  component.setData("import QtQuick\nimport QtQuick.Controls\nTextArea { width: 300; height: 120 }",
                    QUrl(QStringLiteral("qrc:/own_field.qml")));
  ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
  std::unique_ptr<QQuickItem> own(qobject_cast<QQuickItem*>(component.create()));
  ASSERT_NE(own, nullptr);
  QQuickWindow window;
  window.resize(480, 360);
  own->setParentItem(window.contentItem());
  window.show();
  window.requestActivate();
  ASSERT_TRUE(app::test::waitUntil([&] { return window.isActive(); }));
  own->forceActiveFocus();
  ASSERT_TRUE(app::test::waitUntil([&] { return window.activeFocusItem() == own.get(); }));
  auto editor =
      std::make_shared<app::InAppTextDatasource>(std::make_shared<app::InAppTextEditor>([&window] { return &window; }));
  const app::TextAutomation text([target = app::localTargetDatasource(held, local, editor)] { return target; },
                                 logging.service);
  const auto dictateHere = [&](std::string words) {
    const app::TextTask<app::Unit> insert = text.insertText(app::toText(words));
    return app::test::runTask(insert()).ok();
  };
  const auto ownText = [&] { return own->property("text").toString().toStdString(); };

  world.start();
  ASSERT_EQ(mode(), app::TextAutomationMode::local);
  ASSERT_TRUE(dictateHere("knee"));
  EXPECT_EQ(ownText(), "knee");

  sessionPresent = true;
  ASSERT_TRUE(app::test::runTask(world.target().connectRemoteSession()));
  ASSERT_EQ(mode(), app::TextAutomationMode::citrix);
  ASSERT_TRUE(dictateHere("pain"));
  EXPECT_EQ(sessionCommits, std::vector<std::string>{"pain"});
  EXPECT_EQ(ownText(), "knee");
}

// The system check's reading of the program's targets: the link, the
// bridge of where the text goes, and the mode.
TEST_F(EhrTargetWorldTest, TheSystemCheckReadsTheLinkTheBridgeOfTheModeAndTheTarget) {
  world.start();
  const auto readSignals = [&] { return app::test::runTask(app::detectAvailabilitySignals(world.systemCheckContext())); };
  app::DiagnosticAvailabilitySignals read = readSignals();
  EXPECT_FALSE(read->citrixPipeAvailable);
  EXPECT_FALSE(read->meditechBridgeConnected);
  EXPECT_EQ(read->textAutomationModeLabel, U"local");

  report("onMeditechFocusChanged", {{"focused", true}, {"controlId", "ctl-3"}});
  ASSERT_TRUE(app::test::waitUntil([&] { return mode() == app::TextAutomationMode::meditechBridge; }));
  read = readSignals();
  EXPECT_TRUE(read->meditechBridgeConnected) << "a focus report is the extension there";
  EXPECT_TRUE(read->meditechControlFocused);
  EXPECT_EQ(read->textAutomationModeLabel, U"meditech_bridge");
  EXPECT_TRUE(world.meditechProbe().controlFocused());

  // Connected to the session: the session's bridge is the one asked, and
  // nothing inside the session has reported.
  sessionPresent = true;
  ASSERT_TRUE(app::test::runTask(world.target().connectRemoteSession()));
  read = readSignals();
  EXPECT_TRUE(read->citrixPipeAvailable);
  EXPECT_TRUE(read->citrixConnected);
  EXPECT_FALSE(read->meditechBridgeConnected);
  EXPECT_EQ(read->textAutomationModeLabel, U"citrix");
}

// The press-and-hold dictation's key-up handler hears the key released in
// a session window (the remote-session channel) as on this desktop, until
// it is cleared.
TEST_F(EhrTargetWorldTest, TheDictationKeyUpComesOverBothChannelsUntilCleared) {
  const app::TextAutomation text([target = app::localTargetDatasource(held, local, nullptr)] { return target; },
                                  logging.service);
  app::TextAutomationDareduzivMode holdMode(text, *local, &world.citrix());
  int releases = 0;
  const uiruntime::ListenerId id = holdMode.setKeyUpHandler([&releases] { ++releases; });
  ASSERT_TRUE(app::test::runTask(citrix.invoke("onDareduzivKeyUp", {{"type", "dareduzivKeyUp"}})).has_value());
  EXPECT_EQ(releases, 1);
  ASSERT_TRUE(app::test::runTask(automation.invoke("onDareduzivKeyUp", {{"type", "dareduzivKeyUp"}})).has_value());
  EXPECT_EQ(releases, 2);

  holdMode.clearKeyUpHandler(id);
  ASSERT_TRUE(app::test::runTask(citrix.invoke("onDareduzivKeyUp", {})).has_value());
  ASSERT_TRUE(app::test::runTask(automation.invoke("onDareduzivKeyUp", {})).has_value());
  EXPECT_EQ(releases, 2) << "a cleared handler hears nothing";
}

}  // namespace
