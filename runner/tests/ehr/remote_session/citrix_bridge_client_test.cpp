#include "runner/ehr/remote_session/citrix_bridge_client.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "runner/tests/ehr/remote_session/bridge_rig.h"
#include "runner/tests/support/fake_remote_bridge.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using namespace runner::ehr;
using runner::testing::BridgeAction;
using runner::testing::FakeRemoteBridge;
using uiruntime::testing::drainEvents;
using uiruntime::testing::waitUntil;

class CitrixBridgeClientTest : public ::testing::Test {
 protected:
  std::unique_ptr<CitrixBridgeClient> makeClient(CitrixTiming timing = runner::testing::QuietTiming(),
                                                 std::optional<uid_t> peer_uid = std::nullopt) {
    auto client = std::make_unique<CitrixBridgeClient>(CitrixBridgeClient::Options{
        .socket_path = path_,
        .log = &rig_.log.log(),
        .post_ui = [this](uiruntime::UiTask task) { rig_.tasks.PostUiTask(std::move(task)); },
        .timing = timing,
        .peer_uid = peer_uid});
    client->setEvents(&events_);
    return client;
  }

  void TearDown() override { drainEvents(); }

  // The first connection starts the heartbeat, which pings at once. Its
  // ping, answered between a test's exchanges, breaks a run of time-outs,
  // and it could take a script meant for the test's own ping. Tests that
  // count on either connect here: the heartbeat's ping has taken its
  // answer before they ask anything.
  void connectPastTheHeartbeat(CitrixBridgeClient& client, FakeRemoteBridge& bridge) {
    ASSERT_TRUE(client.EnsureConnected());
    ASSERT_TRUE(bridge.waitForRequests(1, "PING"));
  }

  std::filesystem::path path_ = runner::testing::BridgeSocketPath();
  runner::testing::UiTaskRig rig_;
  runner::testing::RecordedEvents events_;
};

std::string resultPaddedTo(std::size_t size) {
  std::string body = "{\"type\":\"RESULT\",\"ok\":true,\"pad\":\"";
  const std::string tail = "\"}";
  body.append(size - body.size() - tail.size(), 'x');
  return body + tail;
}

// A refused length used to leave its body on the connection, where the next
// read took body bytes for a length and every later frame was misread. Now
// the connection goes (the app told once) and the next call starts clean.
TEST_F(CitrixBridgeClientTest, FrameLengthsAboveOneMebibyteOrZeroEndTheConnection) {
  struct Case {
    const char* name;
    BridgeAction reply;
    bool ok;
  };
  const std::string ok_body = "{\"type\":\"RESULT\",\"ok\":true}";
  const Case cases[] = {
      {"1048576", BridgeAction::send(resultPaddedTo(1048576)), true},
      {"1048577", BridgeAction::rawLength(1048577, ok_body + std::string(1048577 - ok_body.size(), ' ')), false},
      {"0", BridgeAction::rawLength(0, ok_body), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    events_ = {};
    FakeRemoteBridge bridge(path_);
    auto client = makeClient();
    bridge.script("COMMIT_TEXT", {c.reply});
    ASSERT_TRUE(client->EnsureConnected());
    EXPECT_EQ(client->CommitText("first"), c.ok);
    if (!c.ok) {
      EXPECT_FALSE(client->IsConnected());
      ASSERT_TRUE(waitUntil([&] { return events_.lost == 1; }));
    }
    // The next exchange is read as it was written.
    ASSERT_TRUE(client->EnsureConnected());
    EXPECT_TRUE(client->CommitText("second"));
    drainEvents();
    EXPECT_EQ(events_.lost, c.ok ? 0 : 1);
  }
}

// Unsolicited messages between a request and its reply are acted on and
// never count as attempts; replies of other types do, and are still learned
// from.
TEST_F(CitrixBridgeClientTest, MessagesBetweenRequestAndReply) {
  FakeRemoteBridge bridge(path_);
  auto client = makeClient();
  std::vector<BridgeAction> five_diag;
  for (int i = 0; i < 5; ++i) {
    five_diag.push_back(BridgeAction::send("{\"type\":\"DIAG\",\"code\":\"c" + std::to_string(i) + "\"}"));
  }
  five_diag.push_back(BridgeAction::send("{\"type\":\"RESULT\",\"ok\":true}"));
  bridge.script("COMMIT_TEXT", five_diag);
  std::vector<BridgeAction> four_wrong;
  for (int i = 0; i < 4; ++i) {
    four_wrong.push_back(BridgeAction::send("{\"type\":\"PONG\",\"version\":\"2.1\",\"windowTitle\":\"Chart\"}"));
  }
  four_wrong.push_back(BridgeAction::send("{\"type\":\"RESULT\",\"ok\":true}"));
  bridge.script("COMMIT_TEXT", four_wrong);
  std::vector<BridgeAction> five_wrong(5, BridgeAction::send("{\"type\":\"PONG\"}"));
  bridge.script("COMMIT_TEXT", five_wrong);
  bridge.script("GET_FOCUS_INFO",
                {BridgeAction::send("{\"type\":\"READY\",\"version\":\"3.0\"}"),
                 BridgeAction::send("{\"type\":\"MEDITECH_FOCUS\",\"focused\":true,\"controlId\":\"n1\",\"reason\":\"click\"}"),
                 BridgeAction::send("{\"type\":\"FOCUS_INFO\",\"text\":\"ab\",\"caretPosition\":1,\"hasFocus\":true}")});

  ASSERT_TRUE(client->EnsureConnected());
  EXPECT_TRUE(client->CommitText("one"));
  EXPECT_TRUE(client->CommitText("two"));
  EXPECT_FALSE(client->CommitText("three"));
  // The failed exchange's stale replies die with its connection.
  ASSERT_TRUE(client->EnsureConnected());
  const FocusInfoResult focus = client->GetFocusInfo(0, 0);
  ASSERT_EQ(focus.outcome, FocusInfoOutcome::Read);
  EXPECT_EQ(focus.info.text, "ab");
  EXPECT_EQ(focus.info.caretPosition, 1);

  ASSERT_TRUE(waitUntil([&] { return events_.diagnostics.size() == 5 && events_.focus.size() == 1; }));
  EXPECT_EQ(events_.diagnostics[4].code, "c4");
  EXPECT_EQ(events_.focus[0].controlId, "n1");
  ASSERT_TRUE(waitUntil([&] {
    return !events_.infos.empty() && events_.infos.back().readyReceived && events_.infos.back().serverVersion == "3.0";
  }));
  const bool learned = std::any_of(events_.infos.begin(), events_.infos.end(), [](const CitrixLinkInfo& info) {
    return info.serverVersion == "2.1" && info.windowTitle == "Chart";
  });
  EXPECT_TRUE(learned);
}

// A request that timed out used to leave its late reply on the connection,
// where it answered the next request of its type: a stale FOCUS_INFO.
TEST_F(CitrixBridgeClientTest, ALateReplyNeverAnswersTheNextRequest) {
  FakeRemoteBridge bridge(path_);
  auto client = makeClient(runner::testing::QuietTiming(std::chrono::milliseconds(300)));
  bridge.script("GET_FOCUS_INFO", {BridgeAction::hold("{\"type\":\"FOCUS_INFO\",\"text\":\"stale\"}")});
  bridge.script("GET_FOCUS_INFO", {BridgeAction::send("{\"type\":\"FOCUS_INFO\",\"text\":\"fresh\"}")});

  ASSERT_TRUE(client->EnsureConnected());
  EXPECT_EQ(client->GetFocusInfo(0, 0).outcome, FocusInfoOutcome::NoReply);
  ASSERT_TRUE(client->EnsureConnected());
  const FocusInfoResult second = client->GetFocusInfo(0, 0);
  ASSERT_EQ(second.outcome, FocusInfoOutcome::Read);
  EXPECT_EQ(second.info.text, "fresh");
  const auto requests = bridge.requests("GET_FOCUS_INFO");
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_NE(requests[0].connection, requests[1].connection);
}

// The fresh connection keeps the count of time-outs: two silent exchanges
// in a row end the link, and the app hears of it once.
TEST_F(CitrixBridgeClientTest, TwoTimeOutsInARowEndTheLinkOnce) {
  FakeRemoteBridge bridge(path_);
  auto client = makeClient(runner::testing::QuietTiming(std::chrono::milliseconds(300)));
  bridge.script("GET_FOCUS_INFO", {});
  bridge.script("GET_FOCUS_INFO", {});
  connectPastTheHeartbeat(*client, bridge);
  EXPECT_EQ(client->GetFocusInfo(0, 0).outcome, FocusInfoOutcome::NoReply);
  EXPECT_TRUE(client->IsConnected());
  ASSERT_TRUE(client->EnsureConnected());
  EXPECT_EQ(client->GetFocusInfo(0, 0).outcome, FocusInfoOutcome::NoReply);
  EXPECT_FALSE(client->IsConnected());
  ASSERT_TRUE(waitUntil([&] { return events_.lost == 1; }));
  drainEvents();
  EXPECT_EQ(events_.lost, 1);
}

// Unsolicited messages spend no attempt, so a bridge that kept sending
// diagnostics held one exchange open without end: the exchange is bounded
// as a whole. Every diagnostic read meanwhile reaches the app.
TEST_F(CitrixBridgeClientTest, ABridgeTricklingDiagnosticsCannotHoldAnExchangeOpen) {
  FakeRemoteBridge bridge(path_);
  auto client = makeClient();
  std::vector<BridgeAction> trickle;
  for (int i = 0; i < 2000; ++i) {
    trickle.push_back(BridgeAction::send("{\"type\":\"DIAG\",\"code\":\"d" + std::to_string(i) + "\"}"));
    trickle.push_back(BridgeAction::wait(std::chrono::milliseconds(5)));
  }
  trickle.push_back(BridgeAction::send("{\"type\":\"PONG\"}"));
  connectPastTheHeartbeat(*client, bridge);
  bridge.script("PING", trickle);
  // Two attempts of 200 ms: the exchange ends after 400 ms, long before the
  // 2000 diagnostics (10 s) and their PONG.
  EXPECT_FALSE(client->Ping(std::chrono::milliseconds(200)));
  drainEvents();
  EXPECT_GT(events_.diagnostics.size(), 0U);
}

// However many diagnostics come before the reply, each one reaches the app.
TEST_F(CitrixBridgeClientTest, EveryDiagnosticBeforeTheReplyReachesTheApp) {
  FakeRemoteBridge bridge(path_);
  auto client = makeClient();
  std::vector<BridgeAction> burst;
  for (int i = 0; i < 50; ++i) burst.push_back(BridgeAction::send("{\"type\":\"DIAG\",\"code\":\"b\"}"));
  burst.push_back(BridgeAction::send("{\"type\":\"PONG\"}"));
  connectPastTheHeartbeat(*client, bridge);
  bridge.script("PING", burst);
  EXPECT_TRUE(client->Ping(std::chrono::milliseconds(2000)));
  drainEvents();
  EXPECT_EQ(events_.diagnostics.size(), 50U);
}

TEST_F(CitrixBridgeClientTest, TheBridgeClosingMidExchangeIsOneLoss) {
  FakeRemoteBridge bridge(path_);
  auto client = makeClient();
  bridge.script("COMMIT_TEXT", {BridgeAction::close()});
  ASSERT_TRUE(client->EnsureConnected());
  EXPECT_FALSE(client->CommitText("gone"));
  EXPECT_FALSE(client->IsConnected());
  ASSERT_TRUE(waitUntil([&] { return events_.lost == 1; }));
  // A write on the closed link neither kills the process nor tells again.
  EXPECT_FALSE(client->CommitText("after"));
  client->Disconnect(true);
  drainEvents();
  EXPECT_EQ(events_.lost, 1);
}

// Dictated text and field text used to be written into the native log
// whole, with every request and reply.
TEST_F(CitrixBridgeClientTest, NoDictatedOrFieldTextInTheLog) {
  FakeRemoteBridge bridge(path_);
  auto client = makeClient();
  bridge.script("GET_FOCUS_INFO", {BridgeAction::send("{\"type\":\"FOCUS_INFO\",\"text\":\"allergic to penicillin\"}")});
  bridge.script("COMMIT_TEXT", {BridgeAction::send("{\"type\":\"PONG\",\"echo\":\"chest pain\"}"),
                                BridgeAction::send("{\"type\":\"RESULT\",\"ok\":true,\"text\":\"chest pain\"}")});
  bridge.script("GET_FOCUS_INFO", {BridgeAction::send("{\"type\":\"FOCUS_INFO\",\"text\":\"penicillin\"")});
  ASSERT_TRUE(client->EnsureConnected());
  EXPECT_TRUE(client->CommitText("Patient reports chest pain"));
  EXPECT_EQ(client->GetFocusInfo(0, 0).outcome, FocusInfoOutcome::Read);
  EXPECT_EQ(client->GetFocusInfo(0, 0).outcome, FocusInfoOutcome::Unparsable);
  EXPECT_TRUE(rig_.log.contains("[Citrix] Sent"));
  EXPECT_TRUE(rig_.log.contains("[Citrix] Received"));
  // What is said of the two texts is their size in bytes.
  EXPECT_TRUE(rig_.log.contains("[Citrix] commitText: sending 26 chars"));
  EXPECT_TRUE(rig_.log.contains("[Citrix] getFocusInfo parsed: text=22 chars, caret=0, hasFocus=false"));
  for (const std::string& line : rig_.log.lines()) {
    EXPECT_EQ(line.find("chest"), std::string::npos) << line;
    EXPECT_EQ(line.find("penicillin"), std::string::npos) << line;
  }
}

TEST_F(CitrixBridgeClientTest, WindowInfoIsReplacedWholeAndOnlyWhenSomethingIsGiven) {
  FakeRemoteBridge bridge(path_);
  auto client = makeClient();
  bridge.script("COMMIT_TEXT",
                {BridgeAction::send("{\"type\":\"RESULT\",\"ok\":true,\"windowTitle\":\"Chart\",\"className\":\"Edit\","
                                    "\"windowHwnd\":\"0x10\"}")});
  bridge.script("COMMIT_TEXT", {BridgeAction::send("{\"type\":\"RESULT\",\"ok\":true,\"windowTitle\":\"\","
                                                   "\"className\":\"Memo\",\"windowHwnd\":\"0x20\"}")});
  bridge.script("COMMIT_TEXT", {BridgeAction::send("{\"type\":\"RESULT\",\"ok\":true,\"windowTitle\":\"\","
                                                   "\"className\":\"\",\"windowHwnd\":\"\"}")});
  ASSERT_TRUE(client->EnsureConnected());
  ASSERT_TRUE(waitUntil([&] { return events_.infos.size() == 1; }));
  struct Row {
    std::string title, window_class, hwnd;
    bool notifies;
  };
  // An empty title replaces the stored one; three empty members change
  // nothing.
  const Row rows[] = {{"Chart", "Edit", "0x10", true}, {"", "Memo", "0x20", true}, {"", "Memo", "0x20", false}};
  std::size_t expected_infos = 1;
  for (const Row& row : rows) {
    ASSERT_TRUE(client->CommitText("x"));
    if (row.notifies) ++expected_infos;
    drainEvents();
    ASSERT_EQ(events_.infos.size(), expected_infos);
    const CitrixLinkInfo& info = events_.infos.back();
    EXPECT_EQ(info.windowTitle, row.title);
    EXPECT_EQ(info.windowClass, row.window_class);
    EXPECT_EQ(info.windowHwnd, row.hwnd);
  }
  const CitrixLinkInfo probed = client->GetConnectionInfo();
  EXPECT_TRUE(probed.connected);
}

TEST_F(CitrixBridgeClientTest, ABridgeOfAnotherUserIsRefused) {
  FakeRemoteBridge bridge(path_);
  auto client = makeClient(runner::testing::QuietTiming(), ::getuid() + 1);
  EXPECT_FALSE(client->EnsureConnected());
  EXPECT_FALSE(client->IsConnected());
  EXPECT_TRUE(rig_.log.contains("[Citrix] Failed to connect to socket"));
  EXPECT_FALSE(client->heartbeatStarted());
}

TEST_F(CitrixBridgeClientTest, AvailabilityIsAConnectProbe) {
  auto client = makeClient();
  // No bridge: not available, and nothing to log about it.
  EXPECT_FALSE(client->IsAvailable());
  EXPECT_FALSE(rig_.log.contains("isAvailable"));
  EXPECT_FALSE(client->EnsureConnected());
  EXPECT_TRUE(rig_.log.contains("[Citrix] Failed to connect to socket, error="));

  // A bridge that does not accept: its backlog fills, and it still counts.
  const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, path_.c_str(), path_.string().size());
  ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(listener, 0), 0);
  std::vector<int> waiting;
  for (int i = 0; i < 64; ++i) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    const int error = errno;
    waiting.push_back(fd);
    if (connected != 0) {
      ASSERT_EQ(error, EAGAIN);
      break;
    }
  }
  EXPECT_TRUE(client->IsAvailable());
  for (const int fd : waiting) ::close(fd);
  // Its listener gone, the socket file stays behind: stale, not available.
  ::close(listener);
  ASSERT_TRUE(std::filesystem::exists(path_));
  EXPECT_FALSE(client->IsAvailable());
  EXPECT_FALSE(rig_.log.contains("isAvailable"));
  std::filesystem::remove(path_);

  // A connected link whose bridge went is found broken and reported.
  {
    FakeRemoteBridge bridge(path_);
    ASSERT_TRUE(client->EnsureConnected());
    EXPECT_TRUE(client->IsAvailable());
  }
  ASSERT_TRUE(waitUntil([&] { return !client->IsAvailable(); }));
  EXPECT_FALSE(client->IsConnected());
  ASSERT_TRUE(waitUntil([&] { return events_.lost == 1; }));
}

// The heartbeat pings as soon as it starts, then once per interval (an
// hour here, so that only the first one comes).
TEST_F(CitrixBridgeClientTest, TheFirstConnectionStartsTheOneHeartbeat) {
  FakeRemoteBridge bridge(path_);
  auto client = makeClient();
  EXPECT_FALSE(client->heartbeatStarted());
  ASSERT_TRUE(client->EnsureConnected());
  EXPECT_TRUE(client->heartbeatStarted());
  ASSERT_TRUE(bridge.waitForRequests(1, "PING"));
  // Asked for, a disconnect tells the app nothing; the next call reconnects.
  client->Disconnect(false);
  ASSERT_TRUE(client->EnsureConnected());
  EXPECT_TRUE(client->CommitText("x"));
  drainEvents();
  EXPECT_EQ(events_.lost, 0);
  EXPECT_EQ(events_.infos.size(), 2u);
}

}  // namespace
