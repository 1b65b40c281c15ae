// The overlay's two hot paths. The level meter: updateOverlayAmplitude
// from the main engine through the host channel to the overlay engine's
// handler, about 30 times a second while dictating (each call timed from
// the send to its arrival). And one gesture tick: the pointer read, the
// drag clamped to two monitors and the window moved, 60 times a second.
// Targets: the relay p99 under 0.5 ms; a tick p99 under 1 ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <optional>

#include <QCoreApplication>

#include "bench/bench_qt_application.h"
#include "bench/support/latency_samples.h"
#include "runner/log/native_log.h"
#include "runner/overlay/overlay_gestures.h"
#include "runner/overlay/overlay_host_channel.h"
#include "runner/overlay/overlay_relay.h"
#include "uiruntime/channel/messenger.h"

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

void BM_AmplitudeRelay(benchmark::State& state) {
  bench::application();
  runner::OverlayHostState host_state;
  uiruntime::Messenger main;
  runner::OverlayHostChannel host(main, host_state);
  uiruntime::MethodChannel main_engine(main, uiruntime::MessengerSide::Engine, runner::kNativeOverlayHostChannel);
  uiruntime::Messenger overlay;
  uiruntime::MethodChannel control(overlay, uiruntime::MessengerSide::Host, runner::kOverlayControlChannel);
  uiruntime::MethodChannel overlay_engine(overlay, uiruntime::MessengerSide::Engine, runner::kOverlayControlChannel);
  host_state.control = &control;
  std::size_t arrived = 0;
  overlay_engine.setMethodCallHandler([&](uiruntime::MethodCall, uiruntime::MethodReply reply) {
    ++arrived;
    reply.send(uiruntime::MethodResult::success());
  });
  corvane::bench::LatencySamples relay_us;
  double level = 0;
  for (auto _ : state) {
    const std::size_t before = arrived;
    level = level > 1 ? 0 : level + 0.01;
    const auto begin = std::chrono::steady_clock::now();
    main_engine.send("updateOverlayAmplitude", ChannelValue(ChannelMap{{"amplitude", level}}));
    while (arrived == before) QCoreApplication::processEvents();
    relay_us.add_since(begin);
  }
  relay_us.report(state);
}

class MovingPointer final : public runner::GesturePointer {
 public:
  std::optional<runner::PointerReading> read() override {
    x_ = x_ > 3000 ? 0 : x_ + 7;
    return runner::PointerReading{x_, 500, true};
  }

 private:
  std::int32_t x_ = 0;
};

class StillWindow final : public runner::GestureWindow {
 public:
  std::optional<runner::PixelRect> rect() const override { return r_; }
  runner::PixelRect workArea() const override { return {0, 0, 1920, 1040}; }
  void moveTo(std::int32_t x, std::int32_t y) override { r_ = {x, y, x + r_.width(), y + r_.height()}; }
  void setRect(const runner::PixelRect& r) override { r_ = r; }

 private:
  runner::PixelRect r_{100, 400, 420, 520};
};

void BM_GestureTick(benchmark::State& state) {
  bench::application();
  runner::NativeLog::Settings settings;
  settings.file_logging_enabled = [] { return false; };
  settings.debug_output = [](std::string_view) {};
  runner::NativeLog log(settings);
  MovingPointer pointer;
  StillWindow window;
  runner::OverlayGestures gestures(pointer, log, {});
  gestures.Start({runner::GestureKind::Drag, 0, 0, 0, true, {10, 10, 10, 10}, {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}}},
                 &window);
  corvane::bench::LatencySamples tick_us;
  for (auto _ : state) {
    const auto begin = std::chrono::steady_clock::now();
    gestures.Tick();
    tick_us.add_since(begin);
  }
  tick_us.report(state);
}

BENCHMARK(BM_AmplitudeRelay);
BENCHMARK(BM_GestureTick);

}  // namespace

BENCHMARK_MAIN();
