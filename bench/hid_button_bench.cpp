// A handheld microphone's Record press to its "session.start" frame on the
// engine link: the desktop program's report decoding (a recorded PowerMic
// 4 report), its UI task queue, the "onHIDButtonEvent" call on the
// text-automation channel, the module's decoding in the HID service, the
// hotkey orchestrator's decision and the session controller's start
// (guards, reset, warm microphone cache hit, upload addresses, the
// request's payload) with the engine link's client over an in-process
// socket, so that only the program's and the module's own work is timed.
// Target: p99 < 5 ms. The p50 and p99 are counters.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include <QCoreApplication>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/handheld/handheld_mic_button_config.h"
#include "app/hotkeys/handheld/hid_service.h"
#include "app/injection/datasources/local_text_datasource.h"
#include "app/tests/hotkeys/handheld/handheld_fakes.h"
#include "bench/support/latency_samples.h"
#include "bench/support/press_rig.h"
#include "runner/input/hid/hid_backend.h"
#include "runner/input/hid/hid_devices.h"
#include "runner/input/hid/hid_report_parsing.h"
#include "runner/log/native_log.h"
#include "runner/tests/support/hid_replay_backend.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"
#include "uiruntime/tasks/ui_task_queue.h"

namespace {

using namespace std::chrono_literals;
using namespace runner::input::hid;
using runner::NativeLog;

QCoreApplication& application() {
  static int argc = 1;
  static char name[] = "hid_button_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication* app = QCoreApplication::instance() ? nullptr : new QCoreApplication(argc, argv);
  return app ? *app : *QCoreApplication::instance();
}

NativeLog::Settings quietNativeLog() {
  NativeLog::Settings settings;
  settings.file_logging_enabled = [] { return false; };
  settings.clock = [] { return std::chrono::system_clock::now(); };
  settings.debug_output = [](std::string_view) {};
  return settings;
}

// The desktop program's end: the PowerMic 4 reader's decoder, the UI task
// queue and the HID service that sends its events on the channel.
struct ProgramSide {
  explicit ProgramSide(uiruntime::Messenger& messenger)
      : tasks(teardown, [](const char*) {}),
        channel(messenger, uiruntime::MessengerSide::Host, "com.ovelin/ui_automation"),
        decoder(ReaderIdentity{"Nuance PowerMic 4", "PowerMic4", HidFamily::PowerMic4, 0x0554, 0x0064}) {
    std::string error;
    backend = makeReplayBackend("device /dev/hidraw3 0554 0064 FF00 0001 ids\n", error);
    devices = std::make_unique<HidDevices>(log, *backend, [this](std::function<void()> task) {
      tasks.PostUiTask(std::move(task));
    });
    devices->setChannel(&channel);
    decoder.setFound(0x0554, 0x0064, "bench");
    tasks.attachWindow();
  }
  // A report as the reader thread hands it on, and the GUI thread's run of
  // the queued sends.
  void report(const std::vector<std::uint8_t>& bytes) {
    for (HidButtonEvent& event : decoder.process(bytes.data(), bytes.size(), log)) {
      tasks.PostUiTask([this, event = std::move(event)] { devices->NotifyHIDButtonEvent(event, "direct_reader"); });
    }
    tasks.DrainUiTasks();
  }

  NativeLog log{quietNativeLog()};
  std::atomic<bool> teardown{false};
  uiruntime::UiTaskQueue tasks;
  uiruntime::MethodChannel channel;
  std::unique_ptr<HidBackend> backend;
  std::unique_ptr<HidDevices> devices;
  ReportDecoder decoder;
};

// The module's end: the local datasource on the channel, the HID service
// and the defaults of the button configuration, with the press rig's
// orchestrator and session controller.
struct ModuleSide {
  ModuleSide(uiruntime::Messenger& messenger, uiruntime::GlobalHotkeys& plugin)
      : local(app::hostTextDatasource(messenger, &logging)),
        hid(logging),
        config(app::HandheldMicButtonConfigDeps{
            .local = prefs, .cachedServer = cached, .repo = nullptr, .detached = detached, .logging = logging}),
        preferred(&prefs, logging),
        press(plugin, {.hidService = &hid, .config = &config, .preferredLegacy = &preferred}) {
    local->setHidCallHandler([this](const uiruntime::MethodCall& call) { return hid.handleMethodCall(call); });
  }

  // The module's logging without sinks: its lines cost what they cost.
  app::LogFacility facility{[] { return std::chrono::system_clock::now(); }};
  app::LoggingService logging{facility};
  std::shared_ptr<app::LocalTextDatasource> local;
  app::HIDService hid;
  app::test::MemoryPreferenceTexts prefs;
  app::test::CachedServerPreferences cached;
  app::DetachedTasks detached;
  app::HandheldMicButtonConfig config;
  app::PreferredLegacyPowerMic preferred;
  bench::PressRig press;
};

const std::vector<std::uint8_t> kRecordDown{0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01};
const std::vector<std::uint8_t> kRecordUp{0x01, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

void BM_RecordReportToSessionStartFrame(benchmark::State& state) {
  application();
  uiruntime::Messenger messenger;
  uiruntime::FakeGlobalHotkeys plugin;
  ModuleSide module(messenger, plugin);
  ProgramSide program(messenger);
  if (!module.press.start()) {
    state.SkipWithError("the orchestrator did not initialise");
    return;
  }
  program.report(kRecordUp);
  corvane::bench::LatencySamples samples;
  for (auto _ : state) {
    const auto pressed = std::chrono::steady_clock::now();
    program.report(kRecordDown);
    // The channel's delivery, within a bound.
    const auto deadline = pressed + 2s;
    while (!module.press.startWritten() && std::chrono::steady_clock::now() < deadline) QCoreApplication::processEvents();
    const bool written = module.press.startWritten();
    const auto elapsed = std::chrono::steady_clock::now() - pressed;
    state.PauseTiming();
    if (!written) {
      state.SkipWithError("session.start was not written");
      break;
    }
    samples.add(elapsed);
    module.press.refuseAndReset();
    program.report(kRecordUp);
    QCoreApplication::processEvents();
    module.press.settle();
    state.ResumeTiming();
  }
  samples.report(state);
}
BENCHMARK(BM_RecordReportToSessionStartFrame)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
