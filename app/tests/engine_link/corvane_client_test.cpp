// CorvaneClient over scripted sockets and a clock the test advances.
#include <array>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/engine_link/corvane_client.h"
#include "app/engine_link/engine_shutdown_sender.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/engine_link/fakes/scripted_relay.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::awaitTask;
using uiruntime::testing::drainEvents;

class CorvaneClientTest : public ::testing::Test {
 protected:
  bool logged(std::string_view message) const {
    for (const LogRecord& r : logs.sink->records) {
      if (r.message == message) return true;
    }
    return false;
  }
  int warningsStartingWith(std::string_view prefix) const {
    int n = 0;
    for (const LogRecord& r : logs.sink->records) {
      if (r.level == LogLevel::warning && r.message.rfind(prefix, 0) == 0) ++n;
    }
    return n;
  }
  // Connects over a fresh socket that the engine accepts.
  void connectNow() {
    auto task = client.connect();
    openSocket(sockets.last());
    ASSERT_TRUE(awaitTask(std::move(task))->ok());
  }

  test::FakeEngineClock clock;
  test::FakeSocketFactory sockets;
  test::RecordedLogging logs;
  CorvaneClient client{clock, sockets, logs.service};
};

TEST_F(CorvaneClientTest, ConnectsDuringOneAttemptShareOneSocket) {
  auto first = client.connect();
  auto second = client.connect();
  auto third = client.connect();
  ASSERT_EQ(sockets.sockets.size(), 1u);
  EXPECT_EQ(client.state()->connection, EngineConnectionState::connecting);
  failSocket(sockets.last(), "Connection refused");
  for (auto* task : {&first, &second, &third}) {
    const auto result = awaitTask(std::move(*task));
    ASSERT_TRUE(result);
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(toUtf8(result->failure().message()), "Dareduziv engine not running. Try restarting the application.");
  }
  EXPECT_EQ(client.state()->connection, EngineConnectionState::error);
  auto fourth = client.connect();
  EXPECT_EQ(sockets.sockets.size(), 2u);
  openSocket(sockets.last());
  EXPECT_TRUE(awaitTask(std::move(fourth))->ok());
  EXPECT_EQ(client.state()->connection, EngineConnectionState::connected);
}

// With an engine the module launches, no connect dials before that engine
// runs (the default port may hold anything): it waits for the engine's
// port, at most the attempt's 5 s, or learns that there will be none; then
// the link is in error with the reason the start shows.
TEST(CorvaneClientOwnEngineTest, AConnectBeforeTheEngineRunsWaitsForItsPort) {
  const auto processState = [](EngineProcessStatus status, std::optional<std::int64_t> port = std::nullopt) {
    return EngineProcessState({.status = status, .restartCount = 0, .pid = {}, .errorMessage = {}, .wsPort = port});
  };
  struct Case {
    const char* name;
    // The engine's states after the connect began, then its outcome.
    std::vector<EngineProcessState> states;
    const char* failure;
  };
  const std::vector<Case> cases = {
      {"started", {processState(EngineProcessStatus::starting), processState(EngineProcessStatus::running, 41234)}, ""},
      {"restarted after a crash",
       {processState(EngineProcessStatus::starting), processState(EngineProcessStatus::crashed),
        processState(EngineProcessStatus::starting), processState(EngineProcessStatus::running, 41235)},
       ""},
      {"given up",
       {processState(EngineProcessStatus::starting), processState(EngineProcessStatus::crashed),
        processState(EngineProcessStatus::stopped)},
       "Dareduziv engine not running. Try restarting the application."},
      {"not found", {processState(EngineProcessStatus::notFound)},
       "Dareduziv engine not running. Try restarting the application."},
      // An engine that did not stop is left crashed, with no restart.
      {"left crashed", {processState(EngineProcessStatus::starting), processState(EngineProcessStatus::crashed)},
       "Dareduziv engine not running. Try restarting the application."},
      {"a start that hangs", {processState(EngineProcessStatus::starting)},
       "Dareduziv engine not running. Try restarting the application."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeEngineClock clock;
    test::FakeSocketFactory sockets;
    test::RecordedLogging logs;
    CorvaneClient client(clock, sockets, logs.service, CorvaneClientContext{.launchesEngine = true});
    auto first = client.connect();
    auto second = client.connect();
    for (const EngineProcessState& state : c.states) {
      EXPECT_TRUE(sockets.sockets.empty());
      client.onEngineProcessState(state);
    }
    if (*c.failure == '\0') {
      ASSERT_EQ(sockets.sockets.size(), 1u);
      EXPECT_EQ(sockets.last().port, c.states.back()->wsPort);
      openSocket(sockets.last());
    } else {
      clock.advance(CorvaneClient::kConnectLimit);
    }
    for (auto* task : {&first, &second}) {
      const auto result = awaitTask(std::move(*task));
      ASSERT_TRUE(result) << "the connect never ended";
      EXPECT_EQ(result->ok() ? std::string() : toUtf8(result->failure().message()), c.failure);
    }
    EXPECT_EQ(sockets.sockets.size(), *c.failure == '\0' ? 1u : 0u);
    if (*c.failure != '\0') {
      EXPECT_EQ(client.state()->connection, EngineConnectionState::error);
      EXPECT_EQ(client.state()->lastError, std::optional<Text>(toText(c.failure)));
    }
    // A connect once the engine is gone fails at once, dialing nothing.
    const EngineProcessStatus last = c.states.back()->status;
    if (last == EngineProcessStatus::stopped || last == EngineProcessStatus::notFound) {
      const auto again = awaitTask(client.connect());
      ASSERT_TRUE(again);
      EXPECT_EQ(toUtf8(again->failure().message()), c.failure);
      EXPECT_TRUE(sockets.sockets.empty());
    }
    for (const LogRecord& r : logs.records()) EXPECT_NE(r.level, LogLevel::severe) << r.message;
  }
}

TEST(CorvaneClientOwnEngineTest, AConnectWaitingForTheEngineEndsWithTheClient) {
  test::FakeEngineClock clock;
  test::FakeSocketFactory sockets;
  test::RecordedLogging logs;
  CorvaneClient client(clock, sockets, logs.service, CorvaneClientContext{.launchesEngine = true});
  auto waiting = client.connect();
  client.dispose();
  const auto result = awaitTask(std::move(waiting));
  ASSERT_TRUE(result);
  EXPECT_EQ(toUtf8(result->failure().message()), "Provider disposed");
  EXPECT_TRUE(sockets.sockets.empty());
}

TEST_F(CorvaneClientTest, AHandshakeOverItsLimitIsAbortedAndReadsAsATimeout) {
  auto task = client.connect();
  clock.advance(5000ms);
  const auto result = awaitTask(std::move(task));
  ASSERT_FALSE(result->ok());
  EXPECT_EQ(toUtf8(result->failure().message()), "Connection to dictation engine timed out.");
  EXPECT_TRUE(sockets.last().aborted);
  // A late open of the aborted handshake changes nothing.
  openSocket(sockets.last());
  EXPECT_EQ(client.state()->connection, EngineConnectionState::error);
}

TEST_F(CorvaneClientTest, EvictionStartsNoTimerAndALaterConnectResetsTheCount) {
  connectNow();
  closeSocket(sockets.last(), 1000, "Replaced by new client");
  EXPECT_EQ(client.state()->connection, EngineConnectionState::disconnected);
  EXPECT_EQ(client.state()->lastError, std::optional<Text>(U"Another app instance took over the engine connection"));
  EXPECT_EQ(client.reconnectAttempts(), 5);
  clock.advance(60s);
  EXPECT_EQ(sockets.sockets.size(), 1u);
  connectNow();
  EXPECT_EQ(client.reconnectAttempts(), 0);
}

TEST_F(CorvaneClientTest, ACleanExitReconnectsOnceAfterTwoSeconds) {
  connectNow();
  closeSocket(sockets.last(), 1000, "");
  EXPECT_TRUE(logged("Reconnecting in 2000ms (attempt 1/5)"));
  clock.advance(1999ms);
  EXPECT_EQ(sockets.sockets.size(), 1u);
  clock.advance(1ms);
  ASSERT_EQ(sockets.sockets.size(), 2u);
  failSocket(sockets.last(), "Connection refused");
  EXPECT_EQ(client.state()->connection, EngineConnectionState::error);
  EXPECT_EQ(client.state()->lastError,
            std::optional<Text>(U"Dareduziv engine not running. Try restarting the application."));
  clock.advance(60s);
  EXPECT_EQ(sockets.sockets.size(), 2u);
}

TEST_F(CorvaneClientTest, AnOldSocketsLateCloseLeavesTheNewLinkUp) {
  connectNow();
  test::FakeSocketState& old = sockets.last();
  LinkSocketEvents oldEvents = old.events;
  failSocket(old, "Remote host closed");
  EXPECT_EQ(client.state()->connection, EngineConnectionState::error);
  connectNow();
  ASSERT_EQ(sockets.sockets.size(), 2u);
  // The first socket's close arrives after the second one opened.
  oldEvents.closed(1006, "");
  EXPECT_EQ(client.state()->connection, EngineConnectionState::connected);
  EXPECT_TRUE(client.hasOpenSocket());
}

// A ping ends with its own pong, its limit, or the link's end; without a
// link nothing is sent.
TEST_F(CorvaneClientTest, APingEndsWithItsPongItsLimitOrTheLinksEnd) {
  enum class Then { pong, earlierPong, limit, close, noLink };
  const struct {
    const char* name;
    Then then;
    bool answered;
  } cases[] = {
      {"its pong", Then::pong, true},
      {"only an earlier ping's pong", Then::earlierPong, false},
      {"no pong within the limit", Then::limit, false},
      {"the link closes", Then::close, false},
      {"no link", Then::noLink, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeEngineClock clock;
    test::FakeSocketFactory sockets;
    test::RecordedLogging logs;
    CorvaneClient client{clock, sockets, logs.service};
    if (c.then != Then::noLink) {
      auto connecting = client.connect();
      openSocket(sockets.last());
      ASSERT_TRUE(awaitTask(std::move(connecting))->ok());
    }
    if (c.then == Then::earlierPong) {
      auto earlier = client.answersPing(1000ms);
      clock.advance(1000ms);
      ASSERT_EQ(awaitTask(std::move(earlier)), std::optional<bool>(false));
    }
    std::optional<bool> answered;
    auto pinging = client.answersPing(1000ms);
    auto watching = pinging.then([&](bool a) { answered = a; });
    switch (c.then) {
      case Then::pong:
        answerPing(sockets.last());
        break;
      case Then::earlierPong:
        sockets.last().events.pong(sockets.last().pings.front());
        clock.advance(1000ms);
        break;
      case Then::limit:
        clock.advance(999ms);
        EXPECT_FALSE(answered);
        clock.advance(1ms);
        break;
      case Then::close:
        closeSocket(sockets.last(), 1006, "");
        break;
      case Then::noLink:
        EXPECT_TRUE(sockets.sockets.empty());
        break;
    }
    ASSERT_TRUE(answered);
    EXPECT_EQ(*answered, c.answered);
    client.dispose();
  }
}

TEST_F(CorvaneClientTest, BadFramesWarnOnceAndChangeNothing) {
  connectNow();
  const std::string deep = std::string(70, '[') + std::string(70, ']');
  const std::array<std::string, 5> frames = {
      "not json",
      "[1, 2]",
      R"({"type": "inject.commit", "payload": {"text": "secret words", "char_count": 3.0}})",
      R"({"type": "inject.commit", "payload": {"char_count": 123456789012345678901234567890}})",
      deep,
  };
  for (const std::string& frame : frames) receive(sockets.last(), frame);
  EXPECT_EQ(warningsStartingWith("Failed to parse engine message: "), 5);
  for (const LogRecord& r : logs.sink->records) EXPECT_EQ(r.message.find("secret words"), std::string::npos);
  EXPECT_EQ(client.state()->totalCommits, 0);
  EXPECT_EQ(client.state()->connection, EngineConnectionState::connected);
}

TEST_F(CorvaneClientTest, CommitsArePublishedInOrderAndCounted) {
  connectNow();
  std::vector<std::int64_t> seen;
  std::vector<std::int64_t> deletes;
  client.commits.listen([&](const InjectCommitEvent& e) {
    seen.push_back(e->emitSeq);
    deletes.push_back(e->deletePrecedingCount);
  });
  receive(sockets.last(),
          R"({"type": "inject.commit", "payload": {"commit_id": "c1", "text": "one", "char_count": 3,
              "emit_seq": 1, "delete_preceding_count": 2.0}})");
  receive(sockets.last(),
          R"({"type": "inject.commit", "payload": {"commit_id": "c2", "text": "two", "char_count": 3, "emit_seq": 2}})");
  EXPECT_TRUE(seen.empty());
  drainEvents();
  EXPECT_EQ(seen, (std::vector<std::int64_t>{1, 2}));
  EXPECT_EQ(deletes, (std::vector<std::int64_t>{2, 0}));
  EXPECT_EQ(client.state()->totalCommits, 2);
  EXPECT_EQ(client.state()->totalChars, 6);
}

TEST_F(CorvaneClientTest, ACommitsTimingFollowsItOnlyForTheListenersOfTheMoment) {
  connectNow();
  std::vector<std::string> seen;
  std::vector<CommitTiming> timings;
  client.commits.listen([&](const InjectCommitEvent& e) { seen.push_back("commit " + toUtf8(e->commitId)); });
  // Nothing listens to the timings yet: this commit's is not sent on.
  receive(sockets.last(), R"({"type":"inject.commit","payload":{"commit_id":"c0","text":"zero","char_count":4}})");
  client.commitTimings.listen([&](const CommitTiming& t) {
    seen.push_back("timing " + t.get().value("commit_id", ""));
    timings.push_back(t);
  });
  receive(sockets.last(), R"({"type":"inject.commit","payload":{"commit_id":"c1","text":"one","char_count":3,)"
                          R"("boundary_kind":"sentence_end","t_emit_ms":1700,"pause_state_at_emit":"speaking"}})");
  drainEvents();
  EXPECT_EQ(seen, (std::vector<std::string>{"commit c0", "commit c1", "timing c1"}));
  ASSERT_EQ(timings.size(), 1u);
  base::Json expected = base::Json::object();
  expected["commit_id"] = "c1";
  expected["boundary_kind"] = "sentence_end";
  expected["command_positions"] = base::Json::array();
  expected["t_emit_ms"] = 1700;
  expected["last_token_ts_ms"] = nullptr;
  expected["buffer_age_ms_at_dispatch"] = nullptr;
  expected["pause_state_at_emit"] = "speaking";
  expected["last_speech_frame_ts_ms"] = nullptr;
  EXPECT_EQ(timings[0].get(), expected);
}

// The dictated words are patient data: the commit's and the turn's lines
// keep their ids, counts and boundary and give the text by its shape.
TEST_F(CorvaneClientTest, CommitAndTurnReconcileLinesCarryTheTextsShapeNeverItsWords) {
  connectNow();
  receive(sockets.last(), R"({"type":"inject.commit","payload":{"commit_id":"k_8f900773",)"
                          R"("text":"Continue lisinopril 10 mg daily,","char_count":32,"boundary_kind":"comma"}})");
  receive(sockets.last(), R"({"type":"inject.turn_reconcile","payload":{"turn_order":2,"emit_seq":9,)"
                          R"("text":"Continue lisinopril 20 mg daily, recheck in 2 weeks.","char_count":52}})");
  // Characters, not bytes: "37.5 \u00b0C" is seven (eight bytes).
  receive(sockets.last(), R"({"type":"inject.commit","payload":{"commit_id":"k_2","text":"37.5 \u00b0C","char_count":7}})");
  drainEvents();
  EXPECT_TRUE(logged("COMMIT k_8f900773: \u203932 chars\u203a (32 chars, boundary=comma)"));
  EXPECT_TRUE(logged("TURN RECONCILE turn=2 seq=9: \u203952 chars\u203a (52 chars)"));
  EXPECT_TRUE(logged("COMMIT k_2: \u20397 chars\u203a (7 chars, boundary=)"));
  for (const LogRecord& r : logs.sink->records) {
    EXPECT_EQ(r.message.find("lisinopril"), std::string::npos) << r.message;
    EXPECT_EQ(r.message.find("\u00b0C"), std::string::npos) << r.message;
  }
}

TEST_F(CorvaneClientTest, SttFailureAndPressureRows) {
  connectNow();
  receive(sockets.last(), R"({"type":"stt.status","payload":{"state":"failed","message":""}})");
  EXPECT_EQ(client.state()->lastError, std::optional<Text>(U"STT service unavailable"));
  receive(sockets.last(), R"({"type":"pipeline.pressure","payload":{"state":5}})");
  EXPECT_TRUE(logged("Engine pipeline pressure unknown: all stages within budget"));
  receive(sockets.last(), R"({"type":"stt.status","payload":{"state":"odd","reason":"r","attempts":2}})");
  EXPECT_TRUE(logged("STT upstream status: unknown (reason=r, attempts=2)"));
}

TEST_F(CorvaneClientTest, RequestsMatchTheirResponsesAndEndAtTheirLimits) {
  auto offline = awaitTask(client.request("devices.list", base::Json::object(), "devices.list.response"));
  EXPECT_EQ(toUtf8(offline->failure().message()), "Not connected to engine");
  connectNow();
  auto first = client.listDevices();
  auto second = client.listDevices();
  const auto& sent = sockets.last().sent;
  ASSERT_GE(sent.size(), 2u);
  const base::Json a = base::Json::parse(sent[sent.size() - 2]);
  const base::Json b = base::Json::parse(sent.back());
  receive(sockets.last(), R"({"type":"devices.list.response","request_id":")" + b["request_id"].get<std::string>() +
                              R"(","success":true,"devices":[{"index":2,"name":"B"}]})");
  receive(sockets.last(), R"({"type":"devices.list.response","request_id":")" + a["request_id"].get<std::string>() +
                              R"(","success":false})");
  const auto firstResult = awaitTask(std::move(first));
  const auto secondResult = awaitTask(std::move(second));
  ASSERT_TRUE(firstResult->ok());
  EXPECT_TRUE(firstResult->value().empty());
  ASSERT_EQ(secondResult->value().size(), 1u);
  EXPECT_EQ(secondResult->value()[0]->index, 2);

  auto late = client.request("context.sync_tail", base::Json::object(), "context.sync_tail.response", 4s);
  clock.advance(4s);
  EXPECT_EQ(toUtf8(awaitTask(std::move(late))->failure().message()), "Engine request timed out");

  base::Json big = base::Json::object();
  big["text"] = std::string(CorvaneClient::kMaxOutgoingBytes, 'x');
  const std::size_t before = sent.size();
  auto refused = awaitTask(client.request("context.sync_tail", big, "context.sync_tail.response"));
  EXPECT_FALSE(refused->ok());
  EXPECT_EQ(sent.size(), before);
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST_F(CorvaneClientTest, SelectDeviceSendsOnlyWhatIsGivenAndReadsTheTopLevelDevice) {
  connectNow();
  auto selecting = client.selectAudioDevice({.deviceId = std::nullopt,
                                             .deviceName = std::string(),
                                             .windowsEndpointId = std::string("{0.0.1}"),
                                             .requireExactOpen = false});
  const base::Json sent = base::Json::parse(sockets.last().sent.back());
  EXPECT_FALSE(sent.contains("device_id"));
  EXPECT_FALSE(sent.contains("device_name"));
  EXPECT_FALSE(sent.contains("require_exact_open"));
  EXPECT_EQ(sent["windows_endpoint_id"], "{0.0.1}");
  receive(sockets.last(), R"({"type":"audio.select_device.response","request_id":")" +
                              sent["request_id"].get<std::string>() +
                              R"(","success":true,"device_id":"7","device_name":"Mic","windows_endpoint_id":"{0.0.1}"})");
  const auto result = awaitTask(std::move(selecting));
  ASSERT_TRUE(result->ok());
  EXPECT_EQ(result->value()->activeDevice->deviceName, U"Mic");
}

TEST_F(CorvaneClientTest, SessionStatsKeepTheFlagsOfTheLastEightSessions) {
  connectNow();
  for (int i = 0; i < 9; ++i) {
    receive(sockets.last(), R"({"type":"session.stats","payload":{"session_id":"s)" + std::to_string(i) +
                                R"(","llm_request_count":2,"estimated_cost_usd":0.0005,"stt_model":"u3"}})");
  }
  receive(sockets.last(), R"({"type":"session.stats","payload":{"session_id":"z","estimated_cost_usd":0}})");
  receive(sockets.last(), R"({"type":"session.stats","payload":{"session_id":"y","estimated_cost_usd":0.01234}})");
  EXPECT_TRUE(logged("Session stats received: session=z, llm_requests=0, cost=$0.00"));
  EXPECT_TRUE(logged("Session stats received: session=y, llm_requests=0, cost=$0.0123"));
  EXPECT_FALSE(client.sessionFlags(U"s0"));
  ASSERT_TRUE(client.sessionFlags(U"s8"));
  EXPECT_EQ(client.sessionFlags(U"s8")->get()["stt_model"], "u3");
  EXPECT_TRUE(logged("Session stats received: session=s8, llm_requests=2, cost=<$0.001"));

  // A later record of a kept session replaces its flags in place: nothing
  // older is pushed out for it.
  receive(sockets.last(), R"({"type":"session.stats","payload":{"session_id":"s8","stt_model":"u4"}})");
  ASSERT_TRUE(client.sessionFlags(U"s8"));
  EXPECT_EQ(client.sessionFlags(U"s8")->get()["stt_model"], "u4");
  ASSERT_TRUE(client.sessionFlags(U"s1"));
}

TEST_F(CorvaneClientTest, ALargeFrameIsReadLikeAnyOther) {
  connectNow();
  const std::string text(9 * 1024 * 1024, 'a');
  receive(sockets.last(),
          R"({"type":"session.stats","payload":{"session_id":"big","raw_stt_text":")" + text + R"("}})");
  EXPECT_TRUE(logged("Session stats received: session=big, llm_requests=0, cost=$0.00"));
}

TEST_F(CorvaneClientTest, TheAuthTokenFollowsTheSignedInUser) {
  connectNow();
  const base::Json cleared = base::Json::parse(sockets.last().sent.back());
  EXPECT_EQ(cleared["type"], "auth.token_update");
  EXPECT_EQ(cleared["token"], "");
}

// A push logs its line whatever became of the message: a message the link
// dropped or could not write says so in the write's own warning just
// before it; only a token that cannot be read is the sync's failure.
TEST(CorvaneClientTokenSync, APushLogsItsLineAndTheWriteSaysWhatBecameOfIt) {
  struct Row {
    const char* name;
    bool connected;
    std::optional<std::string> socketRefuses;
    bool tokenReadThrows;
    const char* token;
    std::vector<std::string> warnings;
    std::vector<std::string> done;
  };
  const Row rows[] = {
      {"written", true, std::nullopt, false, "jwt-1", {}, {"Pushed auth token update to engine"}},
      {"signed out", true, std::nullopt, false, "", {}, {"Cleared auth token on engine"}},
      {"no link",
       false,
       std::nullopt,
       false,
       "jwt-1",
       {"Dropped message of type \"auth.token_update\" — WS not connected"},
       {"Pushed auth token update to engine"}},
      {"signed out without a link",
       false,
       std::nullopt,
       false,
       "",
       {"Dropped message of type \"auth.token_update\" — WS not connected"},
       {"Cleared auth token on engine"}},
      {"refused by the socket",
       true,
       "socket closing",
       false,
       "jwt-1",
       {"Failed to send message: socket closing"},
       {"Pushed auth token update to engine"}},
      {"store unreadable", true, std::nullopt, true, "jwt-1", {"Failed to sync auth token to engine: store locked"}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    test::FakeEngineClock clock;
    test::FakeSocketFactory sockets;
    test::RecordedLogging logs;
    bool throwing = false;
    CorvaneClientContext context;
    context.readActiveJwt = [&]() -> std::optional<base::Secret> {
      if (throwing) throw std::runtime_error("store locked");
      return base::Secret(row.token);
    };
    CorvaneClient client{clock, sockets, logs.service, context};
    if (row.connected) {
      auto task = client.connect();
      openSocket(sockets.last());
      ASSERT_TRUE(awaitTask(std::move(task))->ok());
      sockets.last().textError = row.socketRefuses;
    }
    logs.sink->records.clear();
    throwing = row.tokenReadThrows;

    client.syncAuthToken();
    EXPECT_EQ(logs.messages("Corvane", LogLevel::warning), row.warnings);
    EXPECT_EQ(logs.messages("Corvane", LogLevel::info), row.done);
  }
}

TEST(EngineShutdownSender, WritesTheCommandAndStopsWaitingForTheCloseAfterTwoSeconds) {
  test::FakeEngineClock clock;
  test::FakeSocketFactory sockets;
  EngineShutdownSender sender(clock, sockets, [] { return std::optional<base::Secret>(base::Secret("t")); });
  auto sending = sender.sendShutdown(4321);
  ASSERT_EQ(sockets.last().port, std::optional<int>(4321));
  EXPECT_TRUE(sockets.last().hadToken);
  test::openSocket(sockets.last());
  EXPECT_EQ(sockets.last().sent, std::vector<std::string>{R"({"type":"engine.shutdown"})"});
  EXPECT_TRUE(sockets.last().closeRequested);
  clock.advance(2000ms);
  EXPECT_TRUE(sockets.last().aborted);
  EXPECT_TRUE(awaitTask(std::move(sending))->ok());

  auto unanswered = sender.sendShutdown(4322);
  clock.advance(2000ms);
  const auto failed = awaitTask(std::move(unanswered));
  EXPECT_EQ(toUtf8(failed->failure().message()), "Shutdown command failed: WebSocket handshake timeout after 2 s");
}

}  // namespace
}  // namespace app

namespace app {
namespace {

TEST(DocumentPostEdit, AnEmptyRequestSendsTheTenKeysThatAlwaysGo) {
  const base::Json payload = CorvaneClient::documentPostEditPayload({});
  std::vector<std::string> keys;
  for (const auto& [key, value] : payload.items()) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"target_text", "anchor_offset", "protected_spans", "context_before",
                                            "context_after", "max_span_chars", "profile", "custom_instructions",
                                            "preserve_numbers", "preserve_protected_spans"}));
}

TEST(DocumentPostEdit, RepliesAreReadStrictly) {
  const auto ok = readDocumentPostEditResponse(base::Json::parse(
      R"({"success":true,"changed":true,"edits":[{"start":1,"end":4,"replacement_text":"abc","reason":"x"}]})"));
  ASSERT_TRUE(ok);
  EXPECT_EQ(ok.value()->edits[0]->end, 4);
  EXPECT_FALSE(readDocumentPostEditResponse(base::Json::parse(R"({"edits":[{"reason":3}]})")));
  EXPECT_FALSE(readDocumentPostEditResponse(base::Json::parse(R"({"changed":"yes"})")));
}

TEST_F(CorvaneClientTest, PhoneAudioFromTheRelayReachesTheEngineUnchangedAndTheStopEndsTheDrain) {
  // Without a stream the drain returns at once and logs nothing.
  const std::size_t quiet = logs.sink->records.size();
  auto none = client.drainPhoneAudio();
  EXPECT_TRUE(none.isReady());
  EXPECT_EQ(logs.sink->records.size(), quiet);

  connectNow();
  test::ScriptedRelay relay;
  relay.audioStart();
  // Sent while the session was still starting: not lost.
  relay.binary(QByteArray("\x01\x02\x03", 3));
  ASSERT_TRUE(relay.phoneMicLive());
  client.startRemoteAudioForwarding(*relay.phoneAudioStream());
  EXPECT_TRUE(logged("Remote audio forwarding started"));
  relay.binary(QByteArray(640, '\0'));
  ASSERT_EQ(sockets.last().binary.size(), 2u);
  EXPECT_EQ(sockets.last().binary[0], QByteArray("\x01\x02\x03", 3));
  EXPECT_EQ(sockets.last().binary[1], QByteArray(640, '\0'));
  EXPECT_EQ(client.forwardedPhoneChunks(), 2);

  auto draining = client.drainPhoneAudio();
  EXPECT_FALSE(draining.isReady());
  clock.advance(120ms);
  relay.audioStop();
  EXPECT_TRUE(logged("Remote audio stream ended (2 frame(s) forwarded)"));
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return draining.isReady(); }));
  EXPECT_TRUE(logged("Phone audio drained in 120 ms"));
  EXPECT_FALSE(client.phoneAudioAttached());
  client.stopRemoteAudioForwarding();
  EXPECT_TRUE(logged("Remote audio forwarding stopped"));
}

TEST_F(CorvaneClientTest, AStreamErrorEndsTheWaitAndANewStreamReplacesTheOld) {
  connectNow();
  test::ScriptedRelay first;
  first.audioStart();
  client.startRemoteAudioForwarding(*first.phoneAudioStream());
  first.audioError("phone socket reset");
  EXPECT_EQ(warningsStartingWith("Remote audio stream error: phone socket reset"), 1);
  EXPECT_FALSE(client.phoneAudioAttached());
  auto drained = client.drainPhoneAudio();
  EXPECT_TRUE(drained.isReady());

  // A forwarding of another stream: the earlier one is no longer heard.
  test::ScriptedRelay second;
  second.audioStart();
  client.startRemoteAudioForwarding(*second.phoneAudioStream());
  test::ScriptedRelay third;
  third.audioStart();
  client.startRemoteAudioForwarding(*third.phoneAudioStream());
  EXPECT_FALSE(second.phoneAudioStream()->hasListener());
  second.binary(QByteArray(320, '\x01'));
  third.binary(QByteArray(320, '\x7f'));
  ASSERT_EQ(sockets.last().binary.size(), 1u);
  EXPECT_EQ(sockets.last().binary[0], QByteArray(320, '\x7f'));
  EXPECT_EQ(client.forwardedPhoneChunks(), 1);
  client.stopRemoteAudioForwarding();
  EXPECT_FALSE(third.phoneAudioStream()->hasListener());
  // After the stop the phone's audio goes nowhere.
  third.binary(QByteArray(320, '\x7f'));
  EXPECT_EQ(sockets.last().binary.size(), 1u);
}

// However much waits unsent on the link (an engine that is slow to read),
// every chunk goes out as it came, in order: none is dropped.
TEST_F(CorvaneClientTest, EveryPhoneChunkIsWrittenHoweverMuchWaitsOnTheLink) {
  connectNow();
  test::FakeSocketState& engineSide = sockets.last();
  test::ScriptedRelay relay;
  relay.audioStart();
  client.startRemoteAudioForwarding(*relay.phoneAudioStream());

  // Twenty chunks of 64 KiB: well over a mebibyte the engine has not read.
  const QByteArray chunk(64 * 1024, '\x11');
  for (int i = 0; i < 20; ++i) relay.binary(chunk);
  relay.binary(QByteArray(640, '\x22'));
  ASSERT_EQ(engineSide.binary.size(), 21u);
  EXPECT_EQ(engineSide.binary.back(), QByteArray(640, '\x22'));
  EXPECT_EQ(client.forwardedPhoneChunks(), 21);
  EXPECT_EQ(client.droppedPhoneChunks(), 0);
  relay.audioStop();
  EXPECT_TRUE(logged("Remote audio stream ended (21 frame(s) forwarded)"));
}

TEST_F(CorvaneClientTest, AStopCountsTheDropsOfAStreamStillOpenAndANewForwardingCountsAnew) {
  connectNow();
  test::ScriptedRelay relay;
  relay.audioStart();
  // Before the forwarding listens the stream keeps at most its own bound.
  const QByteArray chunk(64 * 1024, '\x44');
  const int kept = static_cast<int>(PhoneAudioStream::kMaxWaitingBytes / chunk.size()) + 1;
  for (int i = 0; i < kept + 2; ++i) relay.binary(chunk);
  client.startRemoteAudioForwarding(*relay.phoneAudioStream());
  EXPECT_EQ(client.forwardedPhoneChunks(), kept);
  EXPECT_EQ(client.droppedPhoneChunks(), 2);
  client.stopRemoteAudioForwarding();
  EXPECT_TRUE(logged("Remote audio forwarding stopped (2 chunk(s) dropped unsent)"));

  test::ScriptedRelay next;
  next.audioStart();
  client.startRemoteAudioForwarding(*next.phoneAudioStream());
  EXPECT_EQ(client.droppedPhoneChunks(), 0);
  next.binary(QByteArray(320, '\x01'));
  next.audioStop();
  EXPECT_TRUE(logged("Remote audio stream ended (1 frame(s) forwarded)"));
}

TEST_F(CorvaneClientTest, AStreamStillOpenAfterThreeHundredMillisecondsIsLeftAndALinkCloseReleasesIt) {
  connectNow();
  test::ScriptedRelay relay;
  relay.audioStart();
  client.startRemoteAudioForwarding(*relay.phoneAudioStream());
  auto draining = client.drainPhoneAudio();
  clock.advance(299ms);
  EXPECT_FALSE(draining.isReady());
  clock.advance(1ms);
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return draining.isReady(); }));
  EXPECT_EQ(warningsStartingWith("Phone audio stream still open after 300 ms"), 1);

  // A drain that waits when the link closes ends then; the stream goes
  // with the link, and later chunks go nowhere.
  auto again = client.drainPhoneAudio();
  closeSocket(sockets.last(), 1000, "");
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return again.isReady(); }));
  EXPECT_FALSE(relay.phoneAudioStream()->hasListener());
  EXPECT_FALSE(client.phoneAudioAttached());
  auto after = client.drainPhoneAudio();
  EXPECT_TRUE(after.isReady());
}

TEST_F(CorvaneClientTest, APhoneStreamThatOutlivesItsClientEndsQuietly) {
  test::ScriptedRelay relay;
  relay.audioStart();
  {
    CorvaneClient shortLived{clock, sockets, logs.service};
    shortLived.startRemoteAudioForwarding(*relay.phoneAudioStream());
    relay.audioError("late");
  }
  // The failed stream kept its listener; the client is gone.
  relay.binary(QByteArray(4, '\0'));
  relay.audioStop();
  EXPECT_FALSE(logged("Remote audio stream ended (0 frame(s) forwarded)"));
}

}  // namespace
}  // namespace app

namespace app {
namespace {

// A failed sync reply's message: the engine's "error" whenever it sent
// one as text, an empty one included; the client's own text only without;
// a reply whose "error" or "success" is of another kind cannot be read.
TEST_F(CorvaneClientTest, FailedSyncRepliesCarryTheEnginesErrorWhenItSentOne) {
  struct Case {
    const char* name;
    const char* replyTail;
    const char* tailMessage;
    const char* devicesMessage;
  };
  const std::array<Case, 5> cases{{
      {"an error text", R"("success":false,"error":"busy"})", "busy", "busy"},
      {"an empty error", R"("success":false,"error":""})", "", ""},
      {"no error", R"("success":false})", "Failed to sync context tail", "Failed to sync local audio devices"},
      {"an error that is no text", R"("success":false,"error":7})",
       "Engine request failed: context.sync_tail.response: \"error\" is not a text",
       "Engine request failed: audio.sync_local_devices.response: \"error\" is not a text"},
      {"a success that is no boolean", R"("success":1})",
       "Engine request failed: context.sync_tail.response: \"success\" is not a boolean",
       "Engine request failed: audio.sync_local_devices.response: \"success\" is not a boolean"},
  }};
  connectNow();
  const auto answer = [this](const std::string& type, const char* tail) {
    const base::Json sent = base::Json::parse(sockets.last().sent.back());
    receive(sockets.last(), R"({"type":")" + type + R"(","request_id":")" + sent["request_id"].get<std::string>() +
                                R"(",)" + tail);
  };
  for (const Case& c : cases) {
    auto syncing = client.syncContextTail("tail");
    answer("context.sync_tail.response", c.replyTail);
    const auto synced = awaitTask(std::move(syncing));
    ASSERT_FALSE(synced->ok()) << c.name;
    EXPECT_EQ(toUtf8(synced->failure().message()), c.tailMessage) << c.name;

    auto listing = client.syncLocalDevices({});
    answer("audio.sync_local_devices.response", c.replyTail);
    const auto listed = awaitTask(std::move(listing));
    ASSERT_FALSE(listed->ok()) << c.name;
    EXPECT_EQ(toUtf8(listed->failure().message()), c.devicesMessage) << c.name;
  }
}


// The entries pushed to the engine are the user's vocabulary, learned from
// patient notes: each line gives the entry's shape, never its words, and
// the request carries them unchanged.
TEST_F(CorvaneClientTest, PushedDictionaryLinesCarryTheEntriesShapeNeverTheirWords) {
  connectNow();
  auto pushing = client.pushPersonalDictionary(base::Json::array(
      {{{"misspelled", "hypertention"}, {"correct", "hypertension"}, {"preferred_display", "Hypertension"}},
       {{"misspelled", "see tee"}, {"correct", "CT"}}}));
  const base::Json sent = base::Json::parse(sockets.last().sent.back());
  EXPECT_NE(sockets.last().sent.back().find(R"("misspelled":"hypertention")"), std::string::npos);
  receive(sockets.last(), R"({"type":"personal_dictionary.update.response","request_id":")" +
                              sent["request_id"].get<std::string>() + R"(","success":true})");
  ASSERT_TRUE(awaitTask(std::move(pushing))->ok());
  EXPECT_TRUE(logged("Personal dict entry: misspelled=\u203912 chars\u203a (isUpperCase=false) \u2192 "
                     "correct=\u203912 chars\u203a (isUpperCase=false) preferred=\u203912 chars\u203a"));
  EXPECT_TRUE(logged("Personal dict entry: misspelled=\u20397 chars\u203a (isUpperCase=false) \u2192 "
                     "correct=\u20392 chars\u203a (isUpperCase=true)"));
  EXPECT_TRUE(logged("Pushing 2 personal dictionary entries to engine"));
  for (const LogRecord& r : logs.sink->records) {
    for (const char* word : {"hypertention", "hypertension", "Hypertension", "see tee", "\"CT\""}) {
      EXPECT_EQ(r.message.find(word), std::string::npos) << r.message;
    }
  }
}

}  // namespace
}  // namespace app
