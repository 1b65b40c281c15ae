// The hop over the live recognition socket: the engine's whole-turn client
// against the development proxy with the hop offered on its socket. The
// socket-first client's answer comes over the socket; a "busy" proxy sends
// the hop to HTTPS; one the proxy took and never answered fails without an
// HTTPS repeat.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/task_group.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/assembly_stt_client.h"
#include "corvane/stt/socket_requests.h"
#include "corvane/stt/stt_ws_pre_inject.h"
#include "devproxy/pre_inject_standin.h"
#include "devproxy/replay_proxy.h"

namespace corvane::tools {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;

class CountingHttps final : public PreInjectClient {
 public:
  PreInjectSyncResult pre_inject_sync(const PreInjectRequest& request) override {
    ++calls;
    PreInjectSyncResult result;
    result.text = request.text;
    result.status = "noop";
    result.transport = "https";
    return result;
  }
  std::atomic<int> calls{0};
};

TEST(PreInjectOverSocket, TheSocketCarriesTheHopAndBusySendsItToHttps) {
  auto plan = std::make_shared<PreInjectPlan>(parse_pre_inject_faults("ok,ok,busy,hang"), true);
  ReplayProxyOptions options;
  options.script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n"));
  options.http.pre_inject = plan;
  ReplayProxy proxy(std::move(options));

  asio::io_context io;
  audio::AudioRingBuffer ring;
  ring.bind_loop(io);
  SttClientConfig config;
  config.mode = SttMode::ASSEMBLY;
  config.ws_url = proxy.url();
  config.auth_token = base::Secret("tok");
  auto client = std::make_shared<AssemblySttClient>(config);
  base::TaskHandle task = base::spawn_task(io.get_executor(), "stt", [client, ring = &ring](base::CancelToken t) {
    return client->run(*ring, std::move(t));
  });
  const std::shared_ptr<PreInjectSocket> socket = pre_inject_socket_of(client);
  ASSERT_TRUE(socket);
  auto https = std::make_shared<CountingHttps>();
  SocketFirstPreInjectClient hop(https, [socket] { return socket; });
  PreInjectRequest request;
  request.mode = "verbatim";
  request.text = "plan colon rest";
  request.timeout_s = 0.2;

  // The hops block: they run on a thread of their own while this loop
  // turns in short slices.
  std::atomic<bool> done{false};
  std::optional<PreInjectSyncResult> first;
  std::optional<PreInjectSyncResult> busy;
  bool hang_failed = false;
  std::thread worker([&] {
    // Wait (bounded) until the socket says it takes the hop.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      try {
        socket->request_pre_inject(build_pre_inject_payload(request), 1.0);
        break;
      } catch (const SocketUnavailable&) {
        std::this_thread::yield();
      }
    }
    first = hop.pre_inject_sync(request);
    busy = hop.pre_inject_sync(request);
    try {
      hop.pre_inject_sync(request);
    } catch (const SocketRequestTimeout&) {
      hang_failed = true;
    }
    done = true;
  });
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (!done && std::chrono::steady_clock::now() < deadline) {
    io.restart();
    io.run_for(2ms);
  }
  worker.join();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->transport, "socket");
  EXPECT_EQ(first->text, "plan: rest");
  EXPECT_EQ(first->status, "ok");
  ASSERT_TRUE(busy);
  EXPECT_EQ(busy->transport, "https");
  EXPECT_TRUE(hang_failed) << "a hop the proxy took is not repeated over HTTPS";
  EXPECT_EQ(https->calls, 1);
  EXPECT_EQ(plan->requests("socket"), 4);

  client->request_stop();
  const auto stop_deadline = std::chrono::steady_clock::now() + 10s;
  while (!task.done() && std::chrono::steady_clock::now() < stop_deadline) {
    io.restart();
    io.run_for(2ms);
  }
  EXPECT_TRUE(task.done());
}

}  // namespace
}  // namespace corvane::tools
