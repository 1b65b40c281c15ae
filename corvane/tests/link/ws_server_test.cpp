// The UI link server over a real loopback socket: one loop drives the server
// and the test client on this thread, every wait is bounded.
#include "corvane/link/ws_server.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <boost/asio/buffer.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/system_error.hpp>
#include <gtest/gtest.h>

#include "base/json.h"
#include "base/log.h"
#include "corvane/link/event_bus.h"
#include "corvane/records/models.h"
#include "corvane/tests/support/ws_test_client.h"
#include "platform/env/environment.h"

namespace corvane {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using test::Header;
using test::WsTestClient;
using CommandReply = DareduzivWebSocketServer::CommandReply;

// Some refused cases differ from it only in the last digit or by cutting that digit off, and the
// handshake test searches the captured log lines for it.
constexpr const char* kToken = "tok-Secret-42";

// Compares whole lines, not parts of them, so the expected text must carry every number and suffix
// the server logs.
bool contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A stand-in for the command router: answers by command type.
//   "hold..." and the post-edit types: kept until the test releases them
//   "fail": replies with an error; "throw": throws; "drop": never replies
//   "none" and the empty type: replies with nothing
//   anything else: {"type": <type>.response, "request_id", "success": true}
class WsServerTest : public ::testing::Test {
 protected:
  // A command the test still owes an answer. It keeps a copy of the reply alive, since a reply
  // whose last copy goes away counts as a failed command, as the "drop" type shows.
  struct Held {
    std::string type;
    base::Json command;
    CommandReply reply;
  };

  // Replaces the environment lookup, so a token set on the machine running the tests cannot change
  // the outcome. Without an argument the server runs with no token required.
  static WsServerOptions options(std::optional<std::string> token = std::nullopt) {
    WsServerOptions o;
    // Lets the system pick a free port, so a port in use elsewhere cannot fail a test. The real
    // number is read back through server_->port().
    o.port = 0;
    o.getenv = [token](std::string_view name) -> std::optional<std::string> {
      if (name == LINK_TOKEN_ENV) return token;
      return std::nullopt;
    };
    // Short bounds, because the test with hanging command work waits them out. Its expected "0.2s"
    // log line depends on them, so change both together.
    o.close_timeout = 200ms;
    o.worker_drain_timeout = 200ms;
    return o;
  }

  // Installs both hooks before listening begins. Assigning server_ destroys the server of an
  // earlier round, so tests that call this in a loop stop the old one first. Both hooks capture
  // the fixture, which therefore has to outlive the server.
  void start(WsServerOptions o = options()) {
    server_ = std::make_unique<DareduzivWebSocketServer>(loop_, bus_, std::move(o));
    server_->on_command = [this](ConnectionRef, std::string type, base::Json command,
                                 CommandReply reply) {
      handle(std::move(type), std::move(command), std::move(reply));
    };
    server_->on_audio_bytes = [this](std::span<const std::uint8_t> bytes) {
      // The span only views the frame's bytes, so they are copied for checks made after the hook
      // has returned.
      audio_.emplace_back(bytes.begin(), bytes.end());
    };
    server_->start();
  }

  // The order of these assignments matters: a test compares the dumped text, where type comes
  // first, then request_id, then success. A command without a request_id is answered with an empty
  // one.
  static base::Json response_for(const std::string& type, const base::Json& command) {
    base::Json response = base::Json::object();
    response["type"] = type + ".response";
    response["request_id"] = command.value("request_id", "");
    response["success"] = true;
    return response;
  }

  void handle(std::string type, base::Json command, CommandReply reply) {
    // Recorded before the branches, so commands that throw or drop their reply show up in calls_
    // as well.
    calls_.push_back(type);
    commands_.push_back(command);
    // Both kinds are parked the same way here; the difference lies in the server, which lets a
    // "hold" command block later ones while the post-edit types run alongside them.
    if (type.starts_with("hold") || is_concurrent_command_type(type)) {
      held_.push_back({type, std::move(command), std::move(reply)});
    } else if (type == "fail") {
      // The first argument carries a failure and the second a response. A null exception together
      // with nullopt means the command succeeded but has nothing to send.
      reply(std::make_exception_ptr(std::runtime_error("boom")), std::nullopt);
    } else if (type == "throw") {
      throw std::runtime_error("thrown");
    } else if (type == "drop") {
      // every copy of the reply goes away unanswered
    } else if (type == "none" || type.empty()) {
      reply(nullptr, std::nullopt);
    } else {
      reply(nullptr, response_for(type, command));
    }
  }

  // Answers a parked command but leaves its entry in held_, so the indexes of the others stay put
  // and a test can release 1 before 0. An index out of range throws.
  void release(std::size_t index) {
    Held& held = held_.at(index);
    held.reply(nullptr, response_for(held.type, held.command));
  }

  // The client may see its handshake finish before the server has registered it, so this also
  // waits for the bus callback. The count is compared with its earlier value because previous
  // clients have already raised it. Failures are only recorded, and the client is returned either
  // way.
  std::unique_ptr<WsTestClient> connect(const std::vector<Header>& headers = {}) {
    auto client = std::make_unique<WsTestClient>(loop_);
    const int before = connected_;
    EXPECT_TRUE(client->connect(server_->port(), headers));
    EXPECT_TRUE(run_until([&] { return connected_ > before; }));
    return client;
  }

  // Server and client share loop_ and move forward only while something runs it. A condition set
  // by a handler thus has to be waited for here, not by sleeping. False means the time ran out
  // first.
  bool run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout = 5s) {
    return test::run_loop_until(loop_, done, timeout);
  }
  // A short bounded run for "nothing more happens" checks.
  void run_for(std::chrono::milliseconds span) {
    // The condition cannot become true, so the whole span is spent, and the false result is
    // expected and ignored.
    run_until([] { return false; }, span);
  }

  // Pastes both strings in without escaping, so neither may contain a quote or a backslash.
  static std::string command(const std::string& type, const std::string& request_id) {
    return R"({"type":")" + type + R"(","request_id":")" + request_id + R"("})";
  }

  // Runs the loop until the server reports that stopping is complete. The server object is kept,
  // so tests can still ask for its port and running tasks. TearDown then stops it again, which
  // means a second stop has to complete too.
  void stop_server() {
    if (!server_) return;
    bool done = false;
    server_->stop([&] { done = true; });
    EXPECT_TRUE(run_until([&] { return done; }));
  }

  // Set on the bus rather than the server, so the counts carry on when a test replaces its server.
  void SetUp() override {
    bus_.set_client_connected_callback([this] { ++connected_; });
    bus_.set_all_clients_disconnected_callback([this] { ++all_gone_; });
  }

  // The stop needs a running loop to complete, so it comes before the server is destroyed, while
  // loop_, bus_ and the recording vectors still exist.
  void TearDown() override {
    stop_server();
    server_.reset();
  }

  // Members are destroyed in reverse order. The server is built on the loop and the bus, so both
  // are declared before it.
  asio::io_context loop_;
  EventBus bus_{"s_engine01"};
  std::unique_ptr<DareduzivWebSocketServer> server_;
  std::vector<std::string> calls_;
  std::vector<base::Json> commands_;
  std::vector<Held> held_;
  std::vector<std::vector<std::uint8_t>> audio_;
  // Grows with each registration and is not lowered when a client leaves; tests compare it with a
  // value taken earlier.
  int connected_ = 0;
  int all_gone_ = 0;
};

// --- Listening ---------------------------------------------------------------

TEST_F(WsServerTest, PortZeroBindsAFreeLoopbackPortAndLogsIt) {
  // Capturing starts before the server does, since the line looked for is logged while it starts.
  base::log::Capture capture;
  start();
  ASSERT_GT(server_->port(), 0);
  EXPECT_TRUE(contains(capture.messages("corvane.ws_server"),
                       "WebSocket server listening on ws://localhost:" + std::to_string(server_->port())));
  auto client = connect();
  EXPECT_EQ(bus_.client_count(), 1);
}

// Wildcard addresses, an outside address and a host name all have to be refused as bad arguments
// by start(), before any socket is opened to other machines.
TEST_F(WsServerTest, OnlyLoopbackHostsAreBound) {
  for (const char* host : {"0.0.0.0", "192.0.2.7", "example.org", "::"}) {
    SCOPED_TRACE(host);
    WsServerOptions o = options();
    o.host = host;
    DareduzivWebSocketServer server(loop_, bus_, o);
    EXPECT_THROW(server.start(), std::invalid_argument);
  }
  WsServerOptions bad_port = options();
  // Above the 16-bit limit of 65535. Cut down to 16 bits it would turn into the valid port 4464,
  // so the range has to be checked before any conversion.
  bad_port.port = 70000;
  DareduzivWebSocketServer server(loop_, bus_, bad_port);
  EXPECT_THROW(server.start(), std::invalid_argument);

  WsServerOptions o = options();
  o.host = "127.0.0.1";
  start(o);
  EXPECT_GT(server_->port(), 0);
}

TEST_F(WsServerTest, BindingATakenPortThrows) {
  start();
  WsServerOptions o = options();
  o.port = server_->port();
  DareduzivWebSocketServer second(loop_, bus_, o);
  // The options are valid here and the system refuses the bind, hence a system_error instead of
  // the invalid_argument used for bad options.
  EXPECT_THROW(second.start(), boost::system::system_error);
}

// --- Commands ----------------------------------------------------------------

TEST_F(WsServerTest, HookGetsTheWholeMapAndItsResponseComesBack) {
  start();
  auto client = connect();
  ASSERT_TRUE(client->send_text(R"({"type":"session.start","request_id":"r1","audio_source":"websocket"})"));
  auto response = client->read_json();
  ASSERT_TRUE(response);
  // Comparing dumped text checks the key order along with the values.
  EXPECT_EQ(response->dump(), R"({"type":"session.start.response","request_id":"r1","success":true})");
  ASSERT_EQ(commands_.size(), 1u);
  EXPECT_EQ(commands_[0].dump(), R"({"type":"session.start","request_id":"r1","audio_source":"websocket"})");
}

// What a burst of frames made the engine allocate goes back to the system
// once the link has gone quiet after it, after every burst, not only the
// first.
TEST_F(WsServerTest, TheHeapIsReleasedOnceTheLinkGoesQuietAfterEachBurst) {
  WsServerOptions o = options();
  o.heap_release_quiet = 50ms;
  int releases = 0;
  o.release_heap = [&] { ++releases; };
  start(std::move(o));
  auto client = connect();
  for (int burst = 1; burst <= 2; ++burst) {
    SCOPED_TRACE(burst);
    // Taken anew for each burst, so the release after the first burst cannot satisfy the check for
    // the second. The check asks for more than this, not exactly one more, because a slow run may
    // pause for over 50ms within a burst.
    const int before = releases;
    for (int n = 0; n < 20; ++n) {
      ASSERT_TRUE(client->send_text(command("echo", "b" + std::to_string(burst) + "-" + std::to_string(n))));
    }
    for (int n = 0; n < 20; ++n) ASSERT_TRUE(client->read_json());
    EXPECT_TRUE(run_until([&] { return releases > before; })) << "no release after the burst";
  }
}

TEST_F(WsServerTest, CommandsWithoutAResponseSendNothing) {
  struct Case {
    const char* frame;
    const char* hook_type;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {R"({"request_id":"x"})", "", {}},
      {R"({"type":"none"})", "none", {}},
      {R"({"type":"fail"})", "fail", {"Command handler failed for fail: boom"}},
      {R"({"type":"throw"})", "throw", {"Command handler failed for throw: thrown"}},
      {R"({"type":"drop"})", "drop", {"Command handler failed for drop: the command hook dropped its reply"}},
  };
  start();
  auto client = connect();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    base::log::Capture capture;
    const std::string probe = "p" + std::to_string(++n);
    ASSERT_TRUE(client->send_text(c.frame));
    ASSERT_TRUE(client->send_text(command("echo", probe)));
    // The next frame is the probe's answer: the command before it sent none.
    auto response = client->read_json();
    ASSERT_TRUE(response);
    EXPECT_EQ((*response)["request_id"], probe);
    // The probe is the latest call, so the command under test is the one before it. After the
    // first case calls_ holds "" and "echo", and index 0 is checked.
    EXPECT_EQ(calls_.at(calls_.size() - 2), c.hook_type);
    EXPECT_EQ(capture.messages("corvane.ws_server"), c.warnings);
  }
}

// The first command is parked and the second has to wait behind it. Audio and both kinds of ack
// are sent after them yet must get through, which shows that frames are still read while a command
// is pending.
TEST_F(WsServerTest, SerialCommandBlocksTheNextButNeitherAudioNorAcks) {
  start();
  std::vector<std::string> acked;
  std::vector<std::optional<std::int64_t>> reconciled;
  bus_.set_inject_ack_callback(
      [&](const std::string& id, const std::optional<base::Json>&) { acked.push_back(id); });
  bus_.set_turn_reconcile_ack_callback(
      [&](std::optional<std::int64_t> turn, const std::optional<base::Json>&) { reconciled.push_back(turn); });
  auto client = connect();
  const std::vector<std::uint8_t> pcm = {1, 0, 255, 127};
  ASSERT_TRUE(client->send_text(command("hold.session.stop", "r1")));
  ASSERT_TRUE(client->send_text(command("session.start", "r2")));
  ASSERT_TRUE(client->send_binary(pcm));
  ASSERT_TRUE(client->send_text(R"({"type":"inject.ack","commit_id":"k_1"})"));
  ASSERT_TRUE(client->send_text(R"({"type":"inject.turn_reconcile.ack","turn_order":2})"));
  // The reconcile ack is the last frame sent, so once it has arrived the session.start before it
  // has been read as well. Its absence from calls_ below therefore means it is queued, not still
  // on its way.
  ASSERT_TRUE(run_until([&] { return !audio_.empty() && !reconciled.empty(); }));

  EXPECT_EQ(audio_, std::vector<std::vector<std::uint8_t>>{pcm});
  EXPECT_EQ(acked, std::vector<std::string>{"k_1"});
  EXPECT_EQ(reconciled, std::vector<std::optional<std::int64_t>>{2});
  EXPECT_EQ(calls_, std::vector<std::string>{"hold.session.stop"});  // the start waits

  release(0);
  auto first = client->read_json();
  auto second = client->read_json();
  ASSERT_TRUE(first && second);
  EXPECT_EQ((*first)["request_id"], "r1");
  EXPECT_EQ((*second)["request_id"], "r2");
  EXPECT_EQ(calls_, (std::vector<std::string>{"hold.session.stop", "session.start"}));
}

TEST_F(WsServerTest, PostEditsRunAlongsideLaterCommands) {
  start();
  auto client = connect();
  ASSERT_TRUE(client->send_text(command("document.post_edit", "pe1")));
  ASSERT_TRUE(client->send_text(command("macro.post_edit", "pe2")));
  ASSERT_TRUE(client->send_text(command("session.start", "r3")));
  auto first = client->read_json();
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["request_id"], "r3");  // answered while both post-edits run
  EXPECT_EQ(server_->running_command_tasks(), 3u);  // the worker and two post-edits

  // Released in the opposite order to their arrival, so the answers show that each post-edit
  // replies when it finishes: pe2 first, then pe1.
  release(1);
  release(0);
  auto second = client->read_json();
  auto third = client->read_json();
  ASSERT_TRUE(second && third);
  EXPECT_EQ((*second)["request_id"], "pe2");
  EXPECT_EQ((*third)["request_id"], "pe1");
  // The remaining task is the connection's worker, which lives on while the client is connected.
  EXPECT_TRUE(run_until([&] { return server_->running_command_tasks() == 1u; }));
}

TEST_F(WsServerTest, QueuedCommandsStillRunInOrderAfterTheClientLeaves) {
  start();
  auto client = connect();
  ASSERT_TRUE(client->send_text(command("hold", "h")));
  ASSERT_TRUE(client->send_text(command("echo", "a")));
  ASSERT_TRUE(client->send_text(command("echo2", "b")));
  ASSERT_TRUE(run_until([&] { return !held_.empty(); }));
  client->close();
  ASSERT_TRUE(client->closed());
  run_for(50ms);
  // Still registered: the handler waits for the worker's queued commands.
  EXPECT_EQ(bus_.client_count(), 1);
  EXPECT_EQ(all_gone_, 0);

  base::log::Capture capture;
  // Unblocks the worker, which runs "echo" and "echo2" in turn although nobody is left to read the
  // answers. Only then is the client unregistered.
  release(0);
  ASSERT_TRUE(run_until([&] { return bus_.client_count() == 0; }));
  EXPECT_EQ(calls_, (std::vector<std::string>{"hold", "echo", "echo2"}));
  EXPECT_EQ(all_gone_, 1);
  // The dropped responses leave no trace but the disconnect line.
  EXPECT_EQ(capture.messages("corvane.ws_server"),
            std::vector<std::string>{"Client disconnected (0 total)"});
}

// --- Frames that are not commands ------------------------------------------------

TEST_F(WsServerTest, UnreadableTextFramesAreDroppedWithoutTheirText) {
  struct Case {
    const char* frame;
    const char* warning_prefix;
  };
  const Case cases[] = {
      {R"({"type":"echo","text":"SECRETWORD)", "Failed to parse client message: invalid JSON at byte "},
      {R"(SECRETWORD)", "Failed to parse client message: invalid JSON at byte "},
      {R"(["SECRETWORD"])", "Failed to parse client message: a JSON array is not an object"},
      {R"("SECRETWORD")", "Failed to parse client message: a JSON string is not an object"},
      {R"({"a":[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["SECRETWORD"]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]})",
       "Failed to parse client message: nested deeper than 64 levels at byte "},
  };
  start();
  auto client = connect();
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame);
    base::log::Capture capture;
    ASSERT_TRUE(client->send_text(c.frame));
    const std::string probe = "p" + std::to_string(++n);
    ASSERT_TRUE(client->send_text(command("echo", probe)));
    auto response = client->read_json();
    ASSERT_TRUE(response);
    EXPECT_EQ((*response)["request_id"], probe);
    // Taken after the probe's answer, so the bad frame before it has been dealt with and its
    // single warning is in.
    const auto lines = capture.messages("corvane.ws_server");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].starts_with(c.warning_prefix)) << lines[0];
    EXPECT_EQ(lines[0].find("SECRETWORD"), std::string::npos);
  }
  // One "echo" per case, all of them probes: no unreadable frame reached the hook, and the
  // connection outlived each one.
  EXPECT_EQ(calls_, std::vector<std::string>(std::size(cases), "echo"));
}

TEST_F(WsServerTest, AudioHookFailuresAreLoggedAndMissingHookDropsFramesSilently) {
  start();
  auto client = connect();
  // Swapped while the client is connected, so the server has to use the hook's present value for
  // each frame rather than one remembered from the connect.
  server_->on_audio_bytes = [](std::span<const std::uint8_t>) { throw std::runtime_error("ingest full"); };
  base::log::Capture capture;
  const std::vector<std::uint8_t> pcm(640, 7);
  ASSERT_TRUE(client->send_binary(pcm));
  // Audio has no answer to wait for. The echo travels behind it on the same connection, so its
  // reply shows that the audio frame has been handled.
  ASSERT_TRUE(client->send_text(command("echo", "a")));
  ASSERT_TRUE(client->read_json());
  EXPECT_EQ(capture.messages("corvane.ws_server"),
            std::vector<std::string>{"Failed to handle audio bytes: ingest full"});

  capture.clear();
  server_->on_audio_bytes = nullptr;
  ASSERT_TRUE(client->send_binary(pcm));
  ASSERT_TRUE(client->send_text(command("echo", "b")));
  ASSERT_TRUE(client->read_json());
  EXPECT_TRUE(capture.messages("corvane.ws_server").empty());
}

TEST_F(WsServerTest, CommandsWithoutAHookAreDropped) {
  start();
  server_->on_command = nullptr;
  auto client = connect();
  // The expected line is logged at debug level, which the usual info threshold would hold back.
  base::log::set_threshold(base::log::Level::debug);
  base::log::Capture capture;
  ASSERT_TRUE(client->send_text(command("session.start", "r1")));
  const bool logged = run_until([&] {
    return contains(capture.messages("corvane.ws_server"), "Received unknown message type: session.start");
  });
  // The threshold is shared by the whole process, so it is put back before the result is checked.
  base::log::set_threshold(base::log::Level::info);
  EXPECT_TRUE(logged);
  EXPECT_EQ(client->pending_frames(), 0u);
}

TEST_F(WsServerTest, MessagesOverTheLimitCloseTheConnectionWith1009) {
  WsServerOptions o = options();
  o.max_message_bytes = 4096;
  start(o);
  auto client = connect();
  const std::string head = R"({"type":"echo","request_id":"big","pad":")";
  const std::string tail = R"("})";
  // Pads the frame to the limit exactly: head is 41 bytes and tail 2, which leaves 4053 for the
  // padding. The limit itself must still be accepted.
  const std::string at_limit = head + std::string(4096 - head.size() - tail.size(), 'x') + tail;
  ASSERT_EQ(at_limit.size(), 4096u);
  ASSERT_TRUE(client->send_text(at_limit));
  auto response = client->read_json();
  ASSERT_TRUE(response);
  EXPECT_EQ((*response)["request_id"], "big");

  // The extra space makes 4097 bytes and leaves the JSON valid, so only the size can be the reason
  // for closing. The result of the send is not checked, since the connection may close during it.
  client->send_text(at_limit + " ");
  ASSERT_TRUE(client->wait_closed());
  EXPECT_EQ(client->close_code(), std::optional<std::uint16_t>(1009));
  EXPECT_TRUE(run_until([&] { return bus_.client_count() == 0; }));
}

// --- Registry over the wire ---------------------------------------------------------

TEST_F(WsServerTest, NewerClientReplacesTheOlderOne) {
  start();
  auto older = connect();
  base::log::Capture capture;
  auto newer = connect();
  ASSERT_TRUE(older->wait_closed());
  EXPECT_EQ(older->close_code(), std::optional<std::uint16_t>(1000));
  EXPECT_EQ(older->close_reason(), "Replaced by new client");
  ASSERT_TRUE(run_until([&] {
    return contains(capture.messages("corvane.ws_server"), "Client disconnected (1 total)");
  }));
  // The newer client is registered before the older one leaves. The count therefore does not touch
  // zero, and the all-disconnected callback must stay quiet.
  EXPECT_EQ(bus_.client_count(), 1);
  EXPECT_EQ(all_gone_, 0);
  EXPECT_EQ(connected_, 2);

  bus_.emit_pipeline_stopped("s_1");
  auto event = newer->read_json();
  ASSERT_TRUE(event);
  EXPECT_EQ((*event)["type"], "pipeline.stopped");
}

TEST_F(WsServerTest, LateClientReceivesTheKeptSessionCreatedFirst) {
  start();
  auto early = connect();
  ASSERT_TRUE(early->send_text(command("echo", "e")));
  auto first = early->read_json();
  ASSERT_TRUE(first);
  EXPECT_EQ((*first)["request_id"], "e");  // nothing was sent on connecting

  Session session;
  session.session_id = "s_00c0ffee";
  bus_.emit_session_created(session);
  auto broadcast = early->read_json();
  ASSERT_TRUE(broadcast);
  EXPECT_EQ((*broadcast)["type"], "session.created");
  EXPECT_EQ((*broadcast)["event_id"], 1);

  // The replay gets an event number of its own: the first broadcast was 1, the replay is 2 and the
  // stop event that follows is 3. Connecting also replaces the early client.
  auto late = connect();
  bus_.emit_pipeline_stopped("s_00c0ffee");
  auto replay = late->read_json();
  auto next = late->read_json();
  ASSERT_TRUE(replay && next);
  EXPECT_EQ((*replay)["type"], "session.created");
  EXPECT_EQ((*replay)["event_id"], 2);
  EXPECT_EQ((*replay)["payload"]["session_id"], "s_00c0ffee");
  EXPECT_EQ((*next)["event_id"], 3);
}

// --- Who may connect ------------------------------------------------------------------

TEST_F(WsServerTest, HandshakesAreCheckedBeforeTheClientIsRegistered) {
  struct Case {
    const char* name;
    std::optional<std::string> token;
    std::vector<Header> headers;
    // The test client reports 0 as well when it was not refused, so one comparison covers both
    // outcomes.
    int refused_status;  // 0: accepted
  };
  const Case cases[] = {
      {"no token configured", std::nullopt, {}, 0},
      {"browser page without token", std::nullopt, {{"Origin", "http://page.example"}}, 403},
      {"no authorization", kToken, {}, 401},
      {"wrong token", kToken, {{"Authorization", "Bearer tok-Secret-43"}}, 401},
      {"token prefix", kToken, {{"Authorization", "Bearer tok-Secret-4"}}, 401},
      {"other scheme", kToken, {{"Authorization", std::string("Basic ") + kToken}}, 401},
      {"right token", kToken, {{"Authorization", std::string("Bearer ") + kToken}}, 0},
      {"scheme in any case", kToken, {{"Authorization", std::string("bearer ") + kToken}}, 0},
      {"browser page with the token", kToken,
       {{"Authorization", std::string("Bearer ") + kToken}, {"Origin", "null"}}, 403},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::log::Capture capture;
    // Each case needs a new server, because the token is read when the server is constructed.
    start(options(c.token));
    EXPECT_EQ(server_->link_token_required(), c.token.has_value());
    const int before = connected_;
    WsTestClient client(loop_);
    const bool accepted = client.connect(server_->port(), c.headers);
    EXPECT_EQ(accepted, c.refused_status == 0);
    EXPECT_EQ(client.refused_status(), c.refused_status);
    if (accepted) {
      EXPECT_TRUE(run_until([&] { return connected_ == before + 1; }));
      client.close();
    } else {
      // Gives a wrongly registered client time to show up before the counts are checked.
      run_for(20ms);
      EXPECT_EQ(connected_, before);
      EXPECT_EQ(bus_.client_count(), 0);
    }
    stop_server();
    // Looks through every logger's lines, not just the server's, for refused and accepted
    // handshakes alike.
    for (const auto& line : capture.messages()) EXPECT_EQ(line.find(kToken), std::string::npos) << line;
  }
}

TEST_F(WsServerTest, LinkTokenIsReadOnceAtConstruction) {
  int lookups = 0;
  WsServerOptions o = options();
  // Answers and counts every name asked for, so the final count of 1 also rules out lookups of
  // other variables and lookups made per handshake.
  o.getenv = [&](std::string_view) -> std::optional<std::string> {
    ++lookups;
    return std::string(kToken);
  };
  start(o);
  WsTestClient refused(loop_);
  EXPECT_FALSE(refused.connect(server_->port()));
  WsTestClient accepted(loop_);
  EXPECT_TRUE(accepted.connect(server_->port(), {{"Authorization", std::string("Bearer ") + kToken}}));
  EXPECT_EQ(lookups, 1);
}

TEST_F(WsServerTest, LinkTokenComesFromTheProcessEnvironmentByDefault) {
  ASSERT_TRUE(platform::env::set(LINK_TOKEN_ENV, kToken));
  WsServerOptions o = options();
  o.getenv = nullptr;
  DareduzivWebSocketServer guarded(loop_, bus_, o);
  // Unset between the two constructions: the first server must keep the token it has read, while
  // the second finds none. It also keeps the variable from leaking into later tests.
  platform::env::unset(LINK_TOKEN_ENV);
  DareduzivWebSocketServer open(loop_, bus_, o);
  EXPECT_TRUE(guarded.link_token_required());
  EXPECT_FALSE(open.link_token_required());
}

// --- Slow clients ---------------------------------------------------------------------

TEST_F(WsServerTest, StalledClientIsDroppedAfterTheSendTimeOut) {
  WsServerOptions o = options();
  o.send_timeout = 200ms;
  // The loop below queues at most 96 rows of 512 KiB, about 48 MiB. This limit is far above that,
  // so only the send timeout can drop the client.
  o.max_queued_bytes = 512u * 1024 * 1024;
  start(o);
  auto client = connect();
  client->pause_reading();
  base::log::Capture capture;
  base::Json row = base::Json::object();
  row["pad"] = std::string(512 * 1024, 'x');
  // Far more than the socket buffers hold; every call returns at once.
  for (int i = 0; i < 96 && bus_.client_count() == 1; ++i) {
    bus_.emit_turn_timing(row);
    run_for(1ms);
  }
  ASSERT_TRUE(run_until([&] { return bus_.client_count() == 0; }));
  EXPECT_TRUE(contains(capture.messages("corvane.ws_server"),
                       "Failed to send to client: send timed out after 0.2s"));
  // The client has to read again to notice that its connection has ended.
  client->resume_reading();
  EXPECT_TRUE(client->wait_closed());
}

TEST_F(WsServerTest, ClientWhoseSendQueueOverflowsIsDropped) {
  WsServerOptions o = options();
  o.max_queued_bytes = 1024 * 1024;
  start(o);
  auto client = connect();
  base::log::Capture capture;
  base::Json row = base::Json::object();
  // Two rows come to 800 KiB and fit within the 1024 KiB limit; the third brings the total to 1200
  // KiB and overflows it.
  row["pad"] = std::string(400 * 1024, 'x');
  for (int i = 0; i < 3; ++i) bus_.emit_turn_timing(row);  // no loop run: all queued
  ASSERT_TRUE(run_until([&] { return bus_.client_count() == 0; }));
  const auto lines = capture.messages("corvane.ws_server");
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(lines[0].starts_with("Failed to send to client: send queue full")) << lines[0];
  EXPECT_TRUE(client->wait_closed());
}

TEST_F(WsServerTest, ClientThatStopsAnsweringPingsIsClosed) {
  WsServerOptions o = options();
  o.keepalive_interval = 50ms;
  o.keepalive_timeout = 50ms;
  start(o);
  auto client = connect();
  // A WebSocket client answers pings while it reads, so with reading paused the pongs stop
  // although the TCP connection stays open.
  client->pause_reading();
  bus_.emit_pre_inject_unavailable();  // ends the read in progress; no read follows
  EXPECT_TRUE(run_until([&] { return bus_.client_count() == 0; }));
}

TEST_F(WsServerTest, SilentConnectionIsCutAfterTheHandshakeTimeLimit) {
  WsServerOptions o = options();
  o.handshake_timeout = 50ms;
  start(o);
  asio::ip::tcp::socket raw(loop_);
  // Opens plain TCP and sends no HTTP request. The blocking connect works without running the
  // loop, since the system completes it from the listen backlog.
  raw.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(server_->port())});
  bool ended = false;
  char byte = 0;
  // Any completion counts, because nothing is sent to this socket before the cut, and the end may
  // arrive as a clean close or as an error.
  raw.async_read_some(asio::buffer(&byte, 1), [&](boost::system::error_code, std::size_t) { ended = true; });
  EXPECT_TRUE(run_until([&] { return ended; }));
  EXPECT_EQ(connected_, 0);
}

// --- Stop ---------------------------------------------------------------------------------

TEST_F(WsServerTest, StopWithoutStartReturnsAtOnce) {
  server_ = std::make_unique<DareduzivWebSocketServer>(loop_, bus_, options());
  base::log::Capture capture;
  stop_server();
  EXPECT_TRUE(capture.messages().empty());
}

TEST_F(WsServerTest, StopClosesClientsWithGoingAwayAndRefusesNewOnes) {
  start();
  auto client = connect();
  base::log::Capture capture;
  stop_server();
  ASSERT_TRUE(client->wait_closed());
  EXPECT_EQ(client->close_code(), std::optional<std::uint16_t>(1001));
  EXPECT_TRUE(contains(capture.messages("corvane.ws_server"), "WebSocket server stopped"));
  EXPECT_EQ(bus_.client_count(), 0);
  WsTestClient after(loop_);
  // The stopped server still reports its old port, which is what makes this attempt meaningful.
  // The shorter bound keeps a silent refusal from costing the full wait.
  EXPECT_FALSE(after.connect(server_->port(), {}, 500ms));
}

TEST_F(WsServerTest, HandshakeStillOpenAtStopIsRefusedWith503) {
  start();
  asio::ip::tcp::socket raw(loop_);
  raw.connect({asio::ip::make_address_v4("127.0.0.1"), static_cast<unsigned short>(server_->port())});
  run_for(20ms);  // the server accepts and waits for the request
  stop_server();
  std::string reply(64, ' ');
  boost::system::error_code ec;
  // Reads until 64 bytes have arrived or the server closes. A short answer ends with an
  // end-of-file error, which ec takes so that nothing is thrown, and n tells how much is real
  // text.
  const std::size_t n = asio::read(raw, asio::buffer(reply), ec);
  reply.resize(n);
  EXPECT_TRUE(reply.starts_with("HTTP/1.1 503")) << reply;
}

// Command work still running at stop is waited for within its bound and
// then cancelled: a serial command also holds its connection's handler past
// the close bound, a post-edit runs detached and holds nothing else.
TEST_F(WsServerTest, StopIsBoundedWhenCommandWorkHangs) {
  struct Case {
    const char* type;
    std::vector<std::string> lines;  // in this order, among others
  };
  const Case cases[] = {
      {"hold",
       {"WebSocket server did not drain within 0.2s -- abandoning lingering client connections",
        "1 command task(s) still running at shutdown \u2014 cancelling"}},
      {"document.post_edit",
       {"WebSocket server stopped", "1 command task(s) still running at shutdown \u2014 cancelling"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    start();
    // The fixture lives through both rounds, so leftovers of the first would satisfy the checks of
    // the second: all_gone_ would be off by one and held_ would already be non-empty.
    all_gone_ = 0;
    held_.clear();
    auto client = connect();
    ASSERT_TRUE(client->send_text(command(c.type, "h")));
    ASSERT_TRUE(run_until([&] { return !held_.empty(); }));
    base::log::Capture capture;
    stop_server();
    const auto lines = capture.messages("corvane.ws_server");
    auto at = lines.begin();
    for (const std::string& expected : c.lines) {
      // Each search goes on from the previous hit, which enforces the order while letting other
      // lines stand between. The hit itself is not skipped, so two equal expected lines would
      // match the same one.
      at = std::find(at, lines.end(), expected);
      ASSERT_NE(at, lines.end()) << expected;
    }
    EXPECT_EQ(server_->running_command_tasks(), 0u);
    // An abandoned handler still unregisters its client once its worker ended.
    EXPECT_TRUE(run_until([&] { return bus_.client_count() == 0; }));
    EXPECT_EQ(all_gone_, 1);
    ASSERT_TRUE(client->wait_closed());
    EXPECT_EQ(client->close_code(), std::optional<std::uint16_t>(1001));
    // The late answer of the cancelled command goes nowhere.
    release(0);
    run_for(20ms);
    EXPECT_EQ(client->pending_frames(), 0u);
  }
}

}  // namespace
}  // namespace corvane
