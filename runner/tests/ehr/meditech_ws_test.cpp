/*
 * Runs a real MeditechWs on loopback and checks the bytes it answers, the events it raises through
 * its callbacks and the lines it logs. Tests play the browser tab either with RawWsClient, for
 * exact requests and frames, or with FakeMeditechExtension, for JSON messages. A call into the
 * server blocks until a tab replies, the tab goes or time runs out, so it runs on another thread
 * while waitUntil keeps the test's loop going. Log wording, tab numbers and event order are part
 * of what is checked, so changing them in the server changes these tests.
 */
#include "runner/ehr/meditech/meditech_ws.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTcpServer>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "runner/tests/support/fake_meditech_extension.h"
#include "runner/tests/support/foreign_user.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using namespace std::chrono_literals;
using runner::ehr::meditech::MeditechCallError;
using runner::ehr::meditech::MeditechListenState;
using runner::ehr::meditech::MeditechPortHolder;
using runner::ehr::meditech::MeditechWs;
using runner::ehr::meditech::MeditechWsCallbacks;
using runner::ehr::meditech::MeditechWsSettings;
using runner::testing::FakeMeditechExtension;
using runner::testing::ForeignUser;
using runner::testing::kTestExtensionOrigin;
using runner::testing::RawWsClient;
using uiruntime::testing::waitUntil;

// A server on a free port whose log lines and events the test reads; calls
// run on threads of their own, as the bridge's worker makes them, while the
// test's loop drives the fake tabs.
class MeditechWsTest : public ::testing::Test {
 protected:
  void SetUp() override { start(); }

  // Port 0 lets the system pick a free port, so tests do not collide with each other or with a
  // running app. A caller's port and origins are overwritten; its other settings are kept.
  void start(MeditechWsSettings settings = {}) {
    settings.port = 0;
    settings.allowed_origins = {kTestExtensionOrigin};
    server_ = std::make_unique<MeditechWs>([this](const std::string& line) { record(lines_, line); });
    MeditechWsCallbacks callbacks;
    // Events are flattened to one text each, with booleans as 0 or 1 and empty members leaving
    // their spaces. A blur without control and reason therefore reads "focus 0  " with two
    // trailing spaces.
    callbacks.onFocusChanged = [this](bool focused, std::string control, std::string reason) {
      record(events_, "focus " + std::to_string(focused) + " " + control + " " + reason);
    };
    callbacks.onConnectionChanged = [this](bool connected, std::int32_t version, std::string identity) {
      // An empty identity leaves a trailing space, as in "connection 1 4 ".
      record(events_, "connection " + std::to_string(connected) + " " + std::to_string(version) + " " + identity);
    };
    callbacks.onSpeechApiUnavailable = [this](std::string reason, bool permanent) {
      record(events_, "speech " + reason + " " + std::to_string(permanent));
    };
    callbacks.onFieldNavigation = [this](std::string direction) { record(events_, "navigation " + direction); };
    callbacks.onDiag = [this](std::string json) { record(events_, "diag " + json); };
    server_->Start(settings, callbacks);
    // The chosen port is known from the log alone here, so nothing can connect before this line
    // has appeared.
    ASSERT_TRUE(waitLogged("Listening on ws://127.0.0.1:"));
    for (const std::string& line : lines()) {
      // On a line that does not match, sscanf stores nothing and port_ keeps its value, so the
      // loop needs no test of its own.
      std::sscanf(line.c_str(), "[MeditechWs] Listening on ws://127.0.0.1:%d", &port_);
    }
    ASSERT_GT(port_, 0);
  }

  // Takes the lock because log lines and events may arrive on a thread other than the one that
  // reads them.
  void record(std::vector<std::string>& into, std::string text) {
    std::lock_guard lock(mutex_);
    into.push_back(std::move(text));
  }
  // Returns a copy made under the lock, so a test can walk the lines while the server goes on
  // logging.
  std::vector<std::string> lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  std::vector<std::string> events() {
    std::lock_guard lock(mutex_);
    return events_;
  }
  // Looks at the lines present now and does not wait. Tests use it where the line must already be
  // there or must be absent; waitLogged is for lines still to come.
  bool logged(const std::string& text) {
    for (const std::string& line : lines()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }
  bool waitLogged(const std::string& text) {
    return waitUntil([&] { return logged(text); });
  }
  // Waits for at least count events, so after a true result the entries up to index count - 1 can
  // be read.
  bool waitEvents(std::size_t count) {
    return waitUntil([&] { return events().size() >= count; });
  }

  // "ok:<result>" or "error:<text>" of a call made on a thread of its own.
  std::future<std::string> callAsync(std::function<std::string(MeditechWs&)> call) {
    // The async policy matters: a deferred call would run inside get() on the test's own thread,
    // where it would block the loop that has to answer it. The future's destructor also waits for
    // the thread, so a call cannot outlive its test.
    return std::async(std::launch::async, [this, call = std::move(call)] {
      try {
        return "ok:" + call(*server_);
      } catch (const MeditechCallError& error) {
        // Just MeditechCallError becomes text. Another exception type is stored in the future and
        // thrown again by get() in finish.
        return std::string("error:") + error.what();
      }
    });
  }
  std::future<std::string> callDriving(const std::string& method, std::chrono::milliseconds timeout = 10s,
                                       const std::string& args = "[]") {
    // Captures by value, since the thread may still be running after this function's parameters
    // are gone.
    return callAsync([=](MeditechWs& server) { return server.CallDrivingTab(method, args, timeout); });
  }
  std::string finish(std::future<std::string>& call) {
    // Polls with a zero wait instead of blocking on the future, because the fake tabs answer from
    // this thread's loop. After 30 seconds the result is "unfinished", which no expected text
    // equals.
    waitUntil([&] { return call.wait_for(0s) == std::future_status::ready; }, 30s);
    return call.wait_for(0s) == std::future_status::ready ? call.get() : "unfinished";
  }

  // A tab that said hello and whose connection event arrived.
  std::unique_ptr<FakeMeditechExtension> helloTab() {
    auto tab = std::make_unique<FakeMeditechExtension>(port_);
    EXPECT_TRUE(tab->connect());
    // Counted before the hello is sent, so the hello line of an earlier tab does not satisfy the
    // wait.
    const std::size_t hellos = lines().size();
    tab->hello();
    // The wait is for the log line and not for an event, because a second tab joins the existing
    // link and raises no connection event. A test that reads events still has to wait for them.
    waitUntil([&] {
      const std::vector<std::string> all = lines();
      for (std::size_t i = hellos; i < all.size(); ++i) {
        if (all[i].find("Extension hello") != std::string::npos) return true;
      }
      return false;
    });
    return tab;
  }

  // Guards lines_ and events_.
  std::mutex mutex_;
  std::vector<std::string> lines_;
  std::vector<std::string> events_;
  // Last: it logs while it stops.
  std::unique_ptr<MeditechWs> server_;
  int port_ = 0;
};

// Builds a CORS preflight request. An empty origin leaves the Origin header out, and extra is
// inserted as it stands, so it must be whole header lines ending in CRLF.
std::string Preflight(int port, const std::string& origin, const std::string& extra = {}) {
  std::string text = "OPTIONS / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n";
  if (!origin.empty()) text += "Origin: " + origin + "\r\n";
  return text + "Access-Control-Request-Method: GET\r\n" + extra + "\r\n";
}

TEST_F(MeditechWsTest, OnlyTheExtensionsOriginsAtThisHostAreAnswered) {
  const std::string port = std::to_string(port_);
  const std::string evil = "https://evil.example";
  // The answer must begin with status, must contain the texts in present and none of those in
  // absent. A status holding a full answer pins all of it up to that point, while an empty one
  // fits whatever came back.
  struct Row {
    const char* name;
    std::string request;
    std::string status;
    std::vector<std::string> present;
    std::vector<std::string> absent;
  };
  const std::vector<Row> rows{
      // The whole answer, line by line, nothing else.
      {"preflight of the extension", Preflight(port_, kTestExtensionOrigin),
       std::string("HTTP/1.1 200 OK\r\nAccess-Control-Allow-Origin: ") + kTestExtensionOrigin +
           "\r\nAccess-Control-Allow-Methods: GET, OPTIONS\r\n"
           "Access-Control-Allow-Headers: upgrade,connection,sec-websocket-key,sec-websocket-version,"
           "sec-websocket-extensions,sec-websocket-protocol\r\n"
           "Access-Control-Allow-Private-Network: true\r\nAccess-Control-Allow-Local-Network-Access: true\r\n"
           "Access-Control-Max-Age: 86400\r\nContent-Length: 0\r\n\r\n",
       {},
       {}},
      {"preflight naming its headers",
       Preflight(port_, kTestExtensionOrigin, "Access-Control-Request-Headers: sec-websocket-key\r\n"),
       "HTTP/1.1 200 OK", {"Access-Control-Allow-Headers: sec-websocket-key\r\n"}, {}},
      {"preflight without an origin", Preflight(port_, ""), "HTTP/1.1 403", {}, {"Allow-Private-Network", "*"}},
      {"preflight of a foreign page", Preflight(port_, evil), "HTTP/1.1 403", {}, {"Allow-Private-Network", evil}},
      {"upgrade of a foreign page", RawWsClient::UpgradeRequest(port_, evil), "HTTP/1.1 403", {}, {}},
      {"upgrade without an origin", RawWsClient::UpgradeRequest(port_, ""), "HTTP/1.1 403", {}, {}},
      {"upgrade to a foreign host name",
       RawWsClient::UpgradeRequest(port_, kTestExtensionOrigin, "evil.example:" + port), "HTTP/1.1 403", {}, {}},
      {"upgrade to another port", RawWsClient::UpgradeRequest(port_, kTestExtensionOrigin, "127.0.0.1:1"),
       "HTTP/1.1 403", {}, {}},
      {"upgrade through localhost", RawWsClient::UpgradeRequest(port_, kTestExtensionOrigin, "LocalHost:" + port),
       "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
       "Sec-WebSocket-Accept: s3pPLMBiTxaQ9kYGzzhZRbK+xOo=\r\n\r\n",
       {}, {}},
      // Only the key is looked at, its header name as written.
      {"upgrade without Upgrade, Connection and version",
       "GET /any HTTP/1.0\r\nHost: 127.0.0.1:" + port + "\r\nOrigin: " + kTestExtensionOrigin +
           "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n",
       "HTTP/1.1 101", {}, {}},
      {"upgrade with lower-case header names",
       "GET / HTTP/1.1\r\nhost: 127.0.0.1:" + port + "\r\nupgrade: websocket\r\nconnection: Upgrade\r\n"
       "sec-websocket-key: dGhlIHNhbXBsZSBub25jZQ==\r\nsec-websocket-version: 13\r\norigin: " +
           kTestExtensionOrigin + "\r\n\r\n",
       "", {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    // A fresh connection for each row, as a refused one is closed by the server.
    RawWsClient client(port_);
    ASSERT_TRUE(client.connected());
    const std::string head = client.request(row.request);
    EXPECT_EQ(head.rfind(row.status, 0), 0U) << head;
    for (const std::string& text : row.present) EXPECT_NE(head.find(text), std::string::npos) << head;
    for (const std::string& text : row.absent) EXPECT_EQ(head.find(text), std::string::npos) << head;
    // An upgraded connection stays open; in the other rows, answered preflights included, the
    // server has to close it.
    if (row.status.rfind("HTTP/1.1 101", 0) != 0) {
      EXPECT_TRUE(client.waitClosed());
    }
  }
  // Refused and answered requests alike use up tab numbers.
  EXPECT_TRUE(waitLogged("Extension connected (tab #11, "));
  // Comes from the row with lower-case header names: its host and origin are accepted, but its key
  // header is not found.
  EXPECT_TRUE(waitLogged("handshake: missing Sec-WebSocket-Key ("));
}

// The request is read up to its blank line or 8192 bytes, and then
// examined in full: a key within those bytes upgrades, a key header name
// cut off at the end does not.
TEST_F(MeditechWsTest, ARequestOf8192BytesWithoutItsBlankLineIsExaminedInFull) {
  const std::string head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                           "\r\nOrigin: " + kTestExtensionOrigin +
                           "\r\nSec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nX-Filler: ";
  RawWsClient keyed(port_);
  ASSERT_TRUE(keyed.connected());
  // The filler brings the request to exactly 8192 bytes with no blank line, so the server must
  // stop reading at its limit and decide on what it has.
  EXPECT_EQ(keyed.request(head + std::string(8192 - head.size(), 'x')).rfind("HTTP/1.1 101", 0), 0U);

  const std::string unkeyed_head = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port_) +
                                   "\r\nOrigin: " + kTestExtensionOrigin + "\r\nX-Filler: ";
  const std::string cut = "\r\nSec-WebSocket-Key: ";
  RawWsClient unkeyed(port_);
  ASSERT_TRUE(unkeyed.connected());
  // The sum comes to 8194 bytes: the filler is two longer than needed to fill 8192. The last two
  // bytes, the colon and space after the key header's name, fall beyond the limit, so the part
  // examined ends in a bare "Sec-WebSocket-Key".
  EXPECT_EQ(unkeyed.request(unkeyed_head + std::string(8192 - unkeyed_head.size() - cut.size() + 2, 'x') + cut), "");
  EXPECT_TRUE(unkeyed.waitClosed());
  // The size in the log is the limit and not the 8194 bytes sent, which shows where the reading
  // stopped.
  EXPECT_TRUE(waitLogged("handshake: missing Sec-WebSocket-Key (8192-byte req starts GET / HTTP/1.1\r\n)"));
}

TEST_F(MeditechWsTest, MaskedAndUnmaskedFramesOfTheSameTextAreTheSameMessage) {
  RawWsClient client(port_);
  ASSERT_TRUE(client.upgrade());
  // The last argument is the masking, the one difference between the two frames.
  client.sendFrame(0x1, R"({"event":"diag","kind":"m"})", true);
  client.sendFrame(0x1, R"({"event":"diag","kind":"m"})", false);
  ASSERT_TRUE(waitEvents(2));
  EXPECT_EQ(events()[0], events()[1]);
}

// The server writes text frames only: a ping gets no pong (the next frame
// is the desktop's call) and a close frame no close frame of its own.
TEST_F(MeditechWsTest, APingGetsNoPongAndACloseFrameNoAnswer) {
  RawWsClient client(port_);
  ASSERT_TRUE(client.upgrade());
  // Sent before the hello, so a pong would be queued ahead of the call and show up as the frame
  // read below, with opcode 0xA instead of 0x1.
  client.sendFrame(0x9, "are-you-there");
  client.sendFrame(0x1, R"({"type":"hello","extensionVersion":4})");
  ASSERT_TRUE(waitEvents(1));
  // The hello carries no extension object, so the identity is empty and the text ends in a space.
  EXPECT_EQ(events()[0], "connection 1 4 ");
  // Nothing answers this call. It is there to make the server write a frame, and its short
  // time-out lets the test go on.
  auto call = callDriving("mspeech.initialize", 200ms);
  const std::optional<RawWsClient::Frame> next = client.readFrame();
  ASSERT_TRUE(next);
  EXPECT_EQ(next->opcode, 0x1);
  EXPECT_NE(next->payload.indexOf("mspeech.initialize"), -1) << next->payload.toStdString();
  EXPECT_EQ(finish(call), "error:rpc_timeout:mspeech.initialize");
  // A close code is two bytes, high byte first: 0x03E8 is 1000.
  client.sendFrame(0x8, QByteArray("\x03\xE8", 2));
  EXPECT_FALSE(client.readFrame());
  EXPECT_TRUE(client.waitClosed());
  // The three frames are the ping, the hello and the close frame itself.
  EXPECT_TRUE(waitLogged("Read loop ended for tab #1: close_frame code=1000, up 0s, 3 frames, last frame 0s ago"));
}

// A message split over a text frame and a continuation frame is two
// messages, each handed on as it is.
TEST_F(MeditechWsTest, FragmentsAreHandedOnOneByOne) {
  RawWsClient client(port_);
  ASSERT_TRUE(client.upgrade());
  // The last argument clears the FIN bit, and the next frame has opcode 0, a continuation. Joined,
  // the two would be one text that is not valid JSON and no event would arrive.
  client.sendFrame(0x1, R"({"event":"diag","kind":"first"})", true, false);
  client.sendFrame(0x0, R"({"event":"diag","kind":"second"})", true, true);
  ASSERT_TRUE(waitEvents(2));
  // No hello was sent, so there is no driving tab and both events are marked false.
  EXPECT_EQ(events(), (std::vector<std::string>{R"(diag {"event":"diag","kind":"first","fromDrivingTab":false})",
                                                R"(diag {"event":"diag","kind":"second","fromDrivingTab":false})"}));
}

// The sizes sit at the limits of the frame header: 125 is the largest length that fits the short
// form, 126 the first to need the 16-bit form, and 70000 is above 65535 and needs the 64-bit form.
TEST_F(MeditechWsTest, OutgoingFramesUseTheLengthFormTheirSizeNeeds) {
  RawWsClient client(port_);
  ASSERT_TRUE(client.upgrade());
  client.sendFrame(0x1, R"({"type":"hello"})");
  ASSERT_TRUE(waitEvents(1));
  struct Row {
    std::size_t payload;
    int form;
  };
  int id = 0;
  for (const Row row : {Row{125, 0}, Row{126, 126}, Row{70000, 127}}) {
    SCOPED_TRACE(row.payload);
    // Sizes the text so that the whole call has the wanted length. With a one-digit id,
    // frame_start has 52 characters and frame_end 3, so a payload of 125 leaves 70 for the text. A
    // change in how the server writes a call shifts these numbers.
    const std::string frame_start = R"({"id":")" + std::to_string(id) + R"(","method":"mspeech.write","args":["c",0,0,")";
    const std::string frame_end = R"("]})";
    const std::string text(row.payload - frame_start.size() - frame_end.size(), 'a');
    auto call = callDriving("mspeech.write", 10s, R"(["c",0,0,")" + text + R"("])");
    const std::optional<RawWsClient::Frame> frame = client.readFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->length_form, row.form);
    EXPECT_EQ(static_cast<std::size_t>(frame->payload.size()), row.payload);
    // The ids count up from 0 with each call. Incrementing here keeps id in step with the server's
    // own count, on which the next row's frame length and reply both depend.
    client.sendFrame(0x1, QByteArray::fromStdString(R"({"id":")" + std::to_string(id++) + R"(","result":[]})"));
    EXPECT_EQ(finish(call), "ok:[]");
  }
}

TEST_F(MeditechWsTest, EndReasonsNameTheCloseCodeOrTheKindOfEnd) {
  struct Row {
    const char* name;
    std::function<void(RawWsClient&)> end;
    std::string reason;
  };
  // Code 1005 stands for a close frame without a usable code, whether it is empty or one byte
  // long. The last row sends a header and no payload: two bytes with the 127 length form and the
  // mask bit, eight bytes of length and four of mask, 14 in all.
  const std::vector<Row> rows{
      {"close without a code", [](RawWsClient& c) { c.sendFrame(0x8, {}); }, "close_frame code=1005, up 0s, 1 frames"},
      {"a close frame of one byte", [](RawWsClient& c) { c.sendFrame(0x8, QByteArray("\x03", 1)); },
       "close_frame code=1005, up 0s, 1 frames"},
      {"close 1000, unmasked", [](RawWsClient& c) { c.sendFrame(0x8, QByteArray("\x03\xE8", 2), false); },
       "close_frame code=1000, up 0s, 1 frames"},
      {"pong, binary and empty frames counted, then close 4001",
       [](RawWsClient& c) {
         // Three frames that carry no message and raise no event still count, and with the close
         // frame they make four. 0x0FA1 is 4001.
         c.sendFrame(0xA, "x");
         c.sendFrame(0x2, "bin");
         c.sendFrame(0x1, {});
         c.sendFrame(0x8, QByteArray("\x0F\xA1", 2));
       },
       "close_frame code=4001, up 0s, 4 frames, last frame 0s ago"},
      {"connection dropped", [](RawWsClient& c) { c.close(); }, "peer_closed, up 0s, 0 frames, last frame 0s ago"},
      // An announced length no tab may send: the tab ends at once instead of
      // waiting for 2^63 bytes.
      {"2^63-byte header",
       [](RawWsClient& c) { c.sendBytes(QByteArray("\x81\xFF\x80\x00\x00\x00\x00\x00\x00\x00\x01\x02\x03\x04", 14)); },
       "socket_error wsa=" + std::to_string(EMSGSIZE) + ", up 0s, 0 frames"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    RawWsClient client(port_);
    ASSERT_TRUE(client.upgrade());
    // Taken after the upgrade and before the end, so the search below skips the end lines of
    // earlier rows.
    const std::size_t before = lines().size();
    row.end(client);
    ASSERT_TRUE(waitUntil([&] {
      const std::vector<std::string> all = lines();
      for (std::size_t i = before; i < all.size(); ++i) {
        if (all[i].find("Read loop ended") != std::string::npos) return true;
      }
      return false;
    }));
    const std::vector<std::string> all = lines();
    std::string ended;
    for (std::size_t i = before; i < all.size(); ++i) {
      if (all[i].find("Read loop ended") != std::string::npos) ended = all[i];
    }
    // The reason is looked for inside the line, as the line also names the tab and may go on after
    // it.
    EXPECT_NE(ended.find(row.reason), std::string::npos) << ended;
  }
}

TEST_F(MeditechWsTest, FramesUpTo1MiBAreTakenLargerOnesEndTheTab) {
  const std::string start = R"({"event":"diag","kind":"big","pad":")";
  auto diag = [&](std::size_t size) {
    // Pads the message to exactly size bytes; the 2 is the closing quote and brace.
    return QByteArray::fromStdString(start + std::string(size - start.size() - 2, 'p') + "\"}");
  };
  RawWsClient tab(port_);
  ASSERT_TRUE(tab.upgrade());
  // Exactly 1048576 bytes, the largest payload taken.
  tab.sendFrame(0x1, diag(std::size_t{1} << 20));
  ASSERT_TRUE(waitEvents(1));
  EXPECT_EQ(events()[0].rfind("diag {", 0), 0U);
  // One byte more. The tab ends with the same EMSGSIZE reason as an impossible length in a header
  // does.
  tab.sendFrame(0x1, diag((std::size_t{1} << 20) + 1));
  EXPECT_TRUE(waitLogged("socket_error wsa=" + std::to_string(EMSGSIZE)));
  EXPECT_TRUE(tab.waitClosed());
  // Still the one event from the first frame: the oversized message is not handed on, not even in
  // part.
  EXPECT_EQ(events().size(), 1U);
}

// Every connection of this user's is a tab, however many are open.
TEST_F(MeditechWsTest, EveryConnectionIsATabHoweverManyAreOpen) {
  std::vector<std::unique_ptr<RawWsClient>> tabs;
  // These clients connect and send nothing, so what is counted is open connections and not
  // finished handshakes. The vector keeps them open until the test ends.
  for (int i = 0; i < 40; ++i) {
    tabs.push_back(std::make_unique<RawWsClient>(port_));
    ASSERT_TRUE(tabs.back()->connected());
  }
  ASSERT_TRUE(waitLogged("(tab #40, 40 live)"));
  FakeMeditechExtension genuine(port_);
  // A full handshake with 40 idle connections ahead of it, so none of them may hold up the next
  // one.
  EXPECT_TRUE(genuine.connect());
  EXPECT_TRUE(waitLogged("(tab #41, 41 live)"));
}

// Any local program can send the extension's Origin, and loopback carries
// no credentials: another user's program used to upgrade, claim the driving
// role with one focus event and receive the dictated text.
TEST_F(MeditechWsTest, AnotherUsersConnectionNeverBecomesATab) {
  // Connecting as another user is not possible everywhere, so the test is skipped with the reason
  // where it is not.
  if (const auto reason = ForeignUser::Unavailable()) GTEST_SKIP() << *reason;
  auto genuine = helloTab();
  genuine->answer = [](const QJsonObject& call) { return FakeMeditechExtension::Result(call, "[]"); };
  genuine->focus(true, "note-1");
  // Waits until the genuine tab's focus has arrived, so the driving role is settled before the
  // other user's connection tries for it.
  ASSERT_TRUE(waitUntil([&] {
    const std::vector<std::string> seen = events();
    return std::find(seen.begin(), seen.end(), "focus 1 note-1 user_input") != seen.end();
  }));
  std::vector<int> sockets = ForeignUser::Connect(port_, 1);
  ASSERT_EQ(sockets.size(), 1U);
  RawWsClient intruder(port_, sockets[0]);
  ASSERT_TRUE(intruder.connected());
  EXPECT_FALSE(intruder.upgrade());
  // Sent although the upgrade was refused: if the server still read this connection, the focus
  // event would claim the driving role for the same control.
  intruder.sendFrame(0x1, R"({"event":"focusChanged","focused":true,"controlId":"note-1","reason":"user_input"})");
  EXPECT_TRUE(waitLogged("Refusing a connection of uid 65534: another user's"));

  auto write = callDriving("mspeech.write", 3s, R"(["note-1",0,0,"dictated"])");
  EXPECT_EQ(finish(write), "ok:[]");
  // The write finished with the genuine tab's answer, and this shows that the call itself went
  // there too.
  EXPECT_EQ(genuine->calls().back().value("method"), "mspeech.write");
  // Checked after the write is done, when a change of the driving tab would already have been
  // logged.
  EXPECT_FALSE(logged("Dareduziv follows tab #2"));
}

// Another user's connections used to become tabs and lock the extension
// out for as long as they were held.
TEST_F(MeditechWsTest, AnotherUsersConnectionsTakeNoTabsPlace) {
  if (const auto reason = ForeignUser::Unavailable()) GTEST_SKIP() << *reason;
  const std::vector<int> sockets = ForeignUser::Connect(port_, 32);
  ASSERT_EQ(sockets.size(), 32U);
  std::vector<std::unique_ptr<RawWsClient>> held;
  int upgraded = 0;
  // Each socket is wrapped and kept, so all 32 are held on this side while the genuine tab
  // connects.
  for (int socket : sockets) {
    held.push_back(std::make_unique<RawWsClient>(port_, socket));
    if (held.back()->upgrade()) ++upgraded;
  }
  EXPECT_EQ(upgraded, 0);
  FakeMeditechExtension genuine(port_);
  EXPECT_TRUE(genuine.connect());
  const auto refused = [&] {
    const std::vector<std::string> all = lines();
    return std::count_if(all.begin(), all.end(), [](const std::string& line) {
      return line.find("Refusing a connection of uid 65534: another user's") != std::string::npos;
    });
  };
  // One refusal per connection, counted exactly, so a connection that was dropped silently or
  // logged twice would fail.
  EXPECT_TRUE(waitUntil([&] { return refused() == 32; })) << refused();
  // The genuine tab is number 1: these connections are turned away before they get a tab number,
  // unlike requests refused in the handshake, which use one up.
  EXPECT_TRUE(waitLogged("Extension connected (tab #1, 1 live)"));
}

// The port taken before the server starts: it does not listen (no other
// port, no retry) and names the holder, in the log and in its listen state.
struct HeldPortStart {
  std::vector<std::string> lines;
  MeditechListenState state;
};

// Starts a server on a port that is already taken, waits for the failure to be logged and returns
// the lines with the listen state. The caller must hold the port until this returns.
HeldPortStart StartOnHeldPort(int port) {
  // The mutex and the result are declared before the server, so they outlive it; its log callback
  // refers to both until it is destroyed.
  std::mutex mutex;
  HeldPortStart started;
  MeditechWs server([&](const std::string& line) {
    std::lock_guard lock(mutex);
    started.lines.push_back(line);
  });
  MeditechWsSettings settings;
  settings.port = static_cast<std::uint16_t>(port);
  settings.allowed_origins = {kTestExtensionOrigin};
  // Empty callbacks are enough, as a server that does not listen has no tab to report on.
  server.Start(settings, {});
  waitUntil([&] {
    std::lock_guard lock(mutex);
    return std::any_of(started.lines.begin(), started.lines.end(),
                       [](const std::string& line) { return line.find("bind/listen failed") != std::string::npos; });
  });
  started.state = server.ListenState();
  // Stopped before the lines are returned, so what it logs while stopping is in them too.
  server.Stop();
  std::lock_guard lock(mutex);
  return started;
}

bool HasLine(const HeldPortStart& started, const std::string& text) {
  return std::any_of(started.lines.begin(), started.lines.end(),
                     [&](const std::string& line) { return line.find(text) != std::string::npos; });
}

TEST(MeditechWsPortTest, APortHeldByAnotherProgramIsNamedAsSuch) {
  // The holder is a socket of this same process. The server tells holders apart by their user, so
  // one of the same user counts as another program.
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
  const int port = holder.serverPort();
  const HeldPortStart started = StartOnHeldPort(port);
  EXPECT_TRUE(HasLine(started, "[MeditechWs] bind/listen failed: " + std::to_string(EADDRINUSE)));
  EXPECT_TRUE(HasLine(started, "[MeditechWs] Port " + std::to_string(port) +
                                   " is held by another program: the extension would reach it, not this app"));
  EXPECT_FALSE(HasLine(started, "Listening on"));
  EXPECT_FALSE(started.state.listening);
  // The state keeps the port that was asked for even though the server is not listening on it.
  EXPECT_EQ(started.state.port, port);
  EXPECT_EQ(started.state.holder, MeditechPortHolder::anotherProgram);
  // The uid is given when the holder is another user, as the next test shows, and left empty here.
  EXPECT_FALSE(started.state.holder_uid.has_value());
}

TEST(MeditechWsPortTest, APortHeldByAnotherUserNamesThatUser) {
  if (const auto reason = ForeignUser::Unavailable()) GTEST_SKIP() << *reason;
  const int holder = ForeignUser::Listen(0);
  ASSERT_GE(holder, 0);
  // The other user's socket was opened on port 0, so the port it got has to be read back from the
  // socket.
  const int port = runner::testing::BoundPort(holder);
  const HeldPortStart started = StartOnHeldPort(port);
  ::close(holder);
  EXPECT_TRUE(HasLine(started, "[MeditechWs] bind/listen failed: " + std::to_string(EADDRINUSE)));
  EXPECT_TRUE(HasLine(started, "[MeditechWs] Port " + std::to_string(port) +
                                   " is held by another program, of another user (uid 65534): the extension would "
                                   "reach it, not this app"));
  EXPECT_FALSE(started.state.listening);
  EXPECT_EQ(started.state.holder, MeditechPortHolder::anotherUser);
  EXPECT_EQ(started.state.holder_uid, ForeignUser::kUid);
}

TEST_F(MeditechWsTest, TheFirstHelloBringsTheLinkUpAndASecondJoinsIt) {
  auto first = helloTab();
  auto second = helloTab();
  ASSERT_TRUE(waitEvents(1));
  // Two tabs said hello, yet there is one connection event, and it carries the first tab's version
  // and identity.
  EXPECT_EQ(events(), (std::vector<std::string>{R"(connection 1 3 {"browser":"Chrome","build":"1.2.3"})"}));
  EXPECT_TRUE(logged("Extension hello v3 build=1.2.3 browser=Chrome/? install=? store=? (tab #1)"));
  EXPECT_TRUE(logged("(tab #2, joining existing link)"));
  // Calls go to the first tab, the driving one.
  auto call = callDriving("mspeech.initialize");
  ASSERT_TRUE(first->waitForCall(0));
  // Answered by hand and not through answer, so the test decides which of the two tabs replies.
  first->send(FakeMeditechExtension::Result(first->calls()[0], R"(["ready"])"));
  EXPECT_EQ(finish(call), R"(ok:["ready"])");
  EXPECT_TRUE(second->calls().empty());
}

TEST_F(MeditechWsTest, TheTabThatReportsAFocusedControlDrivesAndOnlyItsFocusReachesTheApp) {
  auto first = helloTab();
  auto second = helloTab();
  // A focused control moves the driving role to this tab, although the first tab said hello
  // earlier.
  second->focus(true, "ctl-2");
  ASSERT_TRUE(waitEvents(2));
  EXPECT_TRUE(logged("Dareduziv follows tab #2"));
  // A blur from a tab that is not driving must raise no event; otherwise the app would drop the
  // focus it has on the second tab.
  first->focus(false, "");
  first->send(R"({"event":"fieldNavigation","direction":"previous"})");
  // Messages of one connection are handled in order, so once this line is there the blur sent
  // before it has been dealt with as well.
  EXPECT_TRUE(waitLogged("Dropping fieldNavigation (previous) from tab #1: not the driving tab"));
  second->focus(false, "ctl-2");
  // Without a direction the navigation is reported as "next".
  second->send(R"({"event":"fieldNavigation"})");
  ASSERT_TRUE(waitEvents(4));
  const std::vector<std::string> seen = events();
  // The first event, the connection, is left out. The three that remain all come from the second
  // tab.
  EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()),
            (std::vector<std::string>{"focus 1 ctl-2 user_input", "focus 0 ctl-2 user_input", "navigation next"}));
}

TEST_F(MeditechWsTest, FocusReasonsOtherThanUserInputReachTheAppEmpty) {
  auto tab = helloTab();
  tab->send(R"({"event":"focusChanged","focused":true,"controlId":"a","reason":"user_input"})");
  tab->send(R"({"event":"focusChanged","focused":true,"controlId":"b","reason":"script"})");
  tab->send(R"({"event":"focusChanged","focused":true,"controlId":"c"})");
  // Members of the wrong type read as defaults: a focused of 1 is not a boolean and counts as
  // false, and a numeric reason becomes empty. The event itself is still passed on.
  tab->send(R"({"event":"focusChanged","focused":1,"controlId":"d","reason":7})");
  ASSERT_TRUE(waitEvents(5));
  const std::vector<std::string> seen = events();
  EXPECT_EQ(std::vector<std::string>(seen.begin() + 1, seen.end()),
            (std::vector<std::string>{"focus 1 a user_input", "focus 1 b ", "focus 1 c ", "focus 0 d "}));
}

TEST_F(MeditechWsTest, APageOwningTheSpeechInterfaceIsNeverAskedForAControlAgain) {
  auto owned = helloTab();
  auto other = helloTab();
  // Whether it is permanent follows from the reason and not from the message: this one says false
  // and arrives as 1, while the other tab's true, with no reason given, arrives as "unspecified"
  // and 0.
  owned->send(R"({"event":"speechApiUnavailable","reason":"model_owned_by_page","permanent":false})");
  // The two messages use different connections, so waiting in between is what fixes the order of
  // the events.
  ASSERT_TRUE(waitEvents(2));
  other->send(R"({"event":"speechApiUnavailable","permanent":true})");
  ASSERT_TRUE(waitEvents(3));
  EXPECT_EQ(events()[1], "speech model_owned_by_page 1");
  EXPECT_EQ(events()[2], "speech unspecified 0");
  EXPECT_TRUE(logged("Tab #1 cannot use MSpeech (model_owned_by_page); it will not be asked for a control again"));
  other->answer = [](const QJsonObject& call) { return FakeMeditechExtension::Result(call, R"(["ctl-2"])"); };
  auto search = callAsync([](MeditechWs& s) { return s.FindFocusedControl("mspeech.getCurrentControl", "[]", 10s); });
  EXPECT_EQ(finish(search), R"(ok:["ctl-2"])");
  // The owned tab connected first and would be asked first if it were not excluded. It has no
  // answer set, so asking it would also use up the search's time.
  EXPECT_TRUE(owned->calls().empty());
}

TEST_F(MeditechWsTest, ADiagEventReachesTheAppWithFromDrivingTabLast) {
  // The first tab to say hello drives, which gives its diag event true and the second tab's false.
  auto first = helloTab();
  auto second = helloTab();
  first->send(R"({"event":"diag","kind":"probe","z":1,"a":2})");
  ASSERT_TRUE(waitEvents(2));
  second->send(R"({"event":"diag"})");
  ASSERT_TRUE(waitEvents(3));
  const std::string driving = events()[1];
  // The ending has 23 characters, so finding it at size - 23 means it closes the text. The order
  // of the other members is left open.
  EXPECT_EQ(driving.rfind(R"(,"fromDrivingTab":true})"), driving.size() - 23) << driving;
  EXPECT_EQ(events()[2], R"(diag {"event":"diag","fromDrivingTab":false})");
  EXPECT_TRUE(logged("tab #1 diag probe"));
  // A diag event without a kind is logged as "?".
  EXPECT_TRUE(logged("tab #2 diag ?"));
}

TEST_F(MeditechWsTest, ResultsCompleteTheirCallByItsTextIdOnly) {
  auto tab = helloTab();
  struct Row {
    const char* name;
    std::function<std::string(const QJsonObject&)> reply;
    std::string expected;
  };
  // Returns the id without quotes, so that a row can put it back as text or, in the last one, as a
  // bare number.
  auto id = [](const QJsonObject& call) { return call.value("id").toString().toStdString(); };
  // An error member decides the outcome even when it is empty: the result beside it is ignored and
  // the call returns an empty text. A missing result reads as an empty list.
  const std::vector<Row> rows{
      {"a list", [&](const QJsonObject& c) { return R"({"id":")" + id(c) + R"(","result":["abc"]})"; }, R"(ok:["abc"])"},
      {"no result", [&](const QJsonObject& c) { return R"({"id":")" + id(c) + R"("})"; }, "ok:[]"},
      {"a scalar result", [&](const QJsonObject& c) { return R"({"id":")" + id(c) + R"(","result":"x"})"; },
       R"(ok:"x")"},
      {"the extension's error", [&](const QJsonObject& c) { return R"({"id":")" + id(c) + R"(","error":"no field"})"; },
       "error:no field"},
      {"an empty error", [&](const QJsonObject& c) { return R"({"id":")" + id(c) + R"(","error":"","result":[1]})"; },
       "ok:"},
      {"a numeric id", [&](const QJsonObject& c) { return R"({"id":)" + id(c) + R"(,"result":[]})"; },
       "error:rpc_timeout:mspeech.read"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    tab->answer = row.reply;
    // The row with the numeric id runs this time out, since its reply matches no waiting call.
    auto call = callDriving("mspeech.read", 500ms, R"(["ctl"])");
    EXPECT_EQ(finish(call), row.expected);
  }
  // A reply after its call timed out is dropped; the next call of the same
  // method gets its own answer.
  tab->answer = {};
  auto late = callDriving("mspeech.read", 200ms);
  EXPECT_EQ(finish(late), "error:rpc_timeout:mspeech.read");
  const QJsonObject timed_out = tab->calls().back();
  tab->answer = [&](const QJsonObject& call) {
    // The stale reply goes out just before the fresh one, while the new call is waiting. Matching
    // by method name instead of id would hand "stale" to the new call.
    tab->send(FakeMeditechExtension::Result(timed_out, R"(["stale"])"));
    return FakeMeditechExtension::Result(call, R"(["fresh"])");
  };
  auto next = callDriving("mspeech.read");
  EXPECT_EQ(finish(next), R"(ok:["fresh"])");
  // Calls without arguments carry an empty list and do not leave args out.
  EXPECT_EQ(tab->calls().back().value("args"), QJsonArray());
}

TEST_F(MeditechWsTest, WhenTheDrivingTabGoesTheAppSeesABlurAndTheNextTabDrives) {
  auto first = helloTab();
  auto second = helloTab();
  first->close();
  ASSERT_TRUE(waitEvents(2));
  // The blur is raised although the first tab had reported no focus. There is no connection event,
  // because the second tab keeps the link up.
  EXPECT_EQ(events()[1], "focus 0  ");
  EXPECT_TRUE(logged("Driven tab #1 went away; releasing focus"));
  second->answer = [](const QJsonObject& call) { return FakeMeditechExtension::Result(call, "[2]"); };
  // Shows that the driving role passed on without a new hello or focus event from the second tab.
  auto call = callDriving("mspeech.initialize");
  EXPECT_EQ(finish(call), "ok:[2]");
}

// A tab still in its handshake is a tab too: while it is there the link
// stays up, and when it goes without ever becoming a WebSocket, the link
// goes down with it.
TEST_F(MeditechWsTest, ATabInItsHandshakeKeepsTheLinkUntilItGoesToo) {
  auto tab = helloTab();
  RawWsClient waiting(port_);
  // Connected at the socket level only; no upgrade request is sent, so the tab stays in its
  // handshake.
  ASSERT_TRUE(waiting.connected());
  ASSERT_TRUE(waitLogged("(tab #2, 2 live)"));
  tab->close();
  // The waiting tab took the driving role over: the app saw a blur.
  ASSERT_TRUE(waitLogged("Driven tab #1 went away; releasing focus"));
  EXPECT_TRUE(server_->IsConnected());
  waiting.close();
  ASSERT_TRUE(waitLogged("WS handshake failed for tab #2"));
  // The order is the hello's connection, the blur when the role moved, then the link going down
  // once the last tab left.
  ASSERT_TRUE(waitEvents(3));
  EXPECT_EQ(events()[1], "focus 0  ");
  EXPECT_EQ(events()[2], "connection 0 0 ");
  EXPECT_FALSE(server_->IsConnected());
}

TEST_F(MeditechWsTest, TheSearchAsksEachTabUntilOneNamesAControlAndThatTabDrives) {
  auto silent = helloTab();
  auto empty = helloTab();
  auto named = helloTab();
  // Answers, but with an empty control name, which counts as having no focused control.
  empty->answer = [](const QJsonObject& call) { return FakeMeditechExtension::Result(call, R"([""])"); };
  named->answer = [](const QJsonObject& call) { return FakeMeditechExtension::Result(call, R"(["ctl-3"])"); };
  auto search =
      callAsync([](MeditechWs& s) { return s.FindFocusedControl("mspeech.getCurrentControl", "[]", 300ms); });
  // The first tab gives no answer at all, so the search has to go on after that tab's 300 ms
  // instead of failing with its time-out.
  EXPECT_EQ(finish(search), R"(ok:["ctl-3"])");
  EXPECT_EQ(silent->calls().size(), 1U);
  EXPECT_EQ(empty->calls().size(), 1U);
  EXPECT_TRUE(logged("Dareduziv follows tab #3 (answered mspeech.getCurrentControl)"));
  auto driving = callDriving("mspeech.initialize");
  // Uses the answer function set on the third tab, so this result proves that the ordinary call
  // went there.
  EXPECT_EQ(finish(driving), R"(ok:["ctl-3"])");
  // No tab naming a control is no error.
  named->answer = empty->answer;
  auto none = callAsync([](MeditechWs& s) { return s.FindFocusedControl("mspeech.getCurrentControl", "[]", 300ms); });
  // Both an empty name and a tab that times out end in an empty result and not in an exception.
  EXPECT_EQ(finish(none), "ok:");
}

TEST_F(MeditechWsTest, TheInterceptConfigurationReachesEveryTabWithTypeLast) {
  auto early = helloTab();
  // None of the first three configurations reaches the tab: one brings a type of its own, one has
  // no armed member and one is not an object. An armed member alone is enough, as the push near
  // the end of this test shows.
  server_->SetFieldNavigationIntercept(R"({"armed":true,"type":"x"})");
  server_->SetFieldNavigationIntercept(R"({"next":{}})");
  server_->SetFieldNavigationIntercept("[]");
  EXPECT_TRUE(waitLogged("Ignoring malformed fieldNavigationIntercept config"));
  server_->SetFieldNavigationIntercept(R"({"armed":true,"next":{"vkCode":9}})");
  const std::string expected = R"({"armed":true,"next":{"vkCode":9},"type":"fieldNavigationIntercept"})";
  ASSERT_TRUE(waitUntil([&] { return early->received().size() >= 2; }));
  // Comparing the whole list proves that nothing was sent between the server's hello and the
  // accepted configuration.
  EXPECT_EQ(early->received(), (std::vector<std::string>{R"({"type":"hello","desktopVersion":2})", expected}));
  EXPECT_TRUE(waitLogged("fieldNavigationIntercept pushed to 1 tab(s)"));
  FakeMeditechExtension later(port_);
  // The server keeps the last accepted configuration and sends it to a tab that connects
  // afterwards.
  ASSERT_TRUE(later.connect());
  ASSERT_TRUE(waitUntil([&] { return later.received().size() >= 2; }));
  EXPECT_EQ(later.received()[1], expected);
  // A tab still in its handshake counts among the tabs pushed to, and gets
  // the message after its hello.
  RawWsClient waiting(port_);
  ASSERT_TRUE(waiting.connected());
  ASSERT_TRUE(waitLogged("(tab #3, 3 live)"));
  server_->SetFieldNavigationIntercept(R"({"armed":false})");
  // Looked up without waiting, so the count must be logged by the time the setter returns.
  EXPECT_TRUE(logged("fieldNavigationIntercept pushed to 3 tab(s)"));
  ASSERT_TRUE(waiting.upgrade());
  const std::optional<RawWsClient::Frame> pushed = waiting.readFrame();
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->payload, R"({"armed":false,"type":"fieldNavigationIntercept"})");
}

// A write larger than both ends' buffers holds the tab's send lock until
// the tab reads: the intercept push does not wait for it and goes right
// after the tab's next frame.
TEST_F(MeditechWsTest, AnInterceptPushFindingTheSendLockTakenFollowsTheTabsNextFrame) {
  RawWsClient client(port_);
  ASSERT_TRUE(client.upgrade());
  // A small receive buffer and a text of 16 MiB keep the server's send from finishing while the
  // test does not read.
  client.limitReceiveBuffer(64 * 1024);
  client.sendFrame(0x1, R"({"type":"hello"})");
  ASSERT_TRUE(waitEvents(1));
  const std::string text(std::size_t{16} << 20, 'a');
  auto write = callDriving("mspeech.write", 60s, R"(["c",0,0,")" + text + R"("])");
  // Bytes arriving show that the write is under way and has taken the send lock. Pushing earlier
  // could find the lock free.
  ASSERT_TRUE(client.waitForBytes(4096));
  server_->SetFieldNavigationIntercept(R"({"armed":true})");
  // Both lines must be there as soon as the setter returns, which shows that it did not wait for
  // the tab. A deferred push counts as pushed.
  EXPECT_TRUE(logged("fieldNavigationIntercept deferred for tab #1: socket busy"));
  EXPECT_TRUE(logged("fieldNavigationIntercept pushed to 1 tab(s)"));
  const std::optional<RawWsClient::Frame> call = client.readFrame(60s);
  ASSERT_TRUE(call);
  // Only the first 8 characters are compared, enough to show that the call has id 0.
  EXPECT_EQ(call->payload.left(8), R"({"id":"0)");
  // This reply is the tab's next frame. It completes the write and also sets off the deferred push
  // read below.
  client.sendFrame(0x1, R"({"id":"0","result":[]})");
  EXPECT_EQ(finish(write), "ok:[]");
  const std::optional<RawWsClient::Frame> pushed = client.readFrame();
  ASSERT_TRUE(pushed);
  EXPECT_EQ(pushed->payload, R"({"armed":true,"type":"fieldNavigationIntercept"})");
}

TEST_F(MeditechWsTest, BadExtensionMessagesAreDroppedAndBadHelloMembersReadAsDefaults) {
  FakeMeditechExtension tab(port_);
  ASSERT_TRUE(tab.connect());
  // An array, a bare string, an unknown event and an event name that is not text: the tab survives
  // them all, and none raises an event.
  tab.send("[1,2]");
  tab.send(R"("hello")");
  tab.send(R"({"event":"somethingNew","note":"x"})");
  tab.send(R"({"event":42})");
  const std::string broken = R"({"broken": "Patient note text)";
  tab.send(broken);
  // The log gives the size and the tab but not the content, because a broken message can hold
  // patient text; the loop below checks every line for it.
  EXPECT_TRUE(waitLogged("Malformed JSON (" + std::to_string(broken.size()) + " bytes) from tab #1"));
  for (const std::string& line : lines()) EXPECT_EQ(line.find("Patient note"), std::string::npos) << line;
  // A version sent as text reads as 0, and a build of 1100 characters is treated as not reported.
  // The hello still brings the link up.
  tab.send(R"({"type":"hello","extensionVersion":"7","extension":{"build":")" + std::string(1100, 'b') + R"("}})");
  ASSERT_TRUE(waitEvents(1));
  EXPECT_EQ(events(), (std::vector<std::string>{"connection 1 0 "}));
  EXPECT_TRUE(logged("Extension hello v0 build=unreported (tab #1)"));
}

TEST_F(MeditechWsTest, ATabCountsAsConnectedFromItsUpgradeBeforeItsHello) {
  // With no tab at all the call fails with not_connected and does not wait for its time-out.
  auto before = callDriving("mspeech.read");
  EXPECT_EQ(finish(before), "error:not_connected");
  FakeMeditechExtension tab(port_);
  ASSERT_TRUE(tab.connect());
  EXPECT_TRUE(server_->IsConnected());
  tab.answer = [](const QJsonObject& call) { return FakeMeditechExtension::Result(call, "[]"); };
  // Without a hello there is no driving tab, but a search asks it.
  auto driving = callDriving("mspeech.read");
  EXPECT_EQ(finish(driving), "error:not_connected");
  auto search = callAsync([](MeditechWs& s) { return s.FindFocusedControl("mspeech.getCurrentControl", "[]", 1s); });
  EXPECT_EQ(finish(search), "ok:");
  // One call, the search's: the failed driving call was not sent to the tab.
  EXPECT_EQ(tab.calls().size(), 1U);
}

// A waiting call ends as soon as its tab goes or the server stops, not at
// its time-out.
TEST_F(MeditechWsTest, AWaitingCallEndsAtOnceWhenItsTabGoesOrTheServerStops) {
  struct Row {
    const char* name;
    std::function<void(FakeMeditechExtension&)> end;
    std::string expected;
  };
  // The order of the rows matters: stopping ends the server for good in this test, so it comes
  // last.
  const std::vector<Row> rows{
      {"the tab goes", [](FakeMeditechExtension& tab) { tab.close(); }, "error:disconnected"},
      {"the server stops", [this](FakeMeditechExtension&) { server_->Stop(); }, "error:stopped"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    auto tab = helloTab();
    // The time-out is longer than the 30 seconds finish waits, so a call that ended only by timing
    // out would show up as "unfinished".
    auto call = callDriving("mspeech.write", 60s);
    // The call must have reached the tab before the end is triggered; otherwise it could fail with
    // not_connected instead.
    ASSERT_TRUE(tab->waitForCall(0));
    row.end(*tab);
    EXPECT_EQ(finish(call), row.expected);
    EXPECT_TRUE(tab->waitClosed());
  }
  // The link went down with the first tab; the stop raised nothing.
  EXPECT_EQ(events(), (std::vector<std::string>{R"(connection 1 3 {"browser":"Chrome","build":"1.2.3"})",
                                                "connection 0 0 ",
                                                R"(connection 1 3 {"browser":"Chrome","build":"1.2.3"})"}));
  EXPECT_TRUE(logged("server_stopping"));
  // After the stop the port reads 0 and no longer the one that was listened on.
  EXPECT_EQ(server_->port(), 0);
  EXPECT_FALSE(server_->IsConnected());
  // Stopping twice is allowed, and a call made afterwards fails as it does when no tab is there.
  server_->Stop();
  auto after = callDriving("mspeech.write");
  EXPECT_EQ(finish(after), "error:not_connected");
}

}  // namespace
