// One COMMIT_TEXT exchange with the remote-session bridge's stand-in, which
// answers at once (target: p99 under 2 ms): the request framed and written
// on the socket, the RESULT polled for and read, its ok tested. The
// heartbeat is kept out of the way, so every sample is one exchange.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/support/latency_samples.h"
#include "runner/ehr/remote_session/citrix_bridge_client.h"
#include "runner/log/native_log.h"
#include "runner/tests/support/fake_remote_bridge.h"

namespace {

void BM_CommitTextExchange(benchmark::State& state) {
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("rsb-bench-" + std::to_string(::getpid()) + ".sock");
  runner::testing::FakeRemoteBridge bridge(path);
  runner::NativeLog::Settings settings;
  settings.file_logging_enabled = [] { return false; };
  settings.debug_output = [](std::string_view) {};
  runner::NativeLog log(settings);
  runner::ehr::CitrixTiming timing;
  timing.heartbeat_interval = std::chrono::hours(1);
  timing.idle_interval = std::chrono::hours(1);
  runner::ehr::CitrixBridgeClient client(
      runner::ehr::CitrixBridgeClient::Options{.socket_path = path, .log = &log, .post_ui = {}, .timing = timing, .peer_uid = std::nullopt});
  if (!client.EnsureConnected()) {
    state.SkipWithError("the stand-in took no connection");
    return;
  }
  const std::string text = "Patient reports intermittent chest pain for three days.";
  corvane::bench::LatencySamples samples;
  for (auto _ : state) {
    const auto begin = corvane::bench::LatencySamples::Clock::now();
    const bool ok = client.CommitText(text);
    samples.add_since(begin);
    benchmark::DoNotOptimize(ok);
    if (!ok) {
      state.SkipWithError("an exchange failed");
      break;
    }
  }
  samples.report(state);
}
BENCHMARK(BM_CommitTextExchange)->Unit(benchmark::kMicrosecond);

}  // namespace
