// A browser selection made and proven by its read-back, in a paragraph of a
// contenteditable in Chromium, over the real accessibility bus: run it under
// a display and a session bus of its own, e.g.
//   xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" dbus-run-session -- browser_selection_bench
// Target (p99): SelectOffsetRangeWithRetry to a verified read-back under
// 40 ms.
#include <QApplication>

#include <atomic>
#include <memory>
#include <string>

#include <benchmark/benchmark.h>

#include "base/utf.h"
#include "bench/support/latency_samples.h"
#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/integration/chromium_page.h"
#include "runner/tests/integration/test_desktop.h"
#include "runner/tests/integration/test_desktop_windows.h"
#include "runner/text_automation/atspi/atspi_accessibility.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/browser/browser_edit.h"
#include "runner/text_automation/qt_gui_thread.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using corvane::bench::LatencySamples;
using corvane::bench::LatencyUnit;
using namespace runner::text_automation;

QApplication& application() {
  static int argc = 1;
  static char name[] = "browser_selection_bench";
  static char* argv[] = {name, nullptr};
  // As the program does: Qt's own dispatcher, libatspi's sources on the
  // thread that drives it alone (here the benchmark's).
  static const bool dispatcher = qputenv("QT_NO_GLIB", "1");
  static QApplication app(argc, argv);
  (void)dispatcher;
  return app;
}

const std::string kParagraph =
    "Patient seen in clinic today for follow-up of hypertension; blood pressure well controlled on current dose.";

void BM_SelectOffsetRangeInAContentEditableBlock(benchmark::State& state) {
  application();
  runner::testing::TestDesktop desktop;
  if (!desktop.ready()) {
    state.SkipWithError(desktop.problem().c_str());
    return;
  }
  runner::testing::ChromiumPage page(
      "bench", "<!doctype html><title>bench</title><body onload=\"document.getElementById('e').focus()\">"
               "<div id=e contenteditable=true><p>" +
                   kParagraph + "</p><p>Plan: continue.</p></div>");
  if (!page.waitReady()) {
    state.SkipWithError(page.problem().c_str());
    return;
  }
  runner::testing::CapturedLog log;
  auto accessibility = std::make_shared<AtspiAccessibility>(log.log());
  accessibility->attach();
  QtGuiThread gui;
  std::unique_ptr<DesktopWindows> windows = runner::testing::MakeTestDesktopWindows();
  std::unique_ptr<KeySender> keys = MakeSystemKeySender(log.log());
  std::unique_ptr<ClipboardBridge> clipboard = MakeSystemClipboard(log.log(), gui);
  NullSeams seams(log.log());
  SteadyAutomationClock clock;
  std::atomic<bool> teardown{false};
  AutomationContext context{*accessibility, *windows, *keys, *clipboard, gui, seams.seams(), log.log(), clock,
                            teardown, {}, {}, {}};

  // The page's tree is on the bus a moment after it shows.
  std::unique_ptr<BrowserDocumentSurface> field;
  const std::u32string paragraph = base::utf8_to_u32(kParagraph);
  uiruntime::testing::waitUntil(
      [&] {
        field = OpenFocusedBrowserDocument(context);
        return field && field->textOf({0, static_cast<int>(paragraph.size())}) == paragraph;
      },
      runner::testing::kDesktopDeadline);
  if (!field) {
    state.SkipWithError("the editor never showed its text");
    accessibility->detach();
    return;
  }
  LatencySamples samples(LatencyUnit::millis);
  int at = 0;
  for (auto _ : state) {
    const int start = at;
    const int end = start + 8;
    at = (at + 13) % (static_cast<int>(paragraph.size()) - 8);
    const std::u32string expected = paragraph.substr(static_cast<std::size_t>(start), 8);
    const auto started = LatencySamples::Clock::now();
    const BrowserSelection result =
        SelectOffsetRangeWithRetry(*field, start, end, &expected, kBrowserAttempts, kBrowserAttemptWait, false);
    samples.add(LatencySamples::Clock::now() - started);
    if (!result.ok || result.actual_start != start || result.actual_end != end) {
      state.SkipWithError(("a selection did not read back: " + result.error).c_str());
      break;
    }
  }
  samples.report(state);
  field.reset();
  accessibility->detach();
}
BENCHMARK(BM_SelectOffsetRangeInAContentEditableBlock)->Unit(benchmark::kMillisecond)->Iterations(200);

}  // namespace

BENCHMARK_MAIN();
