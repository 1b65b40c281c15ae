// The text automation on a test desktop of its own, over the real
// accessibility bus: run it under a display and a session bus, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" dbus-run-session -- text_automation_bench
// Target: getFocusedTextInfo with 4096 characters on each side of the caret
// in a 20,000-character GTK text view, p99 under 30 ms.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>
#include <string>

#include <benchmark/benchmark.h>

#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "uiruntime/channel/channel_value.h"

namespace {

using runner::testing::DesktopAutomation;
using runner::testing::GtkField;
using runner::testing::GtkPart;
using runner::testing::TestDesktop;
using uiruntime::ChannelMap;
using uiruntime::MethodResult;

QApplication& application() {
  static int argc = 1;
  static char name[] = "text_automation_bench";
  static char* argv[] = {name, nullptr};
  // As the program does: Qt's own dispatcher, libatspi's sources on the
  // automation thread alone.
  static const bool dispatcher = qputenv("QT_NO_GLIB", "1");
  static QApplication app(argc, argv);
  (void)dispatcher;
  return app;
}

std::int32_t caretOf(const MethodResult& result) {
  const ChannelMap* map = result.value().map();
  const auto* value = map != nullptr ? map->find("caretPosition") : nullptr;
  return value != nullptr && value->get<std::int32_t>() != nullptr ? *value->get<std::int32_t>() : -1;
}

void BM_FocusedTextInfoInALongGtkTextView(benchmark::State& state) {
  application();
  TestDesktop desktop;
  if (!desktop.ready()) {
    state.SkipWithError(desktop.problem().c_str());
    return;
  }
  std::string note;
  while (note.size() < 20000) note += "Follow-up in two weeks; labs reviewed and stable. ";
  note.resize(20000);
  GtkField field("text_automation_bench", "", note, GtkPart::View);
  if (!field.waitReady() || !field.focus(GtkPart::View) || !field.select(GtkPart::View, 10000, 10000)) {
    state.SkipWithError("gtk_field did not come up");
    return;
  }
  DesktopAutomation automation;
  const ChannelMap window{{"windowBeforeChars", std::int32_t{4096}}, {"windowAfterChars", std::int32_t{4096}}};
  if (!automation.callUntil("getFocusedTextInfo", window,
                            [](const MethodResult& result) { return caretOf(result) == 10000; })) {
    state.SkipWithError("the field never read back");
    return;
  }
  std::vector<double> milliseconds;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    const auto answer = automation.call("getFocusedTextInfo", window);
    milliseconds.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    if (!answer || caretOf(*answer) != 10000) {
      state.SkipWithError("a read did not come back whole");
      return;
    }
  }
  std::sort(milliseconds.begin(), milliseconds.end());
  if (!milliseconds.empty()) {
    state.counters["p99_ms"] = milliseconds[static_cast<std::size_t>(0.99 * static_cast<double>(milliseconds.size() - 1))];
  }
}
BENCHMARK(BM_FocusedTextInfoInALongGtkTextView)->Unit(benchmark::kMillisecond)->Iterations(100);

}  // namespace

BENCHMARK_MAIN();
