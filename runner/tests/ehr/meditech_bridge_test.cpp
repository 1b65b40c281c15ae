#include "runner/ehr/meditech/meditech_bridge.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpServer>

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/support/fake_meditech_extension.h"
#include "runner/tests/support/foreign_user.h"
#include "runner/tests/support/meditech_app_side.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/tasks/ui_task_queue.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using namespace std::chrono_literals;
using runner::ehr::meditech::kMeditechChannel;
using runner::ehr::meditech::MeditechBridge;
using runner::ehr::meditech::MeditechTimeouts;
using runner::ehr::meditech::MeditechWsSettings;
using runner::testing::CapturedLog;
using runner::testing::FakeMeditechExtension;
using runner::testing::InvokeInto;
using runner::testing::kTestExtensionOrigin;
using runner::testing::MeditechAppSide;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;
using uiruntime::testing::waitUntil;

// The app's end over the bridge, with the extension's tabs as fakes.
class MeditechBridgeTest : public ::testing::Test {
 protected:
  MeditechBridgeTest() : port_(app_.start({kTestExtensionOrigin}, MeditechTimeouts{2s, 1s})) {}

  std::optional<MethodResult> call(const char* method, ChannelValue arguments = {}) {
    return app_.call(method, std::move(arguments));
  }

  // A tab that said hello, the link up.
  std::unique_ptr<FakeMeditechExtension> helloTab() {
    auto tab = std::make_unique<FakeMeditechExtension>(port_);
    EXPECT_TRUE(tab->connect());
    tab->hello();
    EXPECT_TRUE(waitUntil([&] { return app_.log.contains("Extension hello"); }));
    return tab;
  }

  MeditechAppSide app_;
  int port_ = 0;
  const uiruntime::MethodChannel& app_side_ = app_.app_side;
  std::vector<uiruntime::MethodCall>& app_calls_ = app_.app_calls;
  CapturedLog& log_ = app_.log;
};

MethodResult InvalidArgs(const char* message) { return MethodResult::error("INVALID_ARGS", message); }

// Each call's line is written whether native debug output is on or not.
TEST(MeditechBridgeLines, EachCallWritesItsMethodLine) {
  MeditechAppSide side(false);
  side.start({kTestExtensionOrigin});
  EXPECT_EQ(side.call("meditechIsConnected"), MethodResult::success(ChannelValue(false)));
  EXPECT_TRUE(side.log.contains("[MeditechBridge] Method call: meditechIsConnected"));
}

TEST(MeditechSettingsTest, PortAndOriginsComeFromTheHostSettings) {
  struct Row {
    const char* settings;
    std::uint16_t port;
    std::vector<std::string> origins;
  };
  const std::vector<Row> rows{
      {"{}", 49285, {}},
      {R"({"MEDITECH_WS_PORT":50001,"MEDITECH_EXTENSION_ORIGINS":"chrome-extension://a"})", 50001,
       {"chrome-extension://a"}},
      {R"({"MEDITECH_WS_PORT":70000,"MEDITECH_EXTENSION_ORIGINS":["chrome-extension://a",3,"moz-extension://b"]})",
       49285, {"chrome-extension://a", "moz-extension://b"}},
      {R"({"MEDITECH_WS_PORT":"50001","MEDITECH_EXTENSION_ORIGINS":{"a":1}})", 49285, {}},
      {R"({"MEDITECH_WS_PORT":0})", 0, {}},
      {R"({"MEDITECH_WS_PORT":-1})", 49285, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.settings);
    const MeditechWsSettings settings = runner::ehr::meditech::MeditechSettingsFrom(
        QJsonDocument::fromJson(QByteArray(row.settings)).object());
    EXPECT_EQ(settings.port, row.port);
    EXPECT_EQ(settings.allowed_origins, row.origins);
  }
}

TEST_F(MeditechBridgeTest, ArgumentsAreCheckedBeforeAnythingIsAsked) {
  ChannelMap good_chord{{"vkCode", 9}};
  struct Row {
    const char* method;
    ChannelValue arguments;
    MethodResult expected;
  };
  const std::vector<Row> rows{
      {"meditechRead", ChannelValue(ChannelMap{{"controlId", 5}}), InvalidArgs("missing controlId")},
      {"meditechRead", ChannelValue(), InvalidArgs("Expected map argument")},
      {"meditechGetRange", ChannelValue(ChannelMap{}), InvalidArgs("missing controlId")},
      {"meditechSetRange", ChannelValue(ChannelMap{{"controlId", "c"}, {"point", 1}}),
       InvalidArgs("missing controlId/point/extent")},
      {"meditechSetRange", ChannelValue(ChannelMap{{"controlId", "c"}, {"point", 1.5}, {"extent", 1}}),
       InvalidArgs("missing controlId/point/extent")},
      {"meditechWrite", ChannelValue(ChannelMap{{"controlId", "c"}, {"point", 1}, {"extent", 1}, {"text", 3}}),
       InvalidArgs("missing controlId/point/extent/text")},
      {"meditechSetFieldNavigationIntercept",
       ChannelValue(ChannelMap{{"armed", 1}, {"next", good_chord}, {"previous", good_chord}}),
       InvalidArgs("Expected armed plus next/previous chord maps")},
      {"meditechSetFieldNavigationIntercept",
       ChannelValue(ChannelMap{{"armed", true}, {"next", ChannelMap{{"vkCode", 0}}}, {"previous", good_chord}}),
       InvalidArgs("Expected armed plus next/previous chord maps")},
      {"meditechSetFieldNavigationIntercept",
       ChannelValue(ChannelMap{{"armed", true}, {"next", good_chord}, {"previous", ChannelMap{{"vkCode", 256}}}}),
       InvalidArgs("Expected armed plus next/previous chord maps")},
      {"meditechUnknown", ChannelValue(ChannelMap{}), MethodResult::notImplemented()},
      {"meditechUnknown", ChannelValue(), InvalidArgs("Expected map argument")},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.method + (" " + uiruntime::describe(row.arguments)));
    EXPECT_EQ(call(row.method, row.arguments), row.expected);
  }
}

TEST_F(MeditechBridgeTest, WithoutATabCallsFailAsNotConnectedButTheInterceptIsKept) {
  EXPECT_EQ(call("meditechIsConnected"), MethodResult::success(ChannelValue(false)));
  EXPECT_EQ(call("meditechRead", ChannelValue(ChannelMap{{"controlId", "c"}})),
            MethodResult::error("meditech_error", "not_connected"));
  EXPECT_EQ(call("meditechFindFocusedControl"), MethodResult::error("meditech_error", "not_connected"));
  const ChannelMap chord{{"vkCode", 9}, {"shift", true}};
  EXPECT_EQ(call("meditechSetFieldNavigationIntercept",
                 ChannelValue(ChannelMap{{"armed", true}, {"next", chord}, {"previous", chord}})),
            MethodResult::success(ChannelValue(true)));
  FakeMeditechExtension tab(port_);
  ASSERT_TRUE(tab.connect());
  EXPECT_EQ(call("meditechIsConnected"), MethodResult::success(ChannelValue(true)));
  ASSERT_TRUE(waitUntil([&] { return tab.received().size() >= 2; }));
  const QJsonObject intercept = QJsonDocument::fromJson(QByteArray::fromStdString(tab.received()[1])).object();
  EXPECT_EQ(intercept.value("type"), "fieldNavigationIntercept");
  EXPECT_EQ(intercept.value("next").toObject().value("shift"), true);
  EXPECT_EQ(intercept.value("next").toObject().value("vkCode"), 9);
}

TEST_F(MeditechBridgeTest, ChannelValuesBecomeTheExtensionsArgumentsAndItsResultsTheAnswers) {
  auto tab = helloTab();
  tab->answer = [](const QJsonObject& call) {
    const QString method = call.value("method").toString();
    if (method == "mspeech.getRange") {
      const bool short_result = call.value("args").toArray().at(0) == "short";
      return FakeMeditechExtension::Result(call, short_result ? "[1]" : "[3.9,7]");
    }
    if (method == "mspeech.read") return FakeMeditechExtension::Result(call, R"(["field text",2])");
    if (method == "mspeech.getCurrentControl") return FakeMeditechExtension::Result(call, R"([17])");
    return FakeMeditechExtension::Result(call, "[]");
  };
  const std::int64_t beyond_32_bits = (std::int64_t{1} << 32) + 5;
  EXPECT_EQ(call("meditechSetRange",
                 ChannelValue(ChannelMap{{"controlId", "c"}, {"point", beyond_32_bits}, {"extent", std::int64_t{2}}})),
            MethodResult::success(ChannelValue(true)));
  EXPECT_EQ(tab->calls().back().value("args"), (QJsonArray{"c", 5, 2}));
  EXPECT_EQ(call("meditechGetRange", ChannelValue(ChannelMap{{"controlId", "c"}})),
            MethodResult::success(ChannelValue(ChannelMap{{"point", 3}, {"extent", 7}})));
  EXPECT_EQ(call("meditechGetRange", ChannelValue(ChannelMap{{"controlId", "short"}})), MethodResult::success());
  EXPECT_EQ(call("meditechRead", ChannelValue(ChannelMap{{"controlId", "c"}})),
            MethodResult::success(ChannelValue("field text")));
  // A first element that is not a string answers "".
  EXPECT_EQ(call("meditechGetCurrentControl"), MethodResult::success(ChannelValue("")));
  EXPECT_EQ(call("meditechWrite", ChannelValue(ChannelMap{{"controlId", "c"}, {"point", 0}, {"extent", 0},
                                                          {"text", "Patient note text"}})),
            MethodResult::success(ChannelValue(true)));
  EXPECT_EQ(tab->calls().back().value("args"), (QJsonArray{"c", 0, 0, "Patient note text"}));
  for (const std::string& line : log_.lines()) EXPECT_EQ(line.find("Patient note"), std::string::npos) << line;
  EXPECT_TRUE(log_.contains("[MeditechBridge] Method call: meditechWrite"));
  tab->answer = {};
  EXPECT_EQ(call("meditechWrite", ChannelValue(ChannelMap{{"controlId", "c"}, {"point", 0}, {"extent", 0},
                                                          {"text", "x"}})),
            MethodResult::error("meditech_error", "rpc_timeout:mspeech.write"));
}

// Calls sent without waiting reach the extension in the order they were
// made, each waiting for its own answer: they are answered in any order.
TEST_F(MeditechBridgeTest, WritesSentWithoutWaitingReachTheExtensionInArrivalOrder) {
  auto tab = helloTab();
  std::vector<std::optional<MethodResult>> answers(10);
  std::vector<QCoro::Task<void>> calls;
  for (int i = 0; i < 10; ++i) {
    calls.push_back(InvokeInto(app_side_, "meditechWrite",
                               ChannelValue(ChannelMap{{"controlId", "c"}, {"point", i}, {"extent", 0},
                                                       {"text", "word " + std::to_string(i)}}),
                               answers[i]));
  }
  ASSERT_TRUE(waitUntil([&] { return tab->calls().size() == 10; }));
  std::vector<std::string> texts;
  for (const QJsonObject& held : tab->calls()) texts.push_back(held.value("args").toArray().at(3).toString().toStdString());
  EXPECT_EQ(texts, (std::vector<std::string>{"word 0", "word 1", "word 2", "word 3", "word 4", "word 5", "word 6",
                                             "word 7", "word 8", "word 9"}));
  const std::vector<QJsonObject> held = tab->calls();
  for (auto it = held.rbegin(); it != held.rend(); ++it) tab->send(FakeMeditechExtension::Result(*it, "[]"));
  ASSERT_TRUE(waitUntil([&] { return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.has_value(); }); }));
  for (const auto& answer : answers) EXPECT_EQ(answer, MethodResult::success(ChannelValue(true)));
}

// Calls used to wait in one queue, and past 64 the bridge answered "busy";
// now each waits on its own and ends with its own answer.
TEST_F(MeditechBridgeTest, ManyCallsAtOnceToASilentTabEachEndWithTheirTimeOut) {
  auto tab = helloTab();
  std::vector<std::optional<MethodResult>> answers(100);
  std::vector<QCoro::Task<void>> calls;
  for (auto& answer : answers) calls.push_back(InvokeInto(app_side_, "meditechInitialize", ChannelValue(), answer));
  ASSERT_TRUE(waitUntil([&] { return std::all_of(answers.begin(), answers.end(), [](auto& a) { return a.has_value(); }); }, 30s));
  for (const auto& answer : answers) {
    EXPECT_EQ(answer, MethodResult::error("meditech_error", "rpc_timeout:mspeech.initialize"));
  }
  EXPECT_EQ(tab->calls().size(), answers.size());
}

// A search asks each tab in turn and waits on a silent one for its whole
// time-out; writes to the driving tab used to wait behind it.
TEST_F(MeditechBridgeTest, AWriteDoesNotWaitBehindASearchOverSilentTabs) {
  port_ = app_.start({kTestExtensionOrigin}, MeditechTimeouts{2s, 60s});
  auto driving = helloTab();
  driving->answer = [](const QJsonObject& call) {
    const bool control = call.value("method") == "mspeech.getCurrentControl";
    return FakeMeditechExtension::Result(call, control ? R"([""])" : "[]");
  };
  FakeMeditechExtension silent(port_);
  ASSERT_TRUE(silent.connect());
  std::optional<MethodResult> search;
  std::optional<MethodResult> write;
  auto searching = InvokeInto(app_side_, "meditechFindFocusedControl", ChannelValue(), search);
  ASSERT_TRUE(silent.waitForCall(0));
  auto writing = InvokeInto(app_side_, "meditechWrite",
                            ChannelValue(ChannelMap{{"controlId", "c"}, {"point", 0}, {"extent", 0}, {"text", "t"}}),
                            write);
  ASSERT_TRUE(waitUntil([&] { return write.has_value(); }, 10s));
  EXPECT_EQ(write, MethodResult::success(ChannelValue(true)));
  EXPECT_FALSE(search.has_value());
}

// What keeps the extension out, for the system check: a default install
// names no extension origin (logged once at the start), or another program
// holds the port.
TEST_F(MeditechBridgeTest, TheServerStateTellsWhatKeepsTheExtensionOut) {
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  const auto held = static_cast<std::uint16_t>(holder.serverPort());
  struct Row {
    const char* name;
    std::vector<std::string> origins;
    std::uint16_t port;
    bool listening;
    const char* held_by;
  };
  const std::vector<Row> rows{
      {"an origin configured", {kTestExtensionOrigin}, 0, true, ""},
      {"no origin configured", {}, 0, true, ""},
      {"the port held", {kTestExtensionOrigin, "moz-extension://b"}, held, false, "another_program"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const std::size_t before = log_.lines().size();
    const int port = app_.start(row.origins, {}, row.port);
    const std::optional<MethodResult> state = call("meditechServerState");
    ASSERT_TRUE(state && state->isSuccess());
    const ChannelMap expected{{"listening", row.listening},
                              {"port", row.listening ? port : static_cast<int>(row.port)},
                              {"portHeldBy", row.held_by},
                              {"extensionOrigins", static_cast<std::int32_t>(row.origins.size())}};
    EXPECT_EQ(state->value(), ChannelValue(expected));
    const std::vector<std::string> lines = log_.lines();
    const auto notes = std::count_if(lines.begin() + static_cast<std::ptrdiff_t>(before), lines.end(), [](const std::string& line) {
      return line.find("[MeditechBridge] No extension origin is configured (MEDITECH_EXTENSION_ORIGINS): every "
                       "extension connection is refused") != std::string::npos;
    });
    EXPECT_EQ(notes, row.origins.empty() ? 1 : 0);
  }
}

TEST_F(MeditechBridgeTest, TheServerStateNamesAnotherUserHoldingThePort) {
  if (const auto reason = runner::testing::ForeignUser::Unavailable()) GTEST_SKIP() << *reason;
  const int holder = runner::testing::ForeignUser::Listen(0);
  ASSERT_GE(holder, 0);
  const auto port = static_cast<std::uint16_t>(runner::testing::BoundPort(holder));
  app_.start({kTestExtensionOrigin}, {}, port);
  const std::optional<MethodResult> state = call("meditechServerState");
  ::close(holder);
  ASSERT_TRUE(state && state->isSuccess());
  EXPECT_EQ(state->value(), ChannelValue(ChannelMap{{"listening", false},
                                                    {"port", static_cast<int>(port)},
                                                    {"portHeldBy", "another_user"},
                                                    {"extensionOrigins", 1},
                                                    {"portHolderUid", static_cast<std::int64_t>(runner::testing::ForeignUser::kUid)}}));
}

TEST_F(MeditechBridgeTest, TheServersEventsBecomeTheAppsCalls) {
  auto tab = helloTab();
  tab->focus(true, "ctl-1");
  tab->send(R"({"event":"fieldNavigation","direction":"previous"})");
  tab->send(R"({"event":"speechApiUnavailable","reason":"model_owned_by_page"})");
  tab->send(R"({"event":"diag","kind":"k"})");
  tab->close();
  ASSERT_TRUE(waitUntil([&] { return app_calls_.size() >= 6; }));
  const std::vector<uiruntime::MethodCall> expected{
      {"onMeditechConnectionChanged",
       ChannelValue(ChannelMap{{"connected", true},
                               {"extensionVersion", 3},
                               {"extensionIdentity", R"({"browser":"Chrome","build":"1.2.3"})"}})},
      {"onMeditechFocusChanged",
       ChannelValue(ChannelMap{{"focused", true}, {"controlId", "ctl-1"}, {"reason", "user_input"}})},
      {"onMeditechFieldNavigation", ChannelValue(ChannelMap{{"direction", "previous"}})},
      {"onMeditechSpeechApiUnavailable", ChannelValue(ChannelMap{{"reason", "model_owned_by_page"}, {"permanent", true}})},
      {"onMeditechExtensionDiag", ChannelValue(ChannelMap{{"json", R"({"event":"diag","kind":"k","fromDrivingTab":true})"}})},
      {"onMeditechConnectionChanged", ChannelValue(ChannelMap{{"connected", false}, {"extensionVersion", 0}})},
  };
  EXPECT_EQ(app_calls_, expected);
}

TEST_F(MeditechBridgeTest, AfterShutdownNoServerIsThereAndNothingIsRelayed) {
  auto tab = helloTab();
  app_.shutdown();
  EXPECT_TRUE(tab->waitClosed());
  uiruntime::testing::drainEvents();
  // The tab's going raises nothing; the channel's handler is gone with it.
  for (const auto& relayed : app_calls_) {
    EXPECT_NE(relayed.arguments, ChannelValue(ChannelMap{{"connected", false}, {"extensionVersion", 0}}));
  }
  EXPECT_EQ(call("meditechIsConnected"), MethodResult::notImplemented());
}

}  // namespace
