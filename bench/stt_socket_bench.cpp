// A text_delta frame from the fake proxy's write to the recognition
// client's token callback, over loopback TLS: the proxy writes one frame at
// a time and the client's loop runs until the token arrives. Each frame is
// timed from the start of the proxy's write to the callback; the p99 is
// reported as a counter (target: under 0.5 ms). The token's info line is
// filtered out, not written.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "bench/support/latency_samples.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/config/tls.h"
#include "corvane/stt/mistral_stt_client.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"
#include "corvane/tests/support/test_certificates.h"

namespace {

using Clock = std::chrono::steady_clock;

void BM_ProxyTextDeltaToToken(benchmark::State& state) {
  namespace test = corvane::test;
  const test::Issued ca = test::issue("Bench Root", nullptr, true);
  const test::Issued leaf = test::issue("127.0.0.1", &ca, false, "IP:127.0.0.1");
  test::FakeSttProxy proxy({test::pem_of(leaf.cert.get()), test::key_pem_of(leaf.key.get())});
  proxy.add_script("mistral", {test::on_config(test::send_json(test::session_created_frame()))});

  boost::asio::io_context io;
  corvane::audio::AudioRingBuffer ring;
  ring.bind_loop(io);
  std::int64_t tokens = 0;
  Clock::time_point token_at;
  bool connected = false;
  corvane::SttClientConfig config;
  config.ws_url = proxy.url();
  config.auth_token = base::Secret("bench-token");
  config.on_token = [&](const corvane::SttToken&) {
    token_at = Clock::now();
    ++tokens;
  };
  config.on_status = [&](const corvane::SttStatus& status) { connected = status.state == "connected"; };
  corvane::SttClientServices services;
  const std::string ca_pem = test::pem_of(ca.cert.get());
  services.tls_context = [ca_pem] {
    auto context = corvane::create_client_ssl_context(corvane::HostTrust::platform_defaults);
    context->add_trusted_pem(ca_pem);
    return context;
  };
  // The teardown is no drain: nothing to pad or wait for.
  services.stop.stop_silence_pad_s = 0.0;
  services.stop.drain_timeout_s = 0.0;
  auto client = std::make_shared<corvane::MistralSttClient>(config, services);
  base::log::set_threshold(base::log::Level::warning);
  const base::TaskHandle task = base::spawn_task(
      io.get_executor(), "stt", [client, &ring](base::CancelToken t) { return client->run(ring, std::move(t)); });
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  while (!connected && Clock::now() < deadline) io.run_one_for(std::chrono::milliseconds(10));
  if (!connected) {
    state.SkipWithError("the client did not connect");
    return;
  }

  const std::string frame = test::text_delta_frame(" left lower lobe").dump();
  corvane::bench::LatencySamples samples_us;
  for (auto _ : state) {
    const std::int64_t before = tokens;
    const std::optional<Clock::time_point> previous = proxy.last_send_time(0);
    proxy.send_text(0, frame);
    while (tokens == before) io.run_one_for(std::chrono::milliseconds(100));
    state.PauseTiming();
    // The proxy stamps its write once the write has completed.
    proxy.wait_until([&](const test::FakeSttProxy& p) { return p.last_send_time(0) != previous; });
    const std::optional<Clock::time_point> sent = proxy.last_send_time(0);
    if (sent) samples_us.add(token_at - *sent);
    state.ResumeTiming();
  }
  client->request_stop();
  while (!task.done()) io.run_one_for(std::chrono::milliseconds(10));
  base::log::set_threshold(base::log::Level::info);
  if (samples_us.empty()) return;
  samples_us.report(state);
}
BENCHMARK(BM_ProxyTextDeltaToToken)->Iterations(5000);

}  // namespace
