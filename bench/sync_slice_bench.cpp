// The sync-slice closer's intake of one 50 ms chunk, on the loop that also
// serves the slice requests and the UI link; and a 10 s slice from the
// audio that closes it to its token, posted over loopback.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <boost/asio/io_context.hpp>

#include "base/log.h"
#include "base/task_group.h"
#include "bench/support/latency_samples.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/audio/stt_backlog_policy.h"
#include "corvane/stt/sync/slice_closer.h"
#include "corvane/stt/sync/sync_stt_client.h"
#include "corvane/tests/support/scripted_http_server.h"
#include "corvane/tests/tools/replay_audio.h"
#include "platform/tests/fakes/fake_environment.h"

namespace corvane {
namespace {

std::string chunk_of(std::int16_t amplitude) {
  std::string bytes;
  for (int i = 0; i < 800; ++i) {
    auto sample = static_cast<std::uint16_t>(i % 2 == 0 ? amplitude : static_cast<std::int16_t>(-amplitude));
    bytes.push_back(static_cast<char>(sample & 0xff));
    bytes.push_back(static_cast<char>(sample >> 8));
  }
  return bytes;
}

// Speech and pauses in turn (2 s of speech, 0.8 s of quiet), so that the
// timer, the cuts and the pre-roll all run; p50 and p99 of single chunks
// in us.
void BM_SyncCloserChunk(benchmark::State& state) {
  base::log::set_threshold(base::log::Level::warning);
  std::uint64_t armed = 0;
  SliceCloser closer({}, {.now = [] { return 1.0; },
                          .arm_timer = [&armed](CloseReason, double, std::uint64_t token) { armed = token; },
                          .close_now = [](CloseReason) {},
                          .launch = [](SyncSlice slice) { benchmark::DoNotOptimize(slice.pcm.data()); },
                          .in_flight = [] { return std::size_t{0}; }});
  const std::string loud = chunk_of(8000);
  const std::string quiet = chunk_of(0);
  bench::LatencySamples samples_us;
  std::size_t i = 0;
  for (auto _ : state) {
    const std::string& chunk = i++ % 56 < 40 ? loud : quiet;
    const auto start = std::chrono::steady_clock::now();
    closer.on_pcm(chunk);
    if (armed != 0) closer.fire_timer(std::exchange(armed, 0));
    const auto stop = std::chrono::steady_clock::now();
    samples_us.add(stop - start);
  }
  base::log::set_threshold(base::log::Level::info);
  samples_us.report(state);
}
BENCHMARK(BM_SyncCloserChunk)->Unit(benchmark::kMicrosecond);

// Runs the loop one handler at a time until `done`: the measured time is
// not rounded up to a polling period.
bool run_until(boost::asio::io_context& io, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    io.restart();
    io.run_one_for(std::chrono::milliseconds(50));
  }
  return true;
}

// The real client on the real ring against a loopback HTTP server: 10 s of
// speech is taken in untimed, then the quiet run that closes the slice is
// written and the time runs until the slice's token arrives (the quiet
// run's intake, the cut, the 320 KB post, the reply, the ordered emission).
// p50 and p99 in ms.
void BM_SyncSliceCutToToken(benchmark::State& state) {
  base::log::set_threshold(base::log::Level::warning);
  test::ScriptedHttpServer server([](const test::ServedRequest& request) {
    if (request.target.ends_with("/config")) return test::ScriptedReply{.body = "{}"};
    return test::ScriptedReply{.body = R"({"text": "the patient is stable"})"};
  });
  platform::env::FakeEnvironment env;
  boost::asio::io_context io;
  audio::AudioRingBuffer ring(audio::RingOptions{.stt_backlog_policy = audio::SttBacklogPolicy{.max_seconds = 30.0}});
  ring.bind_loop(io);
  std::size_t tokens = 0;
  bool connected = false;
  SttClientConfig config;
  config.mode = SttMode::ASSEMBLY_SYNC;
  config.ws_url = "ws://127.0.0.1:" + std::to_string(server.port()) + "/v1/tarvik/dareduziv/ws/stt";
  config.on_token = [&tokens](const SttToken&) { ++tokens; };
  config.on_status = [&connected](const SttStatus&) { connected = true; };
  auto client = std::make_shared<AssemblySyncSttClient>(config, SyncSttClientServices{.environment = &env});
  base::TaskHandle task = base::spawn_task(io.get_executor(), "stt", [client, ring = &ring](base::CancelToken t) {
    return client->run(*ring, std::move(t));
  });
  if (!run_until(io, [&] { return connected; })) {
    state.SkipWithError("the client did not connect");
    return;
  }
  const std::vector<std::int16_t> speech = tools::test::PcmBuilder().tone(10000, 8000).samples();
  const std::vector<std::int16_t> quiet = tools::test::PcmBuilder().quiet(700).samples();
  bench::LatencySamples samples_ms(bench::LatencyUnit::millis);
  for (auto _ : state) {
    ring.write(speech);
    if (!run_until(io, [&] { return client->closer().pcm_duration_ms() >= 10000; })) {
      state.SkipWithError("the speech was not taken in");
      break;
    }
    const std::size_t before = tokens;
    const auto start = std::chrono::steady_clock::now();
    ring.write(quiet);
    if (!run_until(io, [&] { return tokens > before; })) {
      state.SkipWithError("no token");
      break;
    }
    state.SetIterationTime(std::chrono::duration<double>(samples_ms.add_since(start)).count());
  }
  client->request_stop();
  run_until(io, [&] { return task.done(); });
  base::log::set_threshold(base::log::Level::info);
  samples_ms.report(state);
}
// Every served request is kept with its 320 KB body: a bounded count.
BENCHMARK(BM_SyncSliceCutToToken)->UseManualTime()->Iterations(200)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace corvane
