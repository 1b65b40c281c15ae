// The press-and-hold chord's key-down to its "session.start" frame on the
// engine link: the global-hotkey plug-in's key-down handler (the fake
// plug-in, as the X form calls it once it has read the event), the
// registration service's dispatch, the orchestrator's decision and the
// session controller's start (guards, reset, warm microphone cache hit,
// upload addresses, the request's payload) with the engine link's client
// over an in-process socket, so that only the module's own work is timed.
// The p50 and p99 are counters.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include <QCoreApplication>

#include "app/core/logging/logging_service.h"
#include "app/dictation/engine_clock_scheduler.h"
#include "app/hotkeys/hotkey_orchestrator.h"
#include "app/hotkeys/hotkey_orchestrator_world.h"
#include "app/hotkeys/hotkey_service.h"
#include "app/tests/dictation/fakes/scripted_controller_rig.h"
#include "app/tests/hotkeys/fakes/hotkey_fakes.h"
#include "app/tests/hotkeys/fakes/scripted_orchestrator_seams.h"
#include "bench/bench_qt_application.h"
#include "bench/support/latency_samples.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"

namespace {

using namespace std::chrono_literals;

class QuietLogger final : public app::AppLogger {
 public:
  void info(std::string_view, std::string_view) override {}
  void warning(std::string_view, std::string_view, std::optional<std::string_view>, std::exception_ptr) override {}
  void error(std::string_view, std::string_view, std::string_view, const app::LogData&, std::exception_ptr) override {}
};

bool lastFrameIs(app::test::FakeSocketState& socket, const std::string& type) {
  return !socket.sent.empty() && base::Json::parse(socket.sent.back()).value("type", "") == type;
}

void BM_HoldChordKeyDownToSessionStartFrame(benchmark::State& state) {
  bench::application();
  app::test::ScriptedControllerRig rig;
  QuietLogger quiet;
  app::DareduzivSessionController controller(rig.deps(quiet));
  app::CorvaneClient& client = rig.client;
  auto connecting = client.connect();
  app::test::openSocket(rig.sockets.last());
  QCoreApplication::processEvents();
  app::test::FakeSocketState& socket = rig.sockets.last();

  // The module's logging without sinks: its lines cost what they cost.
  app::LogFacility facility([] { return std::chrono::system_clock::now(); });
  app::LoggingService logging(facility);
  uiruntime::FakeGlobalHotkeys plugin;
  app::test::FakeHotkeyRepo repo;
  app::HotkeyService service(repo, plugin, logging);
  app::ServiceHotkeys hotkeys(repo, service);
  app::ControllerDictation dictation(controller);
  app::NullDareduzivModeControl mode(logging);
  app::NullOverlayCtrl overlay(logging);
  app::test::Calls padCalls;
  app::test::ScriptedOrchestratorPad pad(padCalls);
  app::NullTabNav tabNav(logging);
  app::NullPlaceholderService placeholders;
  app::NullPracticeClaim practice;
  auto triggers = app::nullMicStartTriggers();
  auto demoSwitch = app::nullCernerDemoSwitch();
  auto flags = app::nullFeatureFlags();
  app::GlobalDemoHotkeys demoHotkeys(plugin);
  app::EngineClockScheduler scheduler(rig.clock);
  app::DetachedTasks detached;
  app::HotkeyOrchestrator orchestrator({.dictation = dictation,
                                        .hotkeys = hotkeys,
                                        .dareduzivMode = mode,
                                        .overlay = overlay,
                                        .scratchpad = pad,
                                        .tabNav = tabNav,
                                        .placeholders = placeholders,
                                        .practice = practice,
                                        .micStartTriggers = *triggers,
                                        .demoSwitch = *demoSwitch,
                                        .featureFlags = *flags,
                                        .demoHotkeys = demoHotkeys,
                                        .scheduler = scheduler,
                                        .detached = detached,
                                        .logging = logging});
  auto initializing = orchestrator.initialize();
  QCoreApplication::processEvents();
  if (!orchestrator.state().isInitialized) {
    state.SkipWithError("the orchestrator did not initialise");
    return;
  }
  const std::vector<uiruntime::HotkeyModifier> ctrl{uiruntime::HotkeyModifier::control};

  corvane::bench::LatencySamples samples;
  for (auto _ : state) {
    const auto pressed = std::chrono::steady_clock::now();
    plugin.press(' ', ctrl);
    const bool written = lastFrameIs(socket, "session.start");
    const auto elapsed = std::chrono::steady_clock::now() - pressed;
    state.PauseTiming();
    if (!written) {
      state.SkipWithError("session.start was not written at once");
      break;
    }
    samples.add(elapsed);
    // The engine refuses, the start's task ends (the hold with it), the
    // chord is released, and the next press starts from the error state.
    const std::string id = base::Json::parse(socket.sent.back())["request_id"].get<std::string>();
    app::test::receive(socket, R"({"type":"session.start.response","request_id":")" + id + R"(","success":false})");
    plugin.release(' ', ctrl);
    rig.clock.advance(60s);
    QCoreApplication::processEvents();
    socket.sent.clear();
    rig.linkLogs.records().clear();
    rig.calls.clear();
    rig.telemetry.events.clear();
    state.ResumeTiming();
  }
  samples.report(state);
  orchestrator.dispose();
}
BENCHMARK(BM_HoldChordKeyDownToSessionStartFrame)->Iterations(3000)->Unit(benchmark::kMicrosecond);

}  // namespace
