// The text automation on a test desktop of its own, over the real
// accessibility bus: run it under a display and a session bus, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" dbus-run-session -- text_automation_bench
// Targets (p99): getFocusedTextInfo with 4096 characters on each side of the
// caret in a 20,000-character GTK text view under 30 ms; insertText of 200
// characters until it reads back (the call answers once it has) into a GTK
// entry (editable text) under 30 ms.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/latency_samples.h"
#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "uiruntime/channel/channel_value.h"

namespace {

using corvane::bench::LatencySamples;
using corvane::bench::LatencyUnit;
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

// One desktop and one automation for every benchmark: libatspi is set up
// once per process, and a window manager started right after another one
// may find it still there.
struct Desktop {
  TestDesktop desktop;
  DesktopAutomation automation;
};

Desktop* desktop() {
  application();
  static Desktop* shared = new Desktop;  // left to the process's end, with the application
  return shared;
}

std::int32_t caretOf(const MethodResult& result) {
  const ChannelMap* map = result.value().map();
  const auto* value = map != nullptr ? map->find("caretPosition") : nullptr;
  return value != nullptr && value->get<std::int32_t>() != nullptr ? *value->get<std::int32_t>() : -1;
}

void BM_FocusedTextInfoInALongGtkTextView(benchmark::State& state) {
  Desktop* d = desktop();
  if (!d->desktop.ready()) {
    state.SkipWithError(d->desktop.problem().c_str());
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
  const ChannelMap window{{"windowBeforeChars", std::int32_t{4096}}, {"windowAfterChars", std::int32_t{4096}}};
  if (!d->automation.callUntil("getFocusedTextInfo", window,
                               [](const MethodResult& result) { return caretOf(result) == 10000; })) {
    state.SkipWithError("the field never read back");
    return;
  }
  LatencySamples samples(LatencyUnit::millis);
  for (auto _ : state) {
    const auto started = LatencySamples::Clock::now();
    const auto answer = d->automation.call("getFocusedTextInfo", window);
    samples.add(LatencySamples::Clock::now() - started);
    if (!answer || caretOf(*answer) != 10000) {
      state.SkipWithError("a read did not come back whole");
      return;
    }
  }
  samples.report(state);
}
BENCHMARK(BM_FocusedTextInfoInALongGtkTextView)->Unit(benchmark::kMillisecond)->Iterations(100);

// 200 characters into an emptied field, timed until the call answers true
// (it answers once the text reads back where the caret was).
template <class Field, class Reset>
void insertUntilReadBack(benchmark::State& state, Desktop* d, Field& field, Reset reset) {
  const std::string text(200, 'x');
  const ChannelMap argument{{"text", text}};
  // The field is on the bus a moment after its window shows.
  reset();
  if (!d->automation.callUntil("insertText", argument,
                               [](const MethodResult& result) { return result == MethodResult::success(true); }) ||
      field.text() != text) {
    state.SkipWithError("the field never took the text");
    return;
  }
  LatencySamples samples(LatencyUnit::millis);
  for (auto _ : state) {
    state.PauseTiming();
    reset();
    state.ResumeTiming();
    const auto started = LatencySamples::Clock::now();
    const auto answer = d->automation.call("insertText", argument);
    samples.add(LatencySamples::Clock::now() - started);
    if (answer != MethodResult::success(true)) {
      state.SkipWithError("insertText did not land");
      return;
    }
  }
  samples.report(state);
}

void BM_InsertTextIntoGtkEntry(benchmark::State& state) {
  Desktop* d = desktop();
  if (!d->desktop.ready()) {
    state.SkipWithError(d->desktop.problem().c_str());
    return;
  }
  GtkField gtk("text_automation_bench entry", "", "");
  if (!gtk.waitReady() || !gtk.focus(GtkPart::Entry)) {
    state.SkipWithError("gtk_field did not come up");
    return;
  }
  struct Entry {
    GtkField& gtk;
    std::optional<std::string> text() { return gtk.text(GtkPart::Entry); }
  } entry{gtk};
  insertUntilReadBack(state, d, entry, [&] { gtk.setText(GtkPart::Entry, ""); });
}
BENCHMARK(BM_InsertTextIntoGtkEntry)->Unit(benchmark::kMillisecond)->Iterations(100);


}  // namespace

BENCHMARK_MAIN();
