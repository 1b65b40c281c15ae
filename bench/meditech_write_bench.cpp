// A "meditechWrite" call on "com.ovelin/meditech" to its answer: the
// bridge's argument checks and worker, the server thread's frame to the tab,
// an extension tab that answers at once (a QWebSocket in this process), the
// result back through the call's condition variable and the UI task queue.
// Target: p99 < 5 ms. The p50 and p99 are counters.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>

#include <QJsonObject>

#include "bench/bench_qt_application.h"
#include "bench/support/latency_samples.h"
#include "runner/ehr/meditech/meditech_bridge.h"
#include "runner/log/native_log.h"
#include "runner/tests/support/fake_meditech_extension.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/tasks/ui_task_queue.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using namespace std::chrono_literals;

void BM_MeditechWriteRoundTrip(benchmark::State& state) {
  bench::application();
  std::atomic<bool> teardown{false};
  // Written by the server's accept thread.
  std::atomic<int> port{0};
  std::atomic<bool> hello{false};
  runner::NativeLog::Settings quiet;
  quiet.file_logging_enabled = [] { return false; };
  quiet.debug_output = [&port, &hello](std::string_view line) {
    int listening = 0;
    if (std::sscanf(std::string(line).c_str(), "[MeditechWs] Listening on ws://127.0.0.1:%d", &listening) == 1) {
      port.store(listening);
    }
    if (line.find("Extension hello") != std::string_view::npos) hello.store(true);
  };
  runner::NativeLog log(quiet);
  uiruntime::UiTaskQueue tasks(teardown, [](const char*) {});
  tasks.attachWindow();
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel app_side(messenger, uiruntime::MessengerSide::Engine,
                                    runner::ehr::meditech::kMeditechChannel);
  runner::ehr::meditech::MeditechWsSettings settings;
  settings.port = 0;
  settings.allowed_origins = {runner::testing::kTestExtensionOrigin};
  runner::ehr::meditech::MeditechBridge bridge(messenger, settings, {log, tasks});
  uiruntime::testing::waitUntil([&] { return port.load() != 0; });
  runner::testing::FakeMeditechExtension tab(port.load());
  if (port.load() == 0 || !tab.connect()) {
    state.SkipWithError("the extension tab did not connect");
    return;
  }
  tab.hello();
  tab.answer = [](const QJsonObject& call) { return runner::testing::FakeMeditechExtension::Result(call, "[]"); };
  if (!uiruntime::testing::waitUntil([&] { return hello.load(); })) {
    state.SkipWithError("the extension's hello did not arrive");
    return;
  }
  const uiruntime::ChannelValue arguments(uiruntime::ChannelMap{
      {"controlId", "ctl"}, {"point", 0}, {"extent", 0}, {"text", std::string(200, 'w')}});
  corvane::bench::LatencySamples samples;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    auto answer = uiruntime::testing::awaitTask(app_side.invoke("meditechWrite", arguments), 2s);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    if (!answer || !*answer || !(*answer)->isSuccess()) {
      state.SkipWithError("the write was not answered");
      break;
    }
    samples.add(elapsed);
  }
  samples.report(state);
  bridge.Shutdown();
}
BENCHMARK(BM_MeditechWriteRoundTrip)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
