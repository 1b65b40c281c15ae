// The UI link over a real loopback socket, server and client on one loop and
// one thread: a small command's round trip through the server's mailbox and
// worker, and an inject.commit from the emitter to the client's inbox.
#include <chrono>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "corvane/link/event_bus.h"
#include "corvane/link/ws_server.h"
#include "corvane/records/models.h"
#include "corvane/tests/support/ws_test_client.h"

namespace {

using corvane::DareduzivWebSocketServer;

corvane::WsServerOptions bench_options() {
  corvane::WsServerOptions options;
  options.port = 0;
  options.getenv = [](std::string_view) { return std::optional<std::string>(); };
  return options;
}

// A server with a trivial command hook and one connected client.
struct Link {
  boost::asio::io_context loop;
  corvane::EventBus bus{"s_bench0001"};
  DareduzivWebSocketServer server{loop, bus, bench_options()};
  std::unique_ptr<corvane::test::WsTestClient> client;

  bool open() {
    server.on_command = [](corvane::ConnectionRef, std::string type, base::Json command,
                           DareduzivWebSocketServer::CommandReply reply) {
      base::Json response = base::Json::object();
      response["type"] = type + ".response";
      response["request_id"] = command.value("request_id", "");
      response["success"] = true;
      reply(nullptr, std::move(response));
    };
    server.start();
    client = std::make_unique<corvane::test::WsTestClient>(loop);
    if (!client->connect(server.port())) return false;
    return corvane::test::run_loop_until(loop, [this] { return bus.client_count() == 1; });
  }

  ~Link() {
    client.reset();
    bool done = false;
    server.stop([&] { done = true; });
    corvane::test::run_loop_until(loop, [&] { return done; }, std::chrono::seconds(5));
  }
};

void BM_CommandRoundTrip(benchmark::State& state) {
  Link link;
  if (!link.open()) {
    state.SkipWithError("the client could not connect");
    return;
  }
  const std::string command =
      R"({"type":"context.caret","request_id":"r_1","text_before":"The patient denies","text_after":""})";
  for (auto _ : state) {
    link.client->send_text(command);
    auto response = link.client->read_text();
    if (!response) {
      state.SkipWithError("no response");
      break;
    }
    benchmark::DoNotOptimize(response);
  }
}
BENCHMARK(BM_CommandRoundTrip);

corvane::InjectCommit bench_commit() {
  corvane::InjectCommit commit;
  commit.session_id = "s_dictation";
  commit.boundary_kind = corvane::BoundaryKind::SENTENCE_END;
  commit.final_text = U"Blood pressure 148/92, heart rate 96 and irregular.";
  commit.char_count = static_cast<std::int64_t>(commit.final_text.size());
  commit.word_count = 8;
  commit.emit_seq = 12;
  commit.turn_order = 3;
  commit.formatted = corvane::FormattedText{commit.final_text, {21, 50}, {}};
  commit.corrections = {{"irregluar", "irregular", "symspell"}};
  commit.pause_state_at_emit = "soft_pause";
  return commit;
}

void BM_BroadcastInjectCommitToOneClient(benchmark::State& state) {
  Link link;
  if (!link.open()) {
    state.SkipWithError("the client could not connect");
    return;
  }
  const corvane::InjectCommit commit = bench_commit();
  for (auto _ : state) {
    link.bus.emit_inject_commit(commit);
    auto frame = link.client->read_text();
    if (!frame) {
      state.SkipWithError("the event did not arrive");
      break;
    }
    benchmark::DoNotOptimize(frame);
  }
}
BENCHMARK(BM_BroadcastInjectCommitToOneClient);

// With no client an event costs a check of the registry and nothing else.
void BM_EmitWithoutClient(benchmark::State& state) {
  corvane::EventBus bus("s_bench0001");
  for (auto _ : state) bus.emit_audio_amplitude(0.25, 0.5);
}
BENCHMARK(BM_EmitWithoutClient);

}  // namespace
