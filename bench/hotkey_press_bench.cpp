// The press-and-hold chord's key-down to its "session.start" frame on the
// engine link: the global-hotkey plug-in's key-down handler (the fake
// plug-in, as the X form calls it once it has read the event; and the X
// form itself on a private Xvfb, from the XTest press), the
// registration service's dispatch, the orchestrator's decision and the
// session controller's start (guards, reset, warm microphone cache hit,
// upload addresses, the request's payload) with the engine link's client
// over an in-process socket, so that only the module's own work is timed.
// The p50 and p99 are counters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoreApplication>

#include "app/core/logging/logging_service.h"
#include "app/dictation/engine_clock_scheduler.h"
#include "app/hotkeys/hotkey_orchestrator.h"
#include "app/hotkeys/hotkey_orchestrator_world.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/tests/dictation/fakes/scripted_controller_rig.h"
#include "app/tests/hotkeys/fakes/hotkey_fakes.h"
#include "app/tests/hotkeys/fakes/scripted_orchestrator_seams.h"
#include "bench/support/press_rig.h"
#include "bench/support/quiet_session.h"
#include "bench/bench_qt_application.h"
#include "bench/support/latency_samples.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"
#include "uiruntime/plugins/hotkeys/x11_global_hotkeys.h"
#include "uiruntime/plugins/tests/support/xvfb_server.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace {


using namespace std::chrono_literals;

using bench::PressRig;

const std::vector<uiruntime::HotkeyModifier> kCtrl{uiruntime::HotkeyModifier::control};

// From the fake plug-in's key-down (what the X form runs once it has read
// the event) to the frame.
void BM_HoldChordKeyDownToSessionStartFrame(benchmark::State& state) {
  bench::application();
  uiruntime::FakeGlobalHotkeys plugin;
  PressRig press(plugin);
  if (!press.start()) {
    state.SkipWithError("the orchestrator did not initialise");
    return;
  }
  corvane::bench::LatencySamples samples;
  for (auto _ : state) {
    const auto pressed = std::chrono::steady_clock::now();
    plugin.press(' ', kCtrl);
    const bool written = press.startWritten();
    const auto elapsed = std::chrono::steady_clock::now() - pressed;
    state.PauseTiming();
    if (!written) {
      state.SkipWithError("session.start was not written at once");
      break;
    }
    samples.add(elapsed);
    press.refuseAndReset();
    plugin.release(' ', kCtrl);
    press.settle();
    state.ResumeTiming();
  }
  samples.report(state);
}
BENCHMARK(BM_HoldChordKeyDownToSessionStartFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

// Through the X form on a private Xvfb: from the XTest press of Space
// (Ctrl held), taken by the server, to the frame; the server's delivery
// and the event loop's wake-up are inside the time, which the app-side
// target does not count.
void BM_XServerHoldChordToSessionStartFrame(benchmark::State& state) {
  bench::application();
  std::optional<uiruntime::test::XvfbServer> server;
  try {
    server.emplace();
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  std::unique_ptr<uiruntime::X11GlobalHotkeys> plugin = uiruntime::X11GlobalHotkeys::connect(server->display_name());
  Display* keyboard = XOpenDisplay(server->display_name().c_str());
  if (!plugin || keyboard == nullptr) {
    state.SkipWithError("no X connection");
    return;
  }
  const auto send = [keyboard](KeySym keysym, Bool down) {
    XTestFakeKeyEvent(keyboard, XKeysymToKeycode(keyboard, keysym), down, CurrentTime);
    XSync(keyboard, False);
  };
  // Until `done` or 2 s, running the event loop.
  const auto runUntil = [](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + 2s;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    }
    return done();
  };
  {
    PressRig press(*plugin);
    if (!press.start()) {
      state.SkipWithError("the orchestrator did not initialise");
    } else {
      send(XK_Control_L, True);
      corvane::bench::LatencySamples samples;
      for (auto _ : state) {
        const auto pressed = std::chrono::steady_clock::now();
        send(XK_space, True);
        const bool written = runUntil([&press] { return press.startWritten(); });
        const auto elapsed = std::chrono::steady_clock::now() - pressed;
        state.PauseTiming();
        if (!written) {
          state.SkipWithError("session.start was not written within 2 s");
          break;
        }
        samples.add(elapsed);
        press.refuseAndReset();
        send(XK_space, False);
        runUntil([&press] { return !press.orchestrator.pressAndHoldActive(); });
        press.settle();
        state.ResumeTiming();
      }
      send(XK_Control_L, False);
      samples.report(state);
    }
  }
  XCloseDisplay(keyboard);
}
BENCHMARK(BM_XServerHoldChordToSessionStartFrame)->Iterations(1000)->Unit(benchmark::kMicrosecond);

}  // namespace
