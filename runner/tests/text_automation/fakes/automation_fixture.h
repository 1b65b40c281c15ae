#pragma once
// Everything a method needs, faked: the tree, the windows, keys, clipboard,
// seams, a captured log and a fake clock; call() runs one call through the
// channel's dispatch on the test's thread and returns its answer.
#include <atomic>
#include <memory>
#include <optional>
#include <string>

#include "runner/tests/fakes/captured_log.h"
#include "runner/tests/text_automation/fakes/fake_accessibility.h"
#include "runner/tests/text_automation/fakes/fake_clock.h"
#include "runner/tests/text_automation/fakes/fake_desktop.h"
#include "runner/tests/text_automation/fakes/fake_seams.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/method_table.h"
#include "runner/text_automation/reads/selection_read.h"
#include "uiruntime/channel/method_result.h"

namespace runner::text_automation::testing {

// The write checks' reads made on the caller, over the fixture's tree: the
// worker's own thread is tested on its own (SelectionReadWorker). With
// `run_out` every read answers empty, as one past its bound does.
class FakeSelectionReads final : public SelectionReads {
 public:
  FakeSelectionReads(Accessibility& accessibility, DesktopWindows& windows, NativeLog& log)
      : accessibility_(accessibility), windows_(windows), log_(log) {}
  SelectionInfo read(std::chrono::milliseconds) override {
    ++reads;
    if (run_out || (answered_reads && reads > *answered_reads)) return {};
    return ReadFocusedSelectionInfo(accessibility_, windows_, log_, applications_);
  }
  bool run_out = false;
  // Every read after this many overruns its bound, as on a busy machine.
  std::optional<int> answered_reads;
  int reads = 0;

 private:
  Accessibility& accessibility_;
  DesktopWindows& windows_;
  NativeLog& log_;
  std::map<int, std::vector<Element>> applications_;
};

class AutomationFixture {
 public:
  // `debug_lines`: whether the log keeps the native debug lines.
  explicit AutomationFixture(bool debug_lines = true)
      : accessibility(&clock),
        keys(&accessibility, &clipboard),
        captured(debug_lines),
        context(AutomationContext{accessibility, windows, keys, clipboard, gui, seams.seams(), captured.log(), clock,
                                  teardown_active,
                                  [this](bool enabled) { focus_watch.push_back(enabled); },
                                  {}, {}}),
        selection_reads(accessibility, windows, captured.log()),
        table(MakeAutomationMethodTable()) {
    context.selection_reads = &selection_reads;
  }

  uiruntime::MethodResult call(const std::string& method, uiruntime::ChannelValue argument = {});

  // A GTK-like application with a window and a focused text field in it.
  struct Field {
    Element application;
    Element element;
    WindowId window = 0;
  };
  Field addFocusedField(std::string text, FakeElementSpec spec = {}, int pid = 4242, WindowId window = 0x3a00007,
                        std::string toolkit = "GTK");

  FakeAutomationClock clock;
  FakeAccessibility accessibility;
  FakeDesktopWindows windows;
  FakeClipboard clipboard;
  FakeKeySender keys;
  InlineGuiThread gui;
  FakeSeams seams;
  runner::testing::CapturedLog captured;
  std::atomic<bool> teardown_active{false};
  std::vector<bool> focus_watch;
  AutomationContext context;
  FakeSelectionReads selection_reads;
  MethodTable table;
};

}  // namespace runner::text_automation::testing
