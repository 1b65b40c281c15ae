// The overlay's level meter repainting for a new amplitude: the overlay
// engine as the desktop program runs it (its entry point, its screen from
// libapp.so in a window of its own, offscreen, software renderer), recording,
// and each iteration one relayed "updateAmplitude" (alternating 0.3 and
// 0.8, so that every one changes the bars) up to the window's next
// frameSwapped. Target: p99 under 16 ms.
#include <chrono>
#include <list>
#include <memory>

#include <QCoreApplication>
#include <QQuickWindow>
#include <benchmark/benchmark.h>
#include <qcoro/qcorotask.h>

#include "bench/support/latency_samples.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/engine/engine.h"
#include "uiruntime/engine/entry_point.h"

extern "C" uiruntime::UiEntryPointFunction app_overlay_main;

namespace {

// Runs the event loop until `done` or 5 s passed; false on the bound.
template <class Done>
bool pumpUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

void BM_AmplitudeToNextFrame(benchmark::State& state) {
  QQuickWindow window;
  window.resize(420, 360);
  window.show();
  uiruntime::Engine engine(uiruntime::Engine::Options{"overlay", {"--overlay"}, &window});
  if (!engine.run(&app_overlay_main) || engine.screen() == nullptr) {
    state.SkipWithError("the overlay engine did not start");
    return;
  }
  const uiruntime::MethodChannel control(engine.messenger(), uiruntime::MessengerSide::Host,
                                         "com.lumora/overlay_control");
  std::list<QCoro::Task<std::optional<uiruntime::MethodResult>>> calls;
  calls.push_back(control.invoke("setRecordingState", uiruntime::ChannelMap{{"recording", true}}));
  int frames = 0;
  QObject::connect(&window, &QQuickWindow::frameSwapped, &window, [&] { ++frames; });
  if (!pumpUntil([&] { return frames > 0; })) {
    state.SkipWithError("the overlay drew no frame");
    return;
  }
  corvane::bench::LatencySamples ms(corvane::bench::LatencyUnit::millis);
  bool high = false;
  for (auto _ : state) {
    high = !high;
    const int before = frames;
    const auto start = std::chrono::steady_clock::now();
    calls.push_back(control.invoke("updateAmplitude", uiruntime::ChannelMap{{"amplitude", high ? 0.8 : 0.3}}));
    if (!pumpUntil([&] { return frames > before; })) {
      state.SkipWithError("no frame followed an amplitude");
      return;
    }
    ms.add_since(start);
    while (calls.size() > 8) calls.pop_front();
    // The meter animates for 100 ms after a change, drawing all the while:
    // the next amplitude comes once it is still, so that its frame is its
    // own.
    const auto settle = std::chrono::steady_clock::now() + std::chrono::milliseconds(120);
    pumpUntil([&] { return std::chrono::steady_clock::now() > settle; });
  }
  ms.report(state);
}
BENCHMARK(BM_AmplitudeToNextFrame)->Unit(benchmark::kMillisecond)->Iterations(200)->UseRealTime();

}  // namespace
