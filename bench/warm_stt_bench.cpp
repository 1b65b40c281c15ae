// Press start to the press's first audio frame at the fake proxy, over
// loopback TLS: a press on the socket an earlier press left open (warm)
// against a press that opens its own (cold). Each press is timed from the
// start of its facade's run to the moment the fake received its first
// audio frame; the p99 of each is reported as a counter (target: warm under
// 1 ms, and under a fifth of cold), and for warm presses also when their
// segment_start reached the fake. The stop between presses is not timed;
// its waits end at once but for the wait for segment_done.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <boost/asio/io_context.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "bench/support/latency_samples.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/config/tls.h"
#include "corvane/stt/mistral_stt_client.h"
#include "corvane/stt/stop_timings.h"
#include "corvane/stt/stt_failover_plain_client.h"
#include "corvane/stt/warm_stt_facade.h"
#include "corvane/tests/fakes/fake_stt_proxy.h"
#include "corvane/tests/support/test_certificates.h"

namespace {

namespace test = corvane::test;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kPressesPerSocket = 10;

void press_to_first_audio(benchmark::State& state, bool warm) {
  const test::Issued ca = test::issue("Bench Root", nullptr, true);
  const test::Issued leaf = test::issue("127.0.0.1", &ca, false, "IP:127.0.0.1");
  test::FakeSttProxy proxy({test::pem_of(leaf.cert.get()), test::key_pem_of(leaf.key.get())});
  test::FakeProxyScript script = {test::on_config(test::send_json(
      test::session_created_frame({{"warm_segments", warm}, {"force_endpoint_policy", "hard_pause"}})))};
  for (std::int64_t stop = 1; stop <= 20000; ++stop) {
    test::FakeProxyStep done = test::on_vad_pause("stop", test::send_json(test::typed_frame("segment_done")));
    done.when.count = stop;
    script.push_back(done);
    if (!warm) break;
  }
  proxy.add_script("mistral", script);

  boost::asio::io_context io;
  corvane::audio::AudioRingBuffer ring;
  ring.bind_loop(io);
  corvane::WarmSttPool pool(io.get_executor());
  const std::string ca_pem = test::pem_of(ca.cert.get());
  corvane::SttClientServices services;
  // The stop's waits end at once, except the wait for segment_done, which
  // the proxy's answer ends.
  services.stop_sleep = [](double seconds, base::CancelToken token) -> boost::asio::awaitable<void> {
    if (seconds == corvane::SttStopTimings{}.warm_segment_done_timeout_s) {
      const base::AsyncEvent never;
      co_await never.wait(std::nullopt, token);
    }
    token.throw_if_cancelled();
  };
  services.tls_context = [ca_pem] {
    auto context = corvane::create_client_ssl_context(corvane::HostTrust::platform_defaults);
    context->add_trusted_pem(ca_pem);
    return context;
  };
  base::log::set_threshold(base::log::Level::warning);
  const auto until = [&](const auto& done) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!done() && Clock::now() < deadline) {
      io.restart();
      io.run_one_for(std::chrono::milliseconds(1));
    }
    return done();
  };
  // Speech, not the silence a stop pads with.
  const auto speech = [](const test::FakeProxyFrame& f) {
    return !f.text && f.raw.find_first_not_of('\0') != std::string::npos;
  };
  const auto pad_frames = [&](std::size_t socket) -> std::size_t {
    const auto connection = proxy.connection(socket);
    if (!connection) return 0;
    return static_cast<std::size_t>(std::count_if(connection->frames.begin(), connection->frames.end(),
                                                  [&](const test::FakeProxyFrame& f) { return !f.text && !speech(f); }));
  };
  const auto audio_frames = [&](std::size_t socket) -> std::size_t {
    const auto connection = proxy.connection(socket);
    if (!connection) return 0;
    return static_cast<std::size_t>(std::count_if(connection->frames.begin(), connection->frames.end(), speech));
  };
  const std::vector<std::int16_t> chunk(800, 1000);
  int presses = 0;
  corvane::bench::LatencySamples segment_start_us;
  // One press: started, first audio awaited, stopped. Returns the first
  // audio's delay after the start, in microseconds, or a negative number.
  const auto one_press = [&]() -> std::optional<Clock::duration> {
    corvane::SttClientConfig config;
    config.mode = corvane::SttMode::MISTRAL;
    config.ws_url = proxy.url();
    config.auth_token = base::Secret("bench-token");
    auto client = std::make_shared<corvane::PlainStreamingSttClient>(config, [&](corvane::SttClientConfig built) {
      return std::make_shared<corvane::MistralSttClient>(std::move(built), services);
    });
    client->request_warm_segments();
    client->set_session_id("press-" + std::to_string(++presses));
    auto facade = std::make_shared<corvane::SttSegmentFacade>(client, pool);
    const std::size_t sockets_before = proxy.accepts();
    const bool pooled = pool.current() && pool.current()->alive();
    const std::size_t socket = pooled ? sockets_before - 1 : sockets_before;
    const std::size_t frames_before = audio_frames(socket);
    const std::int64_t bytes_before = proxy.audio_bytes(socket);
    const Clock::time_point start = Clock::now();
    const base::TaskHandle task = base::spawn_task(io.get_executor(), "stt", [facade, &ring](base::CancelToken t) {
      return facade->run(ring, t);
    });
    ring.write(chunk);
    // Polled between the loop's handlers, so the poll must not copy the
    // socket's record: that copy would slow the press being timed.
    if (!until([&] { return proxy.audio_bytes(socket) > bytes_before; })) {
      return std::nullopt;
    }
    const auto record = proxy.connection(socket);
    std::size_t seen = 0;
    Clock::time_point first_audio{};
    for (const auto& frame : record->frames) {
      if (!speech(frame)) continue;
      if (seen++ == frames_before) {
        first_audio = frame.at;
        break;
      }
    }
    if (warm) {
      for (const auto& frame : record->frames) {
        if (frame.type() == "segment_start" && frame.json && frame.json->value("session_id", "") == "press-" + std::to_string(presses)) {
          segment_start_us.add(frame.at - start);
        }
      }
    }
    facade->request_stop();
    if (!until([&] { return task.done(); })) return std::nullopt;
    // The stop's silence pad goes out unpaced here: the next press starts
    // once the socket has been quiet for 20 ms, as after a paced pad.
    if (warm) {
      std::size_t seen_pads = pad_frames(socket);
      Clock::time_point changed = Clock::now();
      until([&] {
        const std::size_t now_pads = pad_frames(socket);
        if (now_pads != seen_pads) {
          seen_pads = now_pads;
          changed = Clock::now();
        }
        return Clock::now() - changed > std::chrono::milliseconds(20);
      });
    }
    return first_audio - start;
  };
  // A fresh socket every few presses: reading the fake's record copies every
  // frame of the socket, which would otherwise grow with each press.
  const auto fresh_socket = [&] {
    const base::TaskHandle closing =
        base::spawn_task(io.get_executor(), "close", [&pool](base::CancelToken) { return pool.close_all(); });
    until([&] { return closing.done(); });
    return one_press().has_value();
  };
  corvane::bench::LatencySamples samples_us;
  for (auto _ : state) {
    if (warm && samples_us.size() % kPressesPerSocket == 0) {
      state.PauseTiming();
      const bool opened = fresh_socket();
      state.ResumeTiming();
      if (!opened) {
        state.SkipWithError("the first press of a socket did not stream");
        break;
      }
    }
    const std::optional<Clock::duration> press = one_press();
    if (!press) {
      state.SkipWithError("a press did not stream");
      break;
    }
    samples_us.add(*press);
  }
  const base::TaskHandle closing =
      base::spawn_task(io.get_executor(), "close", [&pool](base::CancelToken) { return pool.close_all(); });
  until([&] { return closing.done(); });
  base::log::set_threshold(base::log::Level::info);
  if (samples_us.empty()) return;
  samples_us.report(state);
  segment_start_us.report(state, "segment_start_");
}

void BM_PressToFirstAudioWarm(benchmark::State& state) { press_to_first_audio(state, true); }
void BM_PressToFirstAudioCold(benchmark::State& state) { press_to_first_audio(state, false); }
BENCHMARK(BM_PressToFirstAudioWarm)->Iterations(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PressToFirstAudioCold)->Iterations(100)->Unit(benchmark::kMicrosecond);

}  // namespace
