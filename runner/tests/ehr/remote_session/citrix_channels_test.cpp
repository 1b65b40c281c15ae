#include "runner/ehr/remote_session/citrix_channels.h"

#include <latch>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "runner/ehr/remote_session/serial_worker.h"
#include "runner/tests/ehr/remote_session/bridge_rig.h"
#include "runner/tests/support/fake_remote_bridge.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using namespace runner::ehr;
using runner::testing::BridgeAction;
using runner::testing::FakeRemoteBridge;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodCall;
using uiruntime::MethodResult;
using uiruntime::testing::awaitTask;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

// One commitText; its number noted once it is answered with success.
QCoro::Task<void> commitAndNote(const uiruntime::MethodChannel& side, int number, std::vector<int>& answered) {
  ChannelValue arguments = ChannelMap{{"text", "part " + std::to_string(number)}};
  QCoro::Task<std::optional<MethodResult>> call = side.invoke("commitText", std::move(arguments));
  std::optional<MethodResult> answer = co_await std::move(call);
  if (answer && answer->isSuccess()) answered.push_back(number);
}

class CitrixChannelsTest : public ::testing::Test {
 protected:
  CitrixChannelsTest() {
    for (uiruntime::MethodChannel* side : {&app_citrix_, &app_meditech_}) {
      side->setMethodCallHandler([this](MethodCall call, uiruntime::MethodReply reply) {
        app_calls_.push_back(std::move(call));
        reply.send(MethodResult::success());
      });
    }
  }
  ~CitrixChannelsTest() override {
    channels_.reset();
    drainEvents();
  }

  void start(CitrixTiming timing = runner::testing::QuietTiming()) {
    channels_ = RegisterCitrixChannels(messenger_, CitrixChannelLinks{.log = rig_.log.log(),
                                                                      .ui_tasks = rig_.tasks,
                                                                      .socket_path = path_,
                                                                      .timing = timing,
                                                                      .peer_uid = std::nullopt});
  }

  MethodResult call(const uiruntime::MethodChannel& side, std::string method, ChannelValue arguments = {}) {
    std::optional<std::optional<MethodResult>> answer = awaitTask(side.invoke(std::move(method), std::move(arguments)));
    if (!answer || !*answer) return MethodResult::error("TEST", "no answer");
    return **answer;
  }
  MethodResult citrix(std::string method, ChannelValue arguments = {}) {
    return call(app_citrix_, std::move(method), std::move(arguments));
  }
  MethodResult meditech(std::string method, ChannelValue arguments = {}) {
    return call(app_meditech_, std::move(method), std::move(arguments));
  }

  // A call on either channel and the answer it must get.
  struct AnswerCase {
    const uiruntime::MethodChannel* side;
    const char* method;
    ChannelValue arguments;
    MethodResult expected;
  };
  template <std::size_t N>
  void expectAnswers(const AnswerCase (&cases)[N]) {
    for (const AnswerCase& c : cases) EXPECT_EQ(call(*c.side, c.method, c.arguments), c.expected) << c.method;
  }

  std::vector<MethodCall> appCalls(std::string_view method) const {
    std::vector<MethodCall> found;
    for (const MethodCall& c : app_calls_) {
      if (c.method == method) found.push_back(c);
    }
    return found;
  }

  std::filesystem::path path_ = runner::testing::BridgeSocketPath();
  runner::testing::UiTaskRig rig_;
  uiruntime::Messenger messenger_;
  uiruntime::MethodChannel app_citrix_{messenger_, uiruntime::MessengerSide::Engine, kCitrixChannel};
  uiruntime::MethodChannel app_meditech_{messenger_, uiruntime::MessengerSide::Engine, kCitrixMeditechChannel};
  std::vector<MethodCall> app_calls_;
  std::unique_ptr<CitrixChannels> channels_;
};

TEST_F(CitrixChannelsTest, ArgumentErrorsAreAnsweredWithoutTheBridge) {
  start();
  struct Case {
    const char* method;
    ChannelValue arguments;
    MethodResult expected;
  };
  const Case cases[] = {
      {"commitText", {}, MethodResult::error("INVALID_ARGS", "Expected map argument")},
      {"commitText", ChannelMap{{"text", 42}}, MethodResult::error("INVALID_ARGS", "'text' must be a string")},
      {"insertMacro", ChannelMap{}, MethodResult::error("INVALID_ARGS", "Missing 'text' argument")},
      {"setSelection", ChannelMap{{"start", 1}}, MethodResult::error("INVALID_ARGS", "Missing 'start' or 'end' argument")},
      {"simulateKeyPress", "9", MethodResult::error("INVALID_ARGS", "Expected map argument")},
      {"simulateKeyPress", ChannelMap{{"ctrl", true}}, MethodResult::error("INVALID_ARGS", "Missing 'vkCode' argument")},
      {"setMacroMode", {}, MethodResult::success(true)},
      {"isConnected", {}, MethodResult::success(false)},
      {"nothingLikeIt", {}, MethodResult::notImplemented()},
  };
  for (const Case& c : cases) EXPECT_EQ(citrix(c.method, c.arguments), c.expected) << c.method;
  EXPECT_FALSE(rig_.log.contains("Attempting to connect"));
}

// Every call on either channel writes its line first, whether native debug
// output is on or not.
TEST(CitrixChannelLines, EachCallWritesItsMethodLine) {
  for (const bool debug : {false, true}) {
    SCOPED_TRACE(debug ? "debug lines on" : "debug lines off");
    runner::testing::UiTaskRig rig(debug);
    uiruntime::Messenger messenger;
    uiruntime::MethodChannel app(messenger, uiruntime::MessengerSide::Engine, kCitrixChannel);
    uiruntime::MethodChannel meditech(messenger, uiruntime::MessengerSide::Engine, kCitrixMeditechChannel);
    std::unique_ptr<CitrixChannels> channels =
        RegisterCitrixChannels(messenger, CitrixChannelLinks{.log = rig.log.log(),
                                                            .ui_tasks = rig.tasks,
                                                            .socket_path = runner::testing::BridgeSocketPath(),
                                                            .timing = runner::testing::QuietTiming(),
                                                            .peer_uid = std::nullopt});
    const auto answer = awaitTask(app.invoke("isAvailable", ChannelValue()));
    ASSERT_TRUE(answer && *answer);
    EXPECT_EQ(**answer, MethodResult::success(false));
    EXPECT_TRUE(rig.log.contains("[Citrix] Method call: isAvailable"));
    const auto unknown = awaitTask(meditech.invoke("noSuchMethod", ChannelValue()));
    ASSERT_TRUE(unknown && *unknown);
    EXPECT_TRUE(rig.log.contains("[CitrixMeditech] Method call: noSuchMethod"));
    channels.reset();
    drainEvents();
  }
}

// Without a bridge: the text calls answer NOT_CONNECTED, ping false,
// isAvailable false (and logs no error), the MEDITECH calls false or null.
TEST_F(CitrixChannelsTest, WithoutABridge) {
  start();
  const MethodResult not_connected = MethodResult::error("NOT_CONNECTED", "Failed to connect to Citrix session");
  const AnswerCase cases[] = {
      {&app_citrix_, "isAvailable", {}, MethodResult::success(false)},
      {&app_citrix_, "connect", {}, MethodResult::success(false)},
      {&app_citrix_, "ping", {}, MethodResult::success(false)},
      {&app_citrix_, "commitText", ChannelMap{{"text", "x"}}, not_connected},
      {&app_citrix_, "tabNavigate", {}, not_connected},
      {&app_citrix_, "getFocusInfo", {}, not_connected},
      {&app_meditech_, "meditechIsConnected", {}, MethodResult::success(false)},
      {&app_meditech_, "meditechRead", {}, MethodResult::success()},
      {&app_meditech_, "meditechWrite", {}, MethodResult::success(false)},
  };
  expectAnswers(cases);
  EXPECT_FALSE(rig_.log.contains("isAvailable:"));
  const MethodResult info = citrix("getConnectionInfo");
  ASSERT_TRUE(info.isSuccess());
  EXPECT_EQ(info.value(), ChannelValue(ChannelMap{{"connected", false}, {"readyReceived", false}, {"serverVersion", ""}}));
}

TEST_F(CitrixChannelsTest, RequestsCarryTheArgumentsAsTheAppGaveThem) {
  FakeRemoteBridge bridge(path_);
  start();
  struct Case {
    const uiruntime::MethodChannel* side;
    const char* method;
    ChannelValue arguments;
    std::string request;
  };
  const Case cases[] = {
      // Only the exact word "previous" goes back.
      {&app_citrix_, "tabNavigate", ChannelMap{{"direction", "Previous"}},
       "{\"type\":\"TAB_NAVIGATE\",\"direction\":\"next\",\"id\":\"1\"}"},
      {&app_citrix_, "tabNavigate", ChannelMap{{"direction", "previous"}},
       "{\"type\":\"TAB_NAVIGATE\",\"direction\":\"previous\",\"id\":\"1\"}"},
      {&app_citrix_, "getFocusInfo", ChannelMap{{"windowBeforeChars", 500}, {"windowAfterChars", 500}},
       "{\"type\":\"GET_FOCUS_INFO\",\"id\":\"1\",\"windowBeforeChars\":500,\"windowAfterChars\":500}"},
      {&app_citrix_, "getFocusInfo", ChannelMap{{"windowBeforeChars", 200}},
       "{\"type\":\"GET_FOCUS_INFO\",\"id\":\"1\"}"},
      {&app_citrix_, "getFocusInfo",
       ChannelMap{{"windowBeforeChars", std::int64_t{(1LL << 32) + 5}}, {"windowAfterChars", std::int64_t{7}}},
       "{\"type\":\"GET_FOCUS_INFO\",\"id\":\"1\",\"windowBeforeChars\":5,\"windowAfterChars\":7}"},
      {&app_citrix_, "simulateKeyPress", ChannelMap{{"vkCode", 9}},
       "{\"type\":\"SIMULATE_KEY\",\"vk\":9,\"ctrl\":false,\"shift\":false,\"alt\":false,\"count\":1,\"id\":\"1\"}"},
      {&app_citrix_, "commitText", ChannelMap{{"text", ""}}, "{\"type\":\"COMMIT_TEXT\",\"text\":\"\",\"id\":\"1\"}"},
      {&app_meditech_, "meditechRead", {}, "{\"type\":\"MEDITECH_READ\",\"controlId\":\"\",\"id\":\"1\"}"},
      {&app_meditech_, "meditechSetRange",
       ChannelMap{{"controlId", "n1"}, {"point", std::int64_t{(1LL << 32) + 5}}, {"extent", 2}},
       "{\"type\":\"MEDITECH_SET_RANGE\",\"controlId\":\"n1\",\"point\":5,\"extent\":2,\"id\":\"1\"}"},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(call(*c.side, c.method, c.arguments).isSuccess()) << c.method;
    // The heartbeat's first ping may come between them: the request of
    // the call's own type.
    const auto requests = bridge.requests(FakeRemoteBridge::requestType(c.request));
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().body, c.request) << c.method;
  }
}

TEST_F(CitrixChannelsTest, RepliesBecomeAnswers) {
  FakeRemoteBridge bridge(path_);
  start(runner::testing::QuietTiming(std::chrono::milliseconds(300)));
  bridge.script("MEDITECH_GET_RANGE",
                {BridgeAction::send("{\"type\":\"MEDITECH_RESULT\",\"ok\":true,\"point\":3.9,\"extent\":7}")});
  bridge.script("MEDITECH_GET_RANGE", {BridgeAction::send("{\"type\":\"MEDITECH_RESULT\",\"ok\":false}")});
  bridge.script("MEDITECH_SET_RANGE", {BridgeAction::send("{\"type\":\"MEDITECH_RESULT\",\"ok\": true}")});
  bridge.script("MEDITECH_INITIALIZE", {BridgeAction::send("{\"type\":\"MEDITECH_RESULT\",\"ok\":true,\"value\":\"v1\"}")});
  bridge.script("SET_SELECTION", {BridgeAction::send("{\"type\":\"RESULT\",\"ok\": true}")});
  bridge.script("INSERT_MACRO", {});
  bridge.script("GET_FOCUS_INFO",
                {BridgeAction::send("{\"type\":\"FOCUS_INFO\",\"text\":\"ab\",\"caretPosition\":1,\"hasFocus\":true}")});
  bridge.script("GET_FOCUS_INFO", {BridgeAction::send("{\"type\":\"FOCUS_INFO\",")});
  const AnswerCase cases[] = {
      {&app_meditech_, "meditechGetRange", {}, MethodResult::success(ChannelMap{{"point", 3}, {"extent", 7}})},
      {&app_meditech_, "meditechGetRange", {}, MethodResult::success()},
      {&app_meditech_, "meditechSetRange", {}, MethodResult::success(true)},
      {&app_meditech_, "meditechInitialize", {}, MethodResult::success("v1")},
      // RESULT's ok is the exact text "ok":true.
      {&app_citrix_, "setSelection", ChannelMap{{"start", 1}, {"end", 2}}, MethodResult::success(false)},
      {&app_citrix_, "insertMacro", ChannelMap{{"text", "m"}},
       MethodResult::error("COMM_FAILED", "Failed to communicate with Citrix session")},
      {&app_citrix_, "getFocusInfo", {},
       MethodResult::success(ChannelMap{{"text", "ab"},
                                        {"caretPosition", 1},
                                        {"selectionStart", 0},
                                        {"selectionEnd", 0},
                                        {"supportsTextPattern", false},
                                        {"supportsValuePattern", false},
                                        {"supportsWin32Edit", false},
                                        {"canSetSelection", true},
                                        {"canReplaceSelection", true},
                                        {"isTextField", true},
                                        {"isTextWindowed", false},
                                        {"textSliceStartOffset", 0},
                                        {"textWindowClippedStart", false},
                                        {"textWindowClippedEnd", false}})},
      {&app_citrix_, "getFocusInfo", {}, MethodResult::error("PARSE_FAILED", "Failed to parse focus info JSON")},
  };
  expectAnswers(cases);
}

// A request the bridge would refuse by its length is never written.
TEST_F(CitrixChannelsTest, RequestsOverTheFrameLimitAreRefusedUnsent) {
  FakeRemoteBridge bridge(path_);
  start();
  const std::string huge(kMaxBridgeFrameBody, 'a');
  const AnswerCase cases[] = {
      {&app_citrix_, "commitText", ChannelMap{{"text", huge}}, MethodResult::success(false)},
      {&app_citrix_, "insertMacro", ChannelMap{{"text", huge}},
       MethodResult::error("COMM_FAILED", "Failed to communicate with Citrix session")},
      {&app_meditech_, "meditechWrite", ChannelMap{{"text", huge}}, MethodResult::success(false)},
      {&app_meditech_, "meditechRead", ChannelMap{{"controlId", huge}}, MethodResult::success()},
  };
  expectAnswers(cases);
  // The link is whole: the next call goes through.
  EXPECT_EQ(citrix("commitText", ChannelMap{{"text", "small"}}), MethodResult::success(true));
  const auto requests = bridge.requests();
  for (const auto& request : requests) EXPECT_LT(request.body.size(), 100u) << request.type;
}

// Each call used to get a thread of its own, so calls the app sent without
// waiting reached the bridge, and were answered, in any order.
// However many calls wait behind a slow one, each is made in its turn: none
// is refused for want of room.
TEST_F(CitrixChannelsTest, CallsSentWithoutWaitingKeepTheirOrder) {
  FakeRemoteBridge bridge(path_);
  start();
  // The first exchange is slow: the later calls queue behind it.
  bridge.script("COMMIT_TEXT", {BridgeAction::wait(std::chrono::milliseconds(300)),
                                BridgeAction::send("{\"type\":\"RESULT\",\"ok\":true}")});
  constexpr int kCalls = 100;
  std::vector<int> answered;
  std::vector<QCoro::Task<void>> calls;
  for (int i = 0; i < kCalls; ++i) {
    calls.push_back(commitAndNote(app_citrix_, i, answered));
  }
  ASSERT_TRUE(waitUntil([&] { return answered.size() == kCalls; }));
  const auto requests = bridge.requests("COMMIT_TEXT");
  ASSERT_EQ(requests.size(), static_cast<std::size_t>(kCalls));
  for (int i = 0; i < kCalls; ++i) {
    EXPECT_EQ(answered[i], i);
    EXPECT_NE(requests[i].body.find("\"part " + std::to_string(i) + "\""), std::string::npos) << requests[i].body;
  }
}

TEST_F(CitrixChannelsTest, TheLinksEventsReachTheApp) {
  FakeRemoteBridge bridge(path_, {"{\"type\":\"READY\",\"version\":\"4.2\"}"});
  start();
  bridge.script("COMMIT_TEXT",
                {BridgeAction::send("{\"type\":\"DIAG\",\"severity\":\"warn\",\"winError\":\"5\"}"),
                 BridgeAction::send("{\"type\":\"DIAG\",\"code\":\"c\",\"winError\":5,\"dropped\":1}"),
                 BridgeAction::send("{\"type\":\"MEDITECH_CONNECTION\",\"connected\":true,\"extensionVersion\":3,"
                                    "\"extension\":{\"id\": \"ext\"}}"),
                 BridgeAction::send("{\"type\":\"RESULT\",\"ok\":true}")});
  EXPECT_EQ(citrix("connect"), MethodResult::success(true));
  EXPECT_EQ(citrix("commitText", ChannelMap{{"text", "x"}}), MethodResult::success(true));
  ASSERT_TRUE(waitUntil([&] { return appCalls("onMeditechConnectionChanged").size() == 1; }));
  const auto diagnostics = appCalls("onBridgeDiagnostic");
  ASSERT_EQ(diagnostics.size(), 2u);
  EXPECT_EQ(diagnostics[0].arguments, ChannelValue(ChannelMap{{"severity", "warn"},
                                                              {"code", ""},
                                                              {"surface", ""},
                                                              {"operation", ""},
                                                              {"reason", ""},
                                                              {"detail", ""}}));
  EXPECT_EQ(*diagnostics[1].arguments.map()->find("winError"), ChannelValue(5));
  EXPECT_EQ(*diagnostics[1].arguments.map()->find("dropped"), ChannelValue(1));
  EXPECT_EQ(appCalls("onMeditechConnectionChanged")[0].arguments,
            ChannelValue(ChannelMap{{"connected", true}, {"extensionVersion", 3}, {"extensionIdentity", "{\"id\":\"ext\"}"}}));
  const auto infos = appCalls("onConnectionInfo");
  ASSERT_GE(infos.size(), 2u);
  EXPECT_EQ(*infos.back().arguments.map()->find("readyReceived"), ChannelValue(true));
  EXPECT_EQ(*infos.back().arguments.map()->find("serverVersion"), ChannelValue("4.2"));

  // Asked for, a disconnect is no loss; the bridge going is.
  EXPECT_EQ(citrix("disconnect"), MethodResult::success(true));
  EXPECT_EQ(citrix("isConnected"), MethodResult::success(false));
  EXPECT_EQ(citrix("commitText", ChannelMap{{"text", "y"}}), MethodResult::success(true));
  bridge.closeConnections();
  EXPECT_EQ(citrix("commitText", ChannelMap{{"text", "z"}}), MethodResult::success(false));
  ASSERT_TRUE(waitUntil([&] { return appCalls("onConnectionLost").size() == 1; }));
  drainEvents();
  EXPECT_EQ(appCalls("onConnectionLost").size(), 1u);
}

// The channels go with the main window: a call waiting on a silent bridge
// must not hold the teardown for the bridge's whole time-out.
TEST_F(CitrixChannelsTest, GoingAwayWakesTheCallInFlight) {
  FakeRemoteBridge bridge(path_);
  start(runner::testing::QuietTiming(std::chrono::minutes(2)));
  bridge.script("COMMIT_TEXT", {});
  auto pending = app_citrix_.invoke("commitText", ChannelMap{{"text", "x"}});
  auto queued = app_citrix_.invoke("commitText", ChannelMap{{"text", "y"}});
  ASSERT_TRUE(waitUntil([&] { return !bridge.requests("COMMIT_TEXT").empty(); }));
  const auto begin = std::chrono::steady_clock::now();
  channels_.reset();
  // Far below the two minutes the exchange would otherwise wait.
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30));
  drainEvents();
  EXPECT_EQ(bridge.requests("COMMIT_TEXT").size(), 1u);
  EXPECT_TRUE(pending.isReady());
  EXPECT_TRUE(queued.isReady());
}

TEST(SerialWorkerTest, RunsJobsInOrderAndRefusesOnlyOnceStopped) {
  std::latch release(1);
  std::latch started(1);
  std::mutex mutex;
  std::vector<int> ran;
  {
    SerialWorker worker;
    ASSERT_TRUE(worker.post([&] {
      started.count_down();
      release.wait();
    }));
    started.wait();
    for (int i = 0; i < 200; ++i) {
      EXPECT_TRUE(worker.post([&, i] {
        std::lock_guard lock(mutex);
        ran.push_back(i);
      }));
    }
    std::latch done(1);
    ASSERT_TRUE(worker.post([&] { done.count_down(); }));
    release.count_down();
    done.wait();
    worker.stop();
    EXPECT_FALSE(worker.post([] {}));
  }
  std::vector<int> expected(200);
  for (int i = 0; i < 200; ++i) expected[static_cast<std::size_t>(i)] = i;
  EXPECT_EQ(ran, expected);
}

}  // namespace
