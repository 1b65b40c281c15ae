/*
 * Runs the test-automation HTTP server on a loopback port and checks what comes back over real
 * sockets. ServerRig registers four routes before it starts the server, keeps the port it was
 * given, and its send() turns a method, target, token and body into request text for that port.
 * The handlers report back through the rig's counter, flag, gate and printed lines, so a test can
 * tell a refused request from one that failed inside its route. The last test opens no socket: it
 * feeds parsed arguments to startTestModeServer with a starter that only records.
 */
#include "app/shell/test_mode/test_mode_server.h"

#include <QTcpServer>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/shell/boot_log.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/shell/test_mode/test_mode_client.h"

namespace app::test {
namespace {

// The wrong tokens below are near misses of this one: "t0k" is its beginning and "t0k-3n-" is one
// character longer. A comparison that stopped at the shorter length would let them through.
constexpr const char* kToken = "t0k-3n";

// The order of the members matters: `tasks` and `printed` come before `server`, which takes the
// first by reference and writes to the second, so both outlive it.
struct ServerRig {
  ServerRig() {
    server.addRoute("GET /testcmd/health", [](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
      base::Json body = base::Json::object();
      body["ok"] = true;
      co_return TestModeReply::json(std::move(body));
    });
    server.addRoute("POST /testcmd/echo", [this](const TestModeRequest& request) -> QCoro::Task<TestModeReply> {
      // Counted before the body is parsed, so that a request whose parsing throws still shows that
      // it reached the route.
      ++echoes;
      base::Json body = base::Json::object();
      body["seen"] = readJsonBody(request);
      // A missing "text" gives "none", while a "text" that is no string throws and becomes a 500.
      body["text"] = bodyString(body["seen"], "text").value_or("none");
      co_return TestModeReply::json(std::move(body));
    });
    server.addRoute("POST /testcmd/reset", [](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
      co_return TestModeReply{204, std::nullopt};
    });
    server.addRoute("POST /testcmd/slow", [this](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
      // The handler stays suspended here until a test opens the gate; `slowEnded` shows that it
      // was resumed and ran on.
      co_await gate.wait();
      slowEnded = true;
      co_return TestModeReply::json(base::Json::object());
    });
    // Port 0 lets the system pick a free port, and start() returns the one chosen.
    port = server.start(0, kToken);
  }

  // Passing std::nullopt sends a request without a token; leaving the argument out sends the right
  // one.
  TestModeAnswer send(const std::string& method, const std::string& target, std::optional<std::string> token = kToken,
                      const std::string& body = {}) {
    return sendToTestMode(port, testModeRequestText(method, target, token, body));
  }

  DetachedTasks tasks;
  std::vector<std::string> printed;
  TestModeServer server{tasks, [this](std::string_view line) { printed.emplace_back(line); }};
  ManualGate gate;
  bool slowEnded = false;
  int echoes = 0;
  std::uint16_t port = 0;
};

TEST(TestModeServerTest, EveryRequestIsCheckedAndRoutedByMethodAndPath) {
  ServerRig rig;
  struct Case {
    const char* name;
    const char* method;
    const char* target;
    std::optional<std::string> token;
    std::string body;
    int status;
    const char* reply;
  };
  // Replies are compared as whole strings, so the order of the keys counts. A 404 names the route
  // as method, space and path, the same form addRoute takes.
  const std::array cases{
      Case{"no token", "GET", "/testcmd/health", std::nullopt, "", 403, R"({"error":"update_routes_require_token"})"},
      Case{"a wrong token", "GET", "/testcmd/health", "t0k", "", 403, R"({"error":"update_routes_require_token"})"},
      Case{"a longer wrong token", "GET", "/testcmd/health", "t0k-3n-", "", 403,
           R"({"error":"update_routes_require_token"})"},
      Case{"health", "GET", "/testcmd/health", kToken, "", 200, R"({"ok":true})"},
      Case{"a query is not part of the route", "GET", "/testcmd/health?x=1", kToken, "", 200, R"({"ok":true})"},
      Case{"no such route", "GET", "/testcmd/nothing", kToken, "", 404,
           R"({"error":"no_route","route":"GET /testcmd/nothing"})"},
      Case{"the wrong method", "GET", "/testcmd/echo", kToken, "", 404,
           R"({"error":"no_route","route":"GET /testcmd/echo"})"},
      Case{"an empty body is an empty object", "POST", "/testcmd/echo", kToken, "", 200,
           R"({"seen":{},"text":"none"})"},
      Case{"unknown keys are kept out of the way", "POST", "/testcmd/echo", kToken, R"({"text":"a","x":[1]})", 200,
           R"({"seen":{"text":"a","x":[1]},"text":"a"})"},
      Case{"no body on 204", "POST", "/testcmd/reset", kToken, "", 204, ""},
  };
  for (const Case& c : cases) {
    const TestModeAnswer answer = rig.send(c.method, c.target, c.token, c.body);
    EXPECT_EQ(answer.status, c.status) << c.name;
    EXPECT_EQ(answer.body, c.reply) << c.name;
    // The 204 reply has no body, so no content type is asked of it.
    if (!answer.body.empty()) {
      EXPECT_EQ(answer.contentType, "application/json") << c.name;
    }
  }
}

TEST(TestModeServerTest, ABodyThatIsNoObjectFailsTheRouteAndALargeOneReachesIt) {
  ServerRig rig;
  struct Case {
    const char* name;
    std::string body;
    int status;
    const char* error;
  };
  // The bodies fail at different depths: the array parses but is no object, the second stops
  // mid-document, the byte 0xFF occurs nowhere in UTF-8, and the last is a sound object that only
  // bodyString refuses.
  const std::array cases{
      Case{"an array", "[1,2]", 500, "expected JSON object body"},
      Case{"not JSON", "{\"text\":", 500, "request body is not JSON"},
      Case{"not UTF-8", "{\"text\":\"\xff\"}", 500, "request body is not valid UTF-8"},
      Case{"a mistyped key", R"({"text":5})", 500, "body key \"text\" must be a string"},
  };
  for (const Case& c : cases) {
    const TestModeAnswer answer = rig.send("POST", "/testcmd/echo", kToken, c.body);
    EXPECT_EQ(answer.status, c.status) << c.name;
    const base::Json reply = answer.json();
    EXPECT_NE(reply.value("error", "").find(c.error), std::string::npos) << c.name << ": " << answer.body;
    if (c.status == 500) {
      EXPECT_EQ(reply.value("stack", "?"), "") << c.name;
      // Stops the test here if nothing was printed, since back() on an empty vector is undefined.
      ASSERT_FALSE(rig.printed.empty());
      EXPECT_TRUE(rig.printed.back().starts_with("[TestMode] handler crash on POST /testcmd/echo: ")) << c.name;
    }
  }
  // All four failing requests entered the handler, so the 500s came from the route and not from a
  // check in front of it.
  EXPECT_EQ(rig.echoes, 4);
  // One byte over 1 MiB: the text has 1,048,577 bytes and the JSON around it adds 11, so a body
  // limit of 1 MiB would turn this request away.
  const std::string large(1024 * 1024 + 1, 'a');
  const TestModeAnswer answer = rig.send("POST", "/testcmd/echo", kToken, "{\"text\":\"" + large + "\"}");
  EXPECT_EQ(answer.status, 200);
  EXPECT_EQ(answer.json().value("text", ""), large);
}

TEST(TestModeServerTest, ItListensOnTheLoopbackOnlyAndOnePortOnce) {
  ServerRig rig;
  ASSERT_EQ(rig.server.servers().size(), 1);
  EXPECT_EQ(rig.server.servers()[0]->serverAddress(), QHostAddress(QHostAddress::LocalHost));
  EXPECT_EQ(rig.printed.front(), "[TestMode] HTTP server listening on 127.0.0.1:" + std::to_string(rig.port));
  // A connection the listener fails to take is printed; the server goes on.
  Q_EMIT rig.server.servers()[0]->acceptError(QAbstractSocket::SocketResourceError);
  // The listening line and the accept error, nothing else.
  ASSERT_EQ(rig.printed.size(), 2u);
  EXPECT_TRUE(rig.printed.back().starts_with("[TestMode] server error: ")) << rig.printed.back();
  EXPECT_EQ(rig.send("GET", "/testcmd/health", kToken, "").status, 200);

  // A second server on the same port fails to start; the boot says so.
  DetachedTasks tasks;
  TestModeServer second(tasks, [](std::string_view) {});
  std::vector<std::string> lines;
  BootLog log([&](std::string_view line) { lines.emplace_back(line); }, nullptr,
              [] { return std::chrono::system_clock::time_point{}; });
  TestModeArgs args;
  // The rig's server still holds this port, so the second one cannot bind it.
  args.port = rig.port;
  args.token = "x";
  // The failure to listen does not leave this call as an exception; it ends as a single log line.
  startTestModeServer(args, second, log);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("[Main] TestModeServer FAILED to start: cannot listen on 127.0.0.1:"), std::string::npos)
      << lines[0];
  // Started without a token, it refuses every request.
  TestModeServer tokenless(tasks, [](std::string_view) {});
  tokenless.addRoute("GET /testcmd/health", [](const TestModeRequest&) -> QCoro::Task<TestModeReply> {
    co_return TestModeReply::json(base::Json::object());
  });
  const std::uint16_t open = tokenless.start(0, "");
  // The empty token equals the configured one, yet it is refused too: an empty configuration must
  // not become a password that is empty.
  for (const std::optional<std::string>& token : {std::optional<std::string>(), std::optional<std::string>("")}) {
    const TestModeAnswer refused = sendToTestMode(open, testModeRequestText("GET", "/testcmd/health", token, ""));
    EXPECT_EQ(refused.status, 403);
    EXPECT_EQ(refused.body, R"({"error":"update_routes_require_token"})");
  }
}

TEST(TestModeServerTest, RequestsInterleaveAndAClientThatLeftGetsNothing) {
  ServerRig rig;
  {
    QTcpSocket leaving;
    leaving.connectToHost(QHostAddress::LocalHost, rig.port);
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return leaving.state() == QAbstractSocket::ConnectedState; }));
    const std::string request = testModeRequestText("POST", "/testcmd/slow", kToken);
    leaving.write(request.data(), static_cast<qint64>(request.size()));
    // Waits until the handler is suspended in the gate. Aborting earlier could drop the request
    // before its route had started.
    ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return rig.gate.waiting(); }));
    // Another request is served while the slow one waits.
    EXPECT_EQ(rig.send("GET", "/testcmd/health").status, 200);
    leaving.abort();
  }
  // The client is gone but its handler is still counted as running: a lost connection does not
  // cancel the route.
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return rig.tasks.running() == 1; }));
  // open() resumes the handler before it returns, which is why `slowEnded` is checked without
  // waiting.
  rig.gate.open();
  EXPECT_TRUE(rig.slowEnded);
  EXPECT_TRUE(uiruntime::testing::waitUntil([&] { return rig.tasks.running() == 0; }));
  EXPECT_EQ(rig.send("GET", "/testcmd/health").status, 200);
}

TEST(TestModeServerTest, ATokenlessServerStartsAndWarningsComeFirst) {
  // Stands in for the server so that no port is bound; it returns the port it was asked for, which
  // is how 9900 gets into the log line.
  struct RecordingStarter final : TestModeStarter {
    std::uint16_t start(std::uint16_t port, const std::string& token) override {
      starts.push_back(token);
      return port;
    }
    std::vector<std::string> starts;
  };
  struct Case {
    std::vector<std::string> args;
    std::vector<std::string> lines;
    std::size_t starts;
  };
  const std::array cases{
      Case{{"--test-mode", "--test-mode-port=9900"},
           {"[Main] TestModeServer started on 127.0.0.1:9900 (localhost only; do not enable in production builds)"},
           1},
      Case{{"--test-mode", "--test-mode-port=9900", "--test-mode-token=t0k"},
           {"[Main] WARNING: --test-mode-token= shows the token to every local user; use --test-mode-token-file= or "
            "OVELIN_TEST_MODE_TOKEN",
            "[Main] TestModeServer started on 127.0.0.1:9900 (localhost only; do not enable in production builds)"},
           1},
  };
  for (const Case& c : cases) {
    std::vector<std::string> lines;
    // Cuts the line after its first space, so that what the log puts before "[Main]" plays no
    // part. With no space, npos + 1 wraps to 0 and the line is kept whole.
    BootLog log([&](std::string_view line) { lines.emplace_back(line.substr(line.find(' ') + 1)); }, nullptr,
                [] { return std::chrono::system_clock::time_point{}; });
    RecordingStarter starter;
    startTestModeServer(TestModeArgs::parse(c.args), starter, log);
    // Comparing the whole list also fixes the order: the warning about the token stands before the
    // line about the start.
    EXPECT_EQ(lines, c.lines);
    EXPECT_EQ(starter.starts.size(), c.starts);
  }
}

}  // namespace
}  // namespace app::test
