// A hotkey press to its "session.start" frame on the engine link: the
// app-side work of a start (guards, reset, warm microphone cache hit,
// upload addresses, the request's payload) with the engine link's client
// over an in-process socket, so that only the module's own work is timed.
// The p50 and p99 are counters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <QCoreApplication>

#include "app/tests/dictation/fakes/scripted_controller_rig.h"
#include "bench/support/quiet_session.h"
#include "bench/bench_qt_application.h"
#include "bench/support/latency_samples.h"

namespace {

using bench::QuietLogger;
using bench::lastFrameIs;

using namespace std::chrono_literals;

void BM_PressToSessionStartFrame(benchmark::State& state) {
  bench::application();
  app::test::ScriptedControllerRig rig;
  QuietLogger logger;
  app::DareduzivSessionController controller(rig.deps(logger));
  app::CorvaneClient& client = rig.client;
  app::test::FakeEngineClock& clock = rig.clock;
  app::test::FakeSocketFactory& sockets = rig.sockets;
  auto connecting = client.connect();
  app::test::openSocket(sockets.last());
  QCoreApplication::processEvents();
  app::test::FakeSocketState& socket = sockets.last();
  corvane::bench::LatencySamples samples;
  for (auto _ : state) {
    const auto pressed = std::chrono::steady_clock::now();
    auto starting = controller.start({.trigger = "hotkey"});
    const bool written = lastFrameIs(socket, "session.start");
    const auto elapsed = std::chrono::steady_clock::now() - pressed;
    state.PauseTiming();
    if (!written) {
      state.SkipWithError("session.start was not written at once");
      break;
    }
    samples.add(elapsed);
    // The engine refuses, the request's task ends, and the next press
    // starts from the error state.
    const std::string id = base::Json::parse(socket.sent.back())["request_id"].get<std::string>();
    app::test::receive(socket, R"({"type":"session.start.response","request_id":")" + id + R"(","success":false})");
    clock.advance(60s);
    QCoreApplication::processEvents();
    socket.sent.clear();
    rig.linkLogs.records().clear();
    rig.calls.clear();
    rig.telemetry.events.clear();
    state.ResumeTiming();
  }
  samples.report(state);
}
BENCHMARK(BM_PressToSessionStartFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
