// The session stop with collaborators that finish at once: how long the
// first phase takes from its start to its return (what `session.start`
// waits for), and how long a stop takes until `pipeline.stopped` is sent
// (the first phase, the hand-off and the whole second phase); then the same
// two through the engine over the UI link.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>

#include "corvane/session/session_finalize.h"
#include "corvane/session/session_teardown.h"
#include "corvane/tests/fakes/stop_fakes.h"
#include "corvane/tests/support/engine_harness.h"

namespace {

namespace asio = boost::asio;
using corvane::test::FakeFinalizeHost;
using corvane::test::FakeTeardownHost;

// A stopping session with two session tasks, one commit in flight and a
// recognition task, all of which end as soon as they are asked to (the
// recognition task is asked when phase two starts).
struct StoppingSession {
  explicit StoppingSession(asio::io_context& io) {
    host.tasks = {corvane::test::spawn_waiting_task(io, "vad"), corvane::test::spawn_waiting_task(io, "stt"),
                  corvane::test::spawn_waiting_task(io, "pressure")};
    host.inflight = {corvane::test::spawn_quick_task(io, "commit")};
    host.client->budget_s = 1.0;
  }
  FakeTeardownHost host;
};

void run_until(asio::io_context& io, const bool& flag) {
  io.restart();
  while (!flag) io.run_one();
}

void BM_StopPhaseOne(benchmark::State& state) {
  asio::io_context io;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<StoppingSession>(io);
    bool done = false;
    state.ResumeTiming();

    asio::co_spawn(io, corvane::stop_pipeline_phase_one(session->host, "r-1"), [&](std::exception_ptr) {
      done = true;
    });
    run_until(io, done);

    state.PauseTiming();
    for (const auto& task : session->host.handed_off->inflight_commit_tasks) task.cancel();
    session->host.handed_off->stt_task.cancel();
    io.restart();
    io.poll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StopPhaseOne)->Unit(benchmark::kMicrosecond);

void BM_StopUntilPipelineStopped(benchmark::State& state) {
  asio::io_context io;
  for (auto _ : state) {
    state.PauseTiming();
    auto session = std::make_unique<StoppingSession>(io);
    FakeFinalizeHost finalize_host;
    finalize_host.uploader = false;
    session->host.on_phase_two = [&](const corvane::SessionTeardownSnapshot& snapshot) {
      session->host.handed_off->stt_task.cancel();
      asio::co_spawn(io, corvane::finalize_stopped_session(finalize_host, snapshot), asio::detached);
    };
    state.ResumeTiming();

    asio::co_spawn(io, corvane::stop_pipeline_phase_one(session->host, "r-1"), asio::detached);
    io.restart();
    while (finalize_host.stopped.empty()) io.run_one();

    state.PauseTiming();
    io.restart();
    io.poll();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StopUntilPipelineStopped)->Unit(benchmark::kMicrosecond);

// The same stop through the engine over the real UI link, with scripted
// components that finish at once: from sending `session.stop` to reading its
// response, and to reading `pipeline.stopped`. The session start before each
// stop is not timed.
enum class StopMark { response, pipeline_stopped };

void engine_stop_over_link(benchmark::State& state, StopMark mark) {
  corvane::test::EngineHarness harness;
  if (!harness.start()) {
    state.SkipWithError("engine did not start");
    return;
  }
  corvane::test::WsTestClient& client = harness.connect();
  int n = 0;
  for (auto _ : state) {
    const std::string id = std::to_string(++n);
    corvane::test::send_json(client, corvane::test::command("session.start", "r" + id));
    if (!corvane::test::read_until(client, "session.start.response", "r" + id).back().is_object()) {
      state.SkipWithError("session did not start");
      return;
    }
    const auto t0 = std::chrono::steady_clock::now();
    corvane::test::send_json(client, corvane::test::command("session.stop", "s" + id));
    const bool answered = corvane::test::read_until(client, "session.stop.response", "s" + id).back().is_object();
    const auto t_response = std::chrono::steady_clock::now();
    const bool stopped = corvane::test::read_until(client, "pipeline.stopped").back().is_object();
    const auto t_stopped = std::chrono::steady_clock::now();
    if (!answered || !stopped) {
      state.SkipWithError("stop did not complete");
      return;
    }
    const auto end = mark == StopMark::response ? t_response : t_stopped;
    state.SetIterationTime(std::chrono::duration<double>(end - t0).count());
  }
}

void BM_EngineStopUntilResponse(benchmark::State& state) { engine_stop_over_link(state, StopMark::response); }
BENCHMARK(BM_EngineStopUntilResponse)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_EngineStopUntilPipelineStopped(benchmark::State& state) {
  engine_stop_over_link(state, StopMark::pipeline_stopped);
}
BENCHMARK(BM_EngineStopUntilPipelineStopped)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace
