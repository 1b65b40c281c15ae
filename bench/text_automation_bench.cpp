// The text automation on a test desktop of its own, over the real
// accessibility bus: run it under a display and a session bus, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" dbus-run-session -- text_automation_bench
// Targets (p99): getFocusedTextInfo with 4096 characters on each side of the
// caret in a 20,000-character GTK text view under 30 ms; insertText of 200
// characters until it reads back (the call answers once it has) into a GTK
// entry (editable text) and a Qt Quick TextArea (the clipboard paste) under
// 30 ms, a Chromium textarea under 60 ms and a contenteditable under 300 ms.
#include <QApplication>

#include <algorithm>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bench/support/latency_samples.h"
#include "runner/tests/integration/chromium_page.h"
#include "runner/tests/integration/desktop_automation.h"
#include "runner/tests/integration/test_desktop.h"
#include "uiruntime/channel/channel_value.h"

namespace {

using corvane::bench::LatencySamples;
using corvane::bench::LatencyUnit;
using runner::testing::ChromiumPage;
using runner::testing::DesktopAutomation;
using runner::testing::GtkField;
using runner::testing::GtkPart;
using runner::testing::QtTextArea;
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

std::optional<std::string> textOf(const MethodResult& result) {
  const ChannelMap* map = result.value().map();
  const auto* value = map != nullptr ? map->find("text") : nullptr;
  return value != nullptr && value->string() != nullptr ? std::optional(*value->string()) : std::nullopt;
}

// 200 characters into an emptied field, timed until the call answers true
// (it answers once the text reads back where the caret was).
template <class Field, class Reset>
void insertUntilReadBack(benchmark::State& state, Desktop* d, Field& field, Reset reset) {
  const std::string text(200, 'x');
  const ChannelMap argument{{"text", text}};
  const ChannelMap window{{"windowBeforeChars", std::int32_t{4096}}, {"windowAfterChars", std::int32_t{4096}}};
  // The field holds `now`, and the automation reads the same: a browser's
  // tree follows its page a moment later, and a page's own document reads
  // empty too, so the first read waits for a text of the field's own.
  auto holds = [&](const std::string& now) {
    reset(now);
    return d->automation
        .callUntil("getFocusedTextInfo", window, [&](const MethodResult& result) { return textOf(result) == now; })
        .has_value();
  };
  auto emptied = [&] { return holds(""); };
  // The field is on the bus a moment after its window shows.
  if (!holds("ready") || !emptied() ||
      !d->automation.callUntil("insertText", argument,
                               [](const MethodResult& result) { return result == MethodResult::success(true); }) ||
      field.text() != text) {
    state.SkipWithError("the field never took the text");
    return;
  }
  LatencySamples samples(LatencyUnit::millis);
  for (auto _ : state) {
    state.PauseTiming();
    if (!emptied()) {
      state.SkipWithError("the field was not read empty");
      return;
    }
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
  insertUntilReadBack(state, d, entry, [&](const std::string& now) { gtk.setText(GtkPart::Entry, now); });
}
BENCHMARK(BM_InsertTextIntoGtkEntry)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_InsertTextIntoQtTextArea(benchmark::State& state) {
  Desktop* d = desktop();
  if (!d->desktop.ready()) {
    state.SkipWithError(d->desktop.problem().c_str());
    return;
  }
  QtTextArea area("text_automation_bench area", "");
  if (!area.waitReady() || !TestDesktop::activateWindow(area.title()) || !area.focus()) {
    state.SkipWithError("qt_text_area did not come up");
    return;
  }
  insertUntilReadBack(state, d, area, [&](const std::string& now) { area.setText(now); });
}
BENCHMARK(BM_InsertTextIntoQtTextArea)->Unit(benchmark::kMillisecond)->Iterations(100);

// A Chromium page with one field; its text read from the DOM.
struct ChromiumField {
  ChromiumPage& page;
  const char* read;
  std::optional<std::string> text() { return page.evaluate(read); }
};

// `fill` is a function of the page that puts its argument in the field and
// focuses it.
void insertIntoChromium(benchmark::State& state, const std::string& body, const char* read, const char* fill) {
  Desktop* d = desktop();
  if (!d->desktop.ready()) {
    state.SkipWithError(d->desktop.problem().c_str());
    return;
  }
  ChromiumPage page("text_automation_bench page", "<!doctype html><title>text_automation_bench page</title>" + body);
  if (!page.waitReady() || !TestDesktop::activateWindow(page.windowTitle())) {
    state.SkipWithError(page.problem().empty() ? "the page did not come to the front" : page.problem().c_str());
    return;
  }
  ChromiumField field{page, read};
  insertUntilReadBack(state, d, field,
                      [&](const std::string& now) { page.evaluate(std::string(fill) + "('" + now + "')"); });
}

void BM_InsertTextIntoChromiumTextarea(benchmark::State& state) {
  insertIntoChromium(state, "<textarea id=f rows=8 cols=80></textarea>", "document.getElementById('f').value",
                     "((t) => { const f = document.getElementById('f'); f.value = t; f.focus(); return 1; })");
}
BENCHMARK(BM_InsertTextIntoChromiumTextarea)->Unit(benchmark::kMillisecond)->Iterations(100);

void BM_InsertTextIntoChromiumContenteditable(benchmark::State& state) {
  insertIntoChromium(state, "<div id=f contenteditable=true style='min-height: 8em'></div>",
                     "document.getElementById('f').textContent",
                     "((t) => { const f = document.getElementById('f'); f.textContent = t; f.focus(); return 1; })");
}
BENCHMARK(BM_InsertTextIntoChromiumContenteditable)->Unit(benchmark::kMillisecond)->Iterations(100);


}  // namespace

BENCHMARK_MAIN();
