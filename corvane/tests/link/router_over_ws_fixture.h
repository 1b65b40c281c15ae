/*
 * Builds a router on fakes and a server joined to it through on_command, and starts the server
 * before the test body runs, so a test has only to connect a client to server->port(). A frame
 * passes from the server to the router's handle, and the result returns through the reply. Tests
 * steer answers beforehand through members such as mic and prime_result, and read effects back
 * from stops and shutdowns. Handlers make progress only while something runs loop.
 */
#pragma once
// The command router behind the real UI-link server on a loopback port, with
// the router's fakes for the engine's services. One loop drives server,
// router and test client on the test's thread.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "corvane/format/phonetic_corrector.h"
#include "corvane/link/client_command_router.h"
#include "corvane/link/event_bus.h"
#include "corvane/link/ws_server.h"
#include "corvane/records/models.h"
#include "corvane/tests/fakes/router_fakes.h"
#include "corvane/tests/support/ws_test_client.h"

namespace corvane::test {

class RouterOverWsTest : public ::testing::Test {
 protected:
  RouterOverWsTest() {
    namespace asio = boost::asio;
    using base::Json;
    mic.switch_result = Json::parse(R"({"success": true, "active_device": {"device_name": "Desk Mic"}})");
    mic.context = Json::parse(R"({"requested_device": {}, "resolved_device": {}, "opened_device": {},
        "fallback_reason": ""})");
    RouterCallbacks cb;
    cb.start_pipeline = [this](StartPipelineArgs) -> asio::awaitable<void> {
      session.session_id = "s_over_ws";
      co_return;
    };
    cb.stop_pipeline = [this](std::string) -> asio::awaitable<void> {
      ++stops;
      co_return;
    };
    cb.sync_context_tail = [](std::u32string) -> asio::awaitable<void> { co_return; };
    cb.update_caret_context = [](const CaretContextUpdate&) {};
    cb.set_literal_transcript = [](bool) {};
    cb.graceful_shutdown = [this]() -> asio::awaitable<void> {
      ++shutdowns;
      co_return;
    };
    cb.update_auth_token = [](const base::Secret&) {};
    cb.prime_capture = [this]() -> asio::awaitable<Json> { co_return prime_result; };
    router = std::make_unique<ClientCommandRouter>(RouterCollaborators{
        .mic = mic,
        .session = session,
        .boundary_detector = detector,
        .formatter = formatter,
        .event_bus = bus,
        .session_settings = urls,
        .macro_post_editor = &post_editor,
        .phonetic_corrector = &corrector,
        .audio_thread = nullptr,
        .callbacks = cb,
    });

    WsServerOptions options;
    options.port = 0;
    // Every lookup through this hook finds the variable unset, so the machine's own environment
    // cannot change a test through it.
    options.getenv = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    options.close_timeout = std::chrono::milliseconds(200);
    options.worker_drain_timeout = std::chrono::milliseconds(200);
    server = std::make_unique<DareduzivWebSocketServer>(loop, bus, options);
    // The orchestrator's wiring: the hook runs the router's handle on the loop.
    server->on_command = [this](ConnectionRef connection, std::string type, base::Json command,
                                DareduzivWebSocketServer::CommandReply reply) {
      // The reply is the completion handler of the spawned coroutine, so it receives an exception
      // thrown in handle as well as a normal result.
      asio::co_spawn(loop, router->handle(std::move(connection), std::move(type), std::move(command)),
                     std::move(reply));
    };
    server->start();
  }

  // Stopping finishes through a callback, so the loop has to be driven here until done is set, for
  // five seconds at the longest.
  ~RouterOverWsTest() override {
    bool done = false;
    server->stop([&] { done = true; });
    run_loop_until(loop, [&] { return done; }, std::chrono::seconds(5));
  }

  // Declaration order matters: members are destroyed in reverse, so the server goes before the
  // router it calls, and loop and bus outlive both. corrector also needs index constructed before
  // it.
  boost::asio::io_context loop;
  EventBus bus{"s_engine"};
  FakeMicCapture mic;
  Session session;
  RouterBoundaryDetector detector;
  FakeFormatter formatter;
  FakeSessionClientSettings urls;
  FakePostEditPort post_editor;
  PhoneticIndex index;
  PhoneticCorrector corrector{index};
  std::unique_ptr<ClientCommandRouter> router;
  std::unique_ptr<DareduzivWebSocketServer> server;
  // Read when the prime callback runs, so a test can replace it before sending its frame.
  base::Json prime_result =
      base::Json::parse(R"({"success": true, "warm_resume": true, "already_running": false})");
  int stops = 0;
  int shutdowns = 0;
};

}  // namespace corvane::test
