#pragma once
// What every automation method gets: the desktop's accessibility tree and
// windows, the key sender and clipboard, the seams to other parts of the
// program, the remembered target window, the native log and the clock.
// Lives on the automation thread; methods run one at a time, so nothing in
// it needs a lock.
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "runner/text_automation/accessibility.h"
#include "runner/text_automation/automation_clock.h"
#include "runner/text_automation/clipboard_bridge.h"
#include "runner/text_automation/desktop_windows.h"
#include "runner/text_automation/foreground/foreground_app_poller.h"
#include "runner/text_automation/gui_thread.h"
#include "runner/text_automation/key_sender.h"
#include "runner/text_automation/reads/own_focus.h"
#include "runner/text_automation/seams/seams.h"

namespace runner {
class NativeLog;
}

namespace runner::text_automation {

// The window the user dictates into, remembered and brought back.
struct TargetWindowState {
  std::optional<WindowId> saved_window;
  // The element focused inside the saved window when it was saved.
  Element saved_focus_child;
  // The module's own window is the text target.
  bool in_app_text_target_active = false;
  // Never remembered as targets.
  std::optional<WindowId> main_window;
  // The last window of another program the window manager made active.
  std::optional<WindowId> last_foreign_active;
};

struct RememberedFocus;  // reads/focus_snapshot.h
class SelectionReads;   // reads/selection_read.h

// What the reads keep from one call to the next: the accessible
// applications of each process seen (a process keeps them while it runs)
// and what the last read learnt of the element it found, which does not
// change while that element stays the same object. A field the module
// reads again and again then costs the calls its text and selection need.
struct FocusMemo {
  std::map<int, std::vector<Element>> applications;
  std::shared_ptr<RememberedFocus> last;
};

struct AutomationContext {
  Accessibility& accessibility;
  DesktopWindows& windows;
  KeySender& keys;
  ClipboardBridge& clipboard;
  GuiThread& gui;
  AutomationSeams seams;
  NativeLog& log;
  const AutomationClock& clock;
  // MainWindowTeardownActive.
  const std::atomic<bool>& teardown_active;
  // Installs (true) or removes (false) the focus hooks; posted to the GUI
  // thread by the program.
  std::function<void(bool enabled)> set_focus_watch;

  TargetWindowState target;

  // Target-window operations the focus area provides; other areas call
  // them through the context. Unset, restoring answers false and the drift
  // check does nothing.
  struct TargetOperations {
    std::function<bool(AutomationContext& context, bool prefer_focus_child)> restore_saved_foreground_window;
    // False when the target could not be brought back to the front.
    std::function<bool(AutomationContext& context, std::optional<WindowId> foreground, const char* method)>
        restore_target_if_drifted;
  };
  TargetOperations target_operations;

  // Pumps accessibility events until `done` holds or `bound` has passed on
  // the clock; true when `done` held.
  bool waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound);
  // Pumps events for `duration` (pacing between key events, settle waits).
  void pause(std::chrono::milliseconds duration);

  bool RestoreSavedForegroundWindow(bool prefer_focus_child);
  bool RestoreTargetIfDrifted(std::optional<WindowId> foreground, const char* method);

  // Foreground applications: the sampler between startForegroundAppPolling
  // and collectForegroundAppSamples (made on first use; it goes first, so
  // its thread never outlives what it reads).
  std::unique_ptr<ForegroundAppPoller> foreground_poller = nullptr;

  FocusMemo focus_memo = {};
  // The focus of this process's own window without a walk over the bus
  // (reads/own_focus.h); unset, the bus is walked as for any program.
  OwnFocusReader own_focus = {};

  // The write checks' selection reads (reads/selection_read.h); not owned.
  SelectionReads* selection_reads = nullptr;
};

}  // namespace runner::text_automation
