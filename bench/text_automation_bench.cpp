// The text automation on a test desktop of its own, over the real
// accessibility bus: run it under a display and a session bus, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" dbus-run-session -- text_automation_bench
// Targets (p99): getFocusedTextInfo with 4096 characters on each side of the
// caret in a 20,000-character GTK text view under 30 ms; insertText of 200
// characters until it reads back (the call answers once it has) into a GTK
// entry (editable text) and a Qt Quick TextArea (the clipboard paste) under
// 30 ms, a Chromium textarea under 60 ms and a contenteditable under 300 ms.
// A dictation's commit into gtk_field's text view (the desktop run's
// target), from insertText's call to the field's own change: a phrase (the
// clipboard paste) within 6 ms at p50 and 10 ms at p99, a comma (typed
// keys) within 3 ms and 5 ms; the call answers after the paste's 20 ms and
// the keys' 12 ms pauses and the landing check. Before the paste only the
// field's surface (remembered from the reads), the selection its landing is
// checked against, the clipboard and a 2 ms pause remain; a Debug build
// measured 6.6 ms and 9.8 ms (1.5 ms and 2 ms for the comma), where the
// selection check's second read of the field and the surface read afresh
// had made it 13.8 ms and 18.4 ms (4.7 ms and 5.7 ms).
// A commit that begins with a spoken mark (", BP 130/80" as the plan writes
// it: the comma typed, then the phrase pasted, one call after the other's
// answer) lands its phrase only after the keys' 12 ms pause: its row is the
// floor of the desktop run's slowest commits, from the first call to the
// phrase in the field (no target: it cannot come under 12 ms plus a paste).
#include <QApplication>
#include <QByteArray>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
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

// The field's change log (gtk_field --change-log): "<microseconds since the
// epoch> entry|view <base64 of the whole text>" a line.
struct ChangeLog {
  std::string path;
  // The first change from `offset` on at which the view holds `text`: its
  // time; none when there is none yet.
  std::optional<std::chrono::system_clock::time_point> viewHeld(std::streamoff offset, const std::string& text) const {
    std::ifstream file(path);
    file.seekg(offset);
    const std::string encoded = QByteArray::fromStdString(text).toBase64().toStdString();
    for (std::string at, which, b64; file >> at >> which;) {
      std::getline(file, b64);
      if (!b64.empty() && b64.front() == ' ') b64.erase(0, 1);
      if (which == "view" && b64 == encoded) {
        return std::chrono::system_clock::time_point(std::chrono::microseconds(std::stoll(at)));
      }
    }
    return std::nullopt;
  }
  std::streamoff size() const {
    std::ifstream file(path, std::ios::ate);
    return file ? static_cast<std::streamoff>(file.tellg()) : 0;
  }
};

// One commit into the text view after the note, written by `calls` in
// turn (each after the last one's answer): the time from the first call to
// the field's own change that shows all of it ("landed_") and until the
// last call answers ("answered_"), each iteration from the same note with
// the caret at its end.
void commitIntoGtkTextView(benchmark::State& state, const std::vector<std::string>& calls) {
  std::string commit;
  for (const std::string& call : calls) commit += call;
  Desktop* d = desktop();
  if (!d->desktop.ready()) {
    state.SkipWithError(d->desktop.problem().c_str());
    return;
  }
  const std::string note = "Chest clear. Heart rate 72";
  ChangeLog changes{(std::filesystem::temp_directory_path() /
                     ("text_automation_bench-" + std::to_string(::getpid()) + "-" + std::to_string(state.range(0)) +
                      ".log"))
                        .string()};
  struct Removed {
    std::string path;
    ~Removed() { std::filesystem::remove(path); }
  } removed{changes.path};
  GtkField gtk("text_automation_bench view", "", note, GtkPart::View,
               QStringList{"--change-log", QString::fromStdString(changes.path)});
  if (!gtk.waitReady() || !gtk.focus(GtkPart::View)) {
    state.SkipWithError("gtk_field did not come up");
    return;
  }
  const ChannelMap window{{"windowBeforeChars", std::int32_t{512}}, {"windowAfterChars", std::int32_t{512}}};
  const auto caretAtEnd = static_cast<std::int32_t>(note.size());
  // The note back, the caret after it, and the automation reading the same.
  const auto reset = [&] {
    return gtk.setText(GtkPart::View, note) && gtk.select(GtkPart::View, caretAtEnd, caretAtEnd) &&
           d->automation
               .callUntil("getFocusedTextInfo", window,
                          [&](const MethodResult& result) { return textOf(result) == note && caretOf(result) == caretAtEnd; })
               .has_value();
  };
  LatencySamples landed(LatencyUnit::millis);
  LatencySamples answered(LatencyUnit::millis);
  for (auto _ : state) {
    state.PauseTiming();
    if (!reset()) {
      state.SkipWithError("the note was not read back");
      return;
    }
    const std::streamoff offset = changes.size();
    state.ResumeTiming();
    const auto wall = std::chrono::system_clock::now();
    const auto started = LatencySamples::Clock::now();
    std::optional<MethodResult> answer = MethodResult::success(true);
    for (const std::string& call : calls) {
      if (answer != MethodResult::success(true)) break;
      answer = d->automation.call("insertText", ChannelMap{{"text", call}});
    }
    answered.add(LatencySamples::Clock::now() - started);
    state.PauseTiming();
    std::optional<std::chrono::system_clock::time_point> held;
    // The field's program writes its change log as it sees the change; the
    // answer may come first.
    for (int i = 0; i < 200 && !(held = changes.viewHeld(offset, note + commit)); ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    if (answer != MethodResult::success(true) || !held) {
      state.SkipWithError("the commit did not land");
      return;
    }
    landed.add(std::chrono::duration_cast<LatencySamples::Clock::duration>(*held - wall));
    state.ResumeTiming();
  }
  landed.report(state, "landed_");
  answered.report(state, "answered_");
}

void BM_CommitIntoGtkTextView(benchmark::State& state) {
  switch (state.range(0)) {
    case 0:
      commitIntoGtkTextView(state, {", BP 130/80"});
      break;
    case 1:
      commitIntoGtkTextView(state, {","});
      break;
    default:
      commitIntoGtkTextView(state, {",", " BP 130/80"});
      break;
  }
}
// 0: a phrase, 1: a comma, 2: a spoken comma and the phrase after it.
BENCHMARK(BM_CommitIntoGtkTextView)
    ->ArgName("commit")
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(60);


}  // namespace

BENCHMARK_MAIN();
