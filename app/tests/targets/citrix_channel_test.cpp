#include "app/targets/citrix/citrix_channel.h"

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/targets/citrix/citrix_availability_monitor.h"
#include "app/targets/citrix/diag_frame_buffer.h"
#include "app/targets/system_check/system_check_report.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/targets/fakes/remote_session_fakes.h"

namespace app {
namespace {

using test::CitrixHost;
using test::Started;
using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

class CitrixChannelTest : public ::testing::Test {
 protected:
  // The link up: one "connect" answered true, then the calls forgotten.
  void link() {
    host.answer(true);
    Started<bool> connecting(channel.connect());
    ASSERT_TRUE(connecting.value());
    host.calls.clear();
  }

  test::FakeScheduler scheduler;
  test::RecordedLogging logs;
  CitrixHost host;
  CitrixChannel channel{host.invoke(), scheduler, &logs.service};
};

TEST_F(CitrixChannelTest, TextOperationsSendTheirArguments) {
  const struct {
    const char* name;
    std::function<QCoro::Task<bool>(CitrixChannel&)> call;
    std::string method;
    ChannelValue arguments;
  } rows[] = {
      {"key", [](CitrixChannel& c) { return c.simulateKeyPress(0x26, true, false, true); }, "simulateKeyPress",
       ChannelMap{{"vkCode", 0x26}, {"ctrl", true}, {"shift", false}, {"alt", true}}},
      {"next field", [](CitrixChannel& c) { return c.tabNavigate(true); }, "tabNavigate",
       ChannelMap{{"direction", "next"}}},
      {"previous field", [](CitrixChannel& c) { return c.tabNavigate(false); }, "tabNavigate",
       ChannelMap{{"direction", "previous"}}},
      {"selection", [](CitrixChannel& c) { return c.setSelection(5, 8, std::nullopt); }, "setSelection",
       ChannelMap{{"start", std::int32_t{5}}, {"end", std::int32_t{8}}}},
      {"selection expecting its text", [](CitrixChannel& c) { return c.setSelection(5, 8, U"[y]"); },
       "setSelection", ChannelMap{{"start", std::int32_t{5}}, {"end", std::int32_t{8}}, {"expectedText", "[y]"}}},
      {"plain text", [](CitrixChannel& c) { return c.commitText(U"hello"); }, "commitText",
       ChannelMap{{"text", "hello"}}},
      {"\"{{\" without \"}}\"", [](CitrixChannel& c) { return c.commitText(U"a {{ b"); }, "commitText",
       ChannelMap{{"text", "a {{ b"}}},
      {"a macro", [](CitrixChannel& c) { return c.commitText(U"A {{x}} B"); }, "insertMacro",
       ChannelMap{{"text", "A {{x}} B"}}},
      {"\"}}\" before \"{{\"", [](CitrixChannel& c) { return c.commitText(U"}} then {{"); }, "insertMacro",
       ChannelMap{{"text", "}} then {{"}}},
      {"macro mode", [](CitrixChannel& c) { return c.setMacroMode(true); }, "setMacroMode",
       ChannelMap{{"active", true}}},
  };
  for (const auto& row : rows) {
    link();
    host.answer(true);
    Started<bool> running(row.call(channel));
    EXPECT_TRUE(running.value()) << row.name;
    ASSERT_EQ(host.calls.size(), 1u) << row.name;
    EXPECT_EQ(host.calls[0].method, row.method) << row.name;
    EXPECT_EQ(host.calls[0].arguments, row.arguments) << row.name;
  }
}

TEST_F(CitrixChannelTest, ALinkDownConnectsOnceFirst) {
  host.answer(true).answer(true);
  Started<bool> typed(channel.commitText(U"hi"));
  EXPECT_TRUE(typed.value());
  EXPECT_EQ(host.methods(), (std::vector<std::string>{"connect", "commitText"}));
  EXPECT_TRUE(channel.connected());

  // Each way "connect" can fail: no text call, false.
  for (auto script : {+[](CitrixHost& h) { h.answer(false); }, +[](CitrixHost& h) { h.platformError(); },
                      +[](CitrixHost& h) { h.silence(); }, +[](CitrixHost& h) { h.noHandler(); }}) {
    channel.handleIncomingCall({"onConnectionLost", ChannelValue()});
    host.calls.clear();
    script(host);
    Started<bool> refused(channel.commitText(U"hi"));
    EXPECT_FALSE(refused.value());
    EXPECT_EQ(host.methods(), std::vector<std::string>{"connect"});
    EXPECT_FALSE(channel.connected());
    script(host);
    Started<std::optional<FocusedTextInfo>> read(channel.getFocusInfo(std::nullopt, std::nullopt, false));
    EXPECT_FALSE(read.value().has_value());
    EXPECT_EQ(host.methods(), (std::vector<std::string>{"connect", "connect"}));
  }
}

TEST_F(CitrixChannelTest, UnusableAnswersReadAsFalseOrNone) {
  for (auto script : {+[](CitrixHost& h) { h.platformError(); }, +[](CitrixHost& h) { h.silence(); },
                      +[](CitrixHost& h) { h.noHandler(); }, +[](CitrixHost& h) { h.answer("yes"); },
                      +[](CitrixHost& h) { h.answer(1); }, +[](CitrixHost& h) { h.answer(ChannelValue()); }}) {
    link();
    script(host);
    Started<bool> typed(channel.commitText(U"x"));
    EXPECT_FALSE(typed.value());
    script(host);
    Started<bool> available(channel.isAvailable());
    EXPECT_FALSE(available.value());
    script(host);
    Started<std::optional<CitrixConnectionInfo>> info(channel.getConnectionInfo());
    EXPECT_FALSE(info.value().has_value());
    script(host);
    Started<std::optional<FocusedTextInfo>> focus(channel.getFocusInfo(std::nullopt, std::nullopt, false));
    EXPECT_FALSE(focus.value().has_value());
    script(host);
    Started<bool> pinged(channel.ping());
    EXPECT_FALSE(pinged.value());
    EXPECT_FALSE(channel.connected()) << "a ping without a true answer is a link down";
  }
}

TEST_F(CitrixChannelTest, DisconnectDropsTheLinkWhateverTheAnswer) {
  for (auto script : {+[](CitrixHost& h) { h.answer(true); }, +[](CitrixHost& h) { h.platformError(); }}) {
    link();
    script(host);
    Started<void> dropping(channel.disconnect());
    ASSERT_TRUE(dropping.done());
    EXPECT_FALSE(channel.connected());
  }
  CitrixChannel throwing(
      [](std::string, ChannelValue) -> QCoro::Task<std::optional<MethodResult>> {
        throw std::runtime_error("gone");
        co_return std::nullopt;
      },
      scheduler);
  Started<void> dropping(throwing.disconnect());
  EXPECT_THROW(dropping.value(), std::runtime_error) << "other errors go on to the caller";
  EXPECT_FALSE(throwing.connected());
}

TEST_F(CitrixChannelTest, FocusInfoSendsTheWindowOnlyWithBothSides) {
  const struct {
    std::optional<std::int64_t> before, after;
    bool preferLocal;
    ChannelValue arguments;
  } rows[] = {
      {std::nullopt, std::nullopt, true, ChannelValue()},
      {100, std::nullopt, false, ChannelValue()},
      {100, 200, false, ChannelMap{{"windowBeforeChars", std::int32_t{100}}, {"windowAfterChars", std::int32_t{200}}}},
      {100, 200, true,
       ChannelMap{{"windowBeforeChars", std::int32_t{100}},
                  {"windowAfterChars", std::int32_t{200}},
                  {"preferLocalWindow", true}}},
  };
  for (const auto& row : rows) {
    link();
    host.answer(ChannelMap{{"text", "abc"}, {"caretPosition", 2}, {"isTextField", true}});
    Started<std::optional<FocusedTextInfo>> read(channel.getFocusInfo(row.before, row.after, row.preferLocal));
    ASSERT_TRUE(read.value().has_value());
    EXPECT_EQ(read.value().value()->text, U"abc");
    ASSERT_EQ(host.calls.size(), 1u);
    EXPECT_EQ(host.calls[0].arguments, row.arguments);
  }
}

TEST_F(CitrixChannelTest, ConnectionInfoParsesAndDefaults) {
  host.answer(ChannelMap{{"connected", true},
                         {"serverVersion", "3.0"},
                         {"readyReceived", "yes"},
                         {"windowTitle", 12},
                         {"windowClass", "Edit"},
                         {"windowHwnd", "0x1"}});
  Started<std::optional<CitrixConnectionInfo>> info(channel.getConnectionInfo());
  ASSERT_TRUE(info.value().has_value());
  EXPECT_EQ(*info.value(), CitrixConnectionInfo({.connected = true,
                                                 .serverVersion = U"3.0",
                                                 .readyReceived = false,
                                                 .windowTitle = std::nullopt,
                                                 .windowClass = U"Edit"}));
  EXPECT_EQ(channel.serverVersion(), std::optional<Text>(U"3.0"));
  EXPECT_EQ(citrixConnectionInfoFromMap(ChannelMap{}), CitrixConnectionInfo());
}

TEST_F(CitrixChannelTest, ConnectWithRetryWaitsAndStopsAtTheFirstGoodAttempt) {
  host.answer(false).answer(true).answer(true);
  Started<bool> connecting(channel.connectWithRetry());
  EXPECT_FALSE(connecting.done());
  scheduler.advance(std::chrono::milliseconds(200));
  EXPECT_TRUE(connecting.value());
  EXPECT_EQ(host.methods(), (std::vector<std::string>{"connect", "connect", "ping"}));
  EXPECT_EQ(scheduler.pendingCount(), 0u);
}

TEST_F(CitrixChannelTest, IncomingCallsReachTheirHandlersAndStreams) {
  std::vector<std::string> moves;
  int keyUps = 0;
  std::vector<CitrixConnectionInfo> infos;
  int losses = 0;
  std::vector<ChannelMap> frames;
  // Without handlers nothing happens.
  channel.handleIncomingCall({"onMacroTabNavigation", ChannelMap{{"direction", "previous"}}});
  channel.handleIncomingCall({"onDareduzivKeyUp", ChannelValue()});

  channel.setTabNavigationHandler([&moves](const std::string& d) { moves.push_back(d); });
  channel.setKeyUpHandler([&keyUps] { ++keyUps; });
  channel.listenConnectionInfo([&infos](const CitrixConnectionInfo& i) { infos.push_back(i); });
  channel.listenConnectionLost([&losses] { ++losses; });
  channel.listenBridgeDiagnostics([&frames](const ChannelMap& f) { frames.push_back(f); });

  channel.handleIncomingCall({"onMacroTabNavigation", ChannelMap{{"direction", "previous"}}});
  channel.handleIncomingCall({"onMacroTabNavigation", ChannelValue()});
  channel.handleIncomingCall({"onMacroTabNavigation", ChannelMap{{"direction", 3}}});
  // The text as sent; "next" where none came.
  EXPECT_EQ(moves, (std::vector<std::string>{"previous", "next", "next"}));
  channel.handleIncomingCall({"onDareduzivKeyUp", ChannelValue()});
  EXPECT_EQ(keyUps, 1);

  channel.handleIncomingCall({"onConnectionInfo", ChannelMap{{"connected", true}, {"serverVersion", "4"}}});
  EXPECT_TRUE(channel.connected());
  channel.handleIncomingCall({"onConnectionInfo", ChannelList{}});
  ASSERT_EQ(infos.size(), 1u) << "a non-map info is ignored";
  EXPECT_EQ(infos[0]->serverVersion, U"4");
  channel.handleIncomingCall({"onConnectionLost", ChannelValue()});
  EXPECT_FALSE(channel.connected());
  EXPECT_EQ(losses, 1);

  channel.handleIncomingCall({"onBridgeDiagnostic", ChannelMap{{"code", "uia_fail"}, {"severity", "error"}}});
  channel.handleIncomingCall({"onBridgeDiagnostic", ChannelMap{{"code", "slow"}}});
  channel.handleIncomingCall({"onBridgeDiagnostic", "not a map"});
  EXPECT_EQ(frames.size(), 2u);
  EXPECT_EQ(logs.messages(kBridgeProgramName, LogLevel::severe).size(), 1u);
  EXPECT_EQ(logs.messages(kBridgeProgramName, LogLevel::warning).size(), 1u);

  channel.handleIncomingCall({"onSomethingElse", ChannelMap{}});
  EXPECT_TRUE(host.calls.empty()) << "incoming calls never call out";
}

TEST_F(CitrixChannelTest, TheProgramsEndAnswersEveryCallWithNull) {
  uiruntime::MethodHandler handler;
  CitrixChannel registered(host.invoke(), scheduler, nullptr,
                           [&handler](uiruntime::MethodHandler h) { handler = std::move(h); });
  ASSERT_TRUE(handler);
  int losses = 0;
  registered.listenConnectionLost([&losses] { ++losses; });
  handler({"onConnectionLost", ChannelValue()}, uiruntime::MethodReply());
  EXPECT_EQ(losses, 1);
}

// ---------------------------------------------------------------------------
// The availability monitor.

class CitrixAvailabilityMonitorTest : public CitrixChannelTest {
 protected:
  CitrixAvailabilityMonitorTest() {
    monitor.listenAvailability([this](bool available) { published.push_back(available); });
  }
  CitrixAvailabilityMonitor monitor{channel, scheduler};
  std::vector<bool> published;
};

TEST_F(CitrixAvailabilityMonitorTest, ChecksAtStartAndEveryFiveSecondsPublishingChanges) {
  host.answer(true).answer(true).answer(false);
  monitor.start();
  monitor.start();
  EXPECT_EQ(host.calls.size(), 1u);
  scheduler.advance(std::chrono::milliseconds(4999));
  EXPECT_EQ(host.calls.size(), 1u);
  scheduler.advance(std::chrono::milliseconds(1));
  scheduler.advance(CitrixAvailabilityMonitor::kPeriod);
  EXPECT_EQ(host.calls.size(), 3u);
  EXPECT_EQ(published, (std::vector<bool>{true, false})) << "an unchanged answer is not published";
}

TEST_F(CitrixAvailabilityMonitorTest, PausedAsksNothingAndResumeChecksAtOnce) {
  host.answer(true);
  monitor.start();
  monitor.pause();
  scheduler.advance(CitrixAvailabilityMonitor::kPeriod * 3);
  Started<bool> checked(monitor.check());
  EXPECT_TRUE(checked.value()) << "the last answer";
  EXPECT_EQ(host.calls.size(), 1u);
  host.platformError();
  monitor.resume();
  EXPECT_EQ(host.calls.size(), 2u);
  EXPECT_EQ(published, (std::vector<bool>{true, false})) << "a platform error reads as gone";
  host.platformError();
  Started<bool> again(monitor.check());
  EXPECT_FALSE(again.value());
  EXPECT_EQ(published.size(), 2u);
}

TEST_F(CitrixAvailabilityMonitorTest, AnAnswerAfterTheMonitorIsGoneTouchesNothing) {
  auto gone = std::make_unique<CitrixAvailabilityMonitor>(channel, scheduler);
  std::vector<bool> heard;
  gone->listenAvailability([&heard](bool available) { heard.push_back(available); });
  test::ManualGate gate;
  host.gate = &gate;
  host.answer(true);
  Started<bool> checking(gone->check());
  ASSERT_TRUE(gate.waiting());
  gone.reset();
  gate.open();
  host.gate = nullptr;
  ASSERT_TRUE(checking.done());
  EXPECT_TRUE(checking.value()) << "the caller still gets the answer";
  EXPECT_TRUE(heard.empty()) << "no listener of the gone monitor is told";
}

// ---------------------------------------------------------------------------
// The diagnostic frames.

TEST_F(CitrixChannelTest, CaptureKeepsTheLatestTwentyFrames) {
  DiagFrameBuffer buffer(channel);
  channel.handleIncomingCall({"onBridgeDiagnostic", ChannelMap{{"code", "before"}}});
  buffer.beginCapture();
  for (int i = 1; i <= 21; ++i) {
    channel.handleIncomingCall(
        {"onBridgeDiagnostic", ChannelMap{{"code", "f" + std::to_string(i)}, {"winError", i}, {"surface", ""}}});
  }
  List<DiagnosticDiagFrame> frames = buffer.frames();
  ASSERT_EQ(frames.size(), 20u);
  EXPECT_EQ(frames[0]->code, U"f2");
  EXPECT_EQ(frames[19]->code, U"f21");
  EXPECT_EQ(frames[19]->winError, std::optional<std::int64_t>(21));

  buffer.stopCapture();
  channel.handleIncomingCall({"onBridgeDiagnostic", ChannelMap{{"code", "after"}}});
  EXPECT_EQ(buffer.frames().size(), 20u) << "kept for the report, none added";
  buffer.beginCapture();
  EXPECT_TRUE(buffer.frames().empty());
  channel.handleIncomingCall({"onBridgeDiagnostic", ChannelMap{{"code", "again"}}});
  EXPECT_EQ(buffer.frames().size(), 1u) << "one listener, not two";
}

}  // namespace
}  // namespace app
