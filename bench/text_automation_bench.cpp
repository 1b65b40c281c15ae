// The text automation on a desktop of its own: insertText of 200 characters
// into another program's field until the text reads back (the call answers
// once it has), through the program's own automation (libatspi, the window
// manager's properties, XTest, the X clipboard) into gtk_field's entry,
// whose editable text takes it. The program starts its own display and
// session bus (xvfb-run, dbus-run-session) when it has none.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/latency_samples.h"
#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/x_display.h"
#include "runner/text_automation/system_automation.h"
#include "uiruntime/channel/messenger.h"
#include "uiruntime/channel/method_channel.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using corvane::bench::LatencySamples;
using corvane::bench::LatencyUnit;
using runner::testing::GtkField;
using runner::testing::GtkPart;
using runner::testing::kDesktopDeadline;
using runner::testing::TestDesktop;
using uiruntime::ChannelMap;
using uiruntime::MethodResult;

constexpr char kOwnDesktop[] = "OVELIN_TEXT_AUTOMATION_BENCH_DESKTOP";

// The desktop, the target and the program's automation, made once.
struct World {
  TestDesktop desktop;
  GtkField field{"bench target", "", ""};
  runner::testing::XDisplay display;
  runner::testing::CapturedLog log;
  std::atomic<bool> teardown{false};
  runner::text_automation::SystemAutomation automation{log.log(), teardown, [](bool) {}};
  uiruntime::Messenger messenger;
  uiruntime::MethodChannel host{messenger, uiruntime::MessengerSide::Host, "com.ovelin/ui_automation"};
  uiruntime::MethodChannel module{messenger, uiruntime::MessengerSide::Engine, "com.ovelin/ui_automation"};
  std::string problem;

  World() {
    host.setMethodCallHandler(automation.methodHandler());
    if (!desktop.ready()) {
      problem = desktop.problem();
      return;
    }
    std::optional<std::uint32_t> window;
    if (!field.waitReady() ||
        !uiruntime::testing::waitUntil([&] { return (window = display.findWindow(field.title())).has_value(); },
                                       kDesktopDeadline) ||
        !uiruntime::testing::waitUntil([&] { return TestDesktop::activeWindow() == window; }, kDesktopDeadline)) {
      problem = "gtk_field did not come up active";
    }
  }
  ~World() { automation.shutdown(); }
};

// Made at the first benchmark, gone before the application.
std::unique_ptr<World> g_world;

World& world() {
  if (!g_world) g_world = std::make_unique<World>();
  return *g_world;
}

void BM_InsertText200IntoGtkEntry(benchmark::State& state) {
  World& w = world();
  if (!w.problem.empty()) {
    state.SkipWithError(w.problem.c_str());
    return;
  }
  const std::string text(200, 'x');
  LatencySamples samples(LatencyUnit::millis);
  for (auto _ : state) {
    state.PauseTiming();
    w.field.setText(GtkPart::Entry, "");
    w.field.select(GtkPart::Entry, 0, 0);
    state.ResumeTiming();
    const auto start = LatencySamples::Clock::now();
    const std::optional<std::optional<MethodResult>> answer =
        uiruntime::testing::awaitTask(w.module.invoke("insertText", ChannelMap{{"text", text}}), kDesktopDeadline);
    samples.add(LatencySamples::Clock::now() - start);
    if (!answer || *answer != MethodResult::success(true)) {
      state.SkipWithError("insertText did not land");
      return;
    }
  }
  samples.report(state);
}
BENCHMARK(BM_InsertText200IntoGtkEntry)->Iterations(100)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (std::getenv(kOwnDesktop) == nullptr) {
    // A display and a session bus of its own, as the tests' desktop has.
    setenv(kOwnDesktop, "1", 1);
    std::vector<char*> args{const_cast<char*>("xvfb-run"), const_cast<char*>("-a"), const_cast<char*>("-s"),
                            const_cast<char*>("-screen 0 1280x1024x24 -noreset"),
                            const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execvp("xvfb-run", args.data());
    return 1;
  }
  qputenv("QT_QPA_PLATFORM", "xcb");
  qputenv("QT_NO_GLIB", "1");
  QApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  g_world.reset();
  return 0;
}
