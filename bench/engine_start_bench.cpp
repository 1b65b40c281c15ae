// The engine program's start as the app sees it: from launching the
// program to the `session.created` event on the UI link, read by a loopback
// client that connects as soon as the engine reports its port. Each start
// is a fresh process (home folder of its own, no defaults file, no file
// logging, a loopback recognition URL), shut down with engine.shutdown
// before the next. Target: under 40 ms. The p50 and p99 are counters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>
#include <string>

#include "base/json.h"
#include "bench/support/latency_samples.h"
#include "corvane/tests/support/engine_process.h"
#include "corvane/tests/support/subprocess.h"
#include "corvane/tests/support/ws_test_client.h"
#include "platform/tests/fakes/temp_dir.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
namespace tests = corvane::tests;

constexpr auto kBound = 30s;

// Reads frames until `session.created`; false when none came in time.
bool read_session_created(corvane::test::WsTestClient& client) {
  const auto deadline = Clock::now() + kBound;
  while (Clock::now() < deadline) {
    const std::optional<base::Json> frame = client.read_json(kBound);
    if (!frame) return false;
    if (frame->value("type", "") == "session.created") return true;
  }
  return false;
}

void BM_EngineStartToSessionCreated(benchmark::State& state) {
  const platform::testing::TempDir home;
  const tests::Environment env = tests::isolated_engine_env(home.path());
  corvane::bench::LatencySamples samples_us;
  for (auto _ : state) {
    const auto started = Clock::now();
    tests::RunningProcess engine(CORVANE_EXE_PATH, {}, env);
    const std::optional<int> port = tests::engine_listening_port(engine, kBound);
    corvane::test::WsTestClient client;
    if (!port || !client.connect(*port, {}, kBound) || !read_session_created(client)) {
      state.SkipWithError("the engine did not announce session.created");
      break;
    }
    const std::chrono::duration<double> elapsed = samples_us.add_since(started);
    state.SetIterationTime(elapsed.count());
    client.send_text(R"({"type":"engine.shutdown","request_id":"bench"})");
    if (!engine.wait(kBound)) {
      state.SkipWithError("the engine did not shut down");
      break;
    }
  }
  samples_us.report(state);
}
BENCHMARK(BM_EngineStartToSessionCreated)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace
