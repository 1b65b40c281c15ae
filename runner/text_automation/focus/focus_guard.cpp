#include "runner/text_automation/focus/focus_guard.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "base/text_forms.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/reads/focus_snapshot.h"

namespace runner::text_automation {

namespace {

// A window as the log lines show it ("0x%08x").
unsigned WindowForLog(std::optional<WindowId> window) { return window.value_or(0); }

}  // namespace

std::string WindowTitleForLog(AutomationContext& context, std::optional<WindowId> window) {
  if (!window) return {};
  return base::text_shape(context.windows.windowTitle(*window).value_or(""));
}

bool IsOwnWindow(AutomationContext& context, std::optional<WindowId> window) {
  if (!window) return false;
  if (context.target.main_window == window) return true;
  return context.seams.overlay.overlayHostWindow() == window;
}

FocusTarget ResolveFocusTarget(AutomationContext& context, std::string_view label) {
  const std::string name(label);
  const std::optional<WindowId> foreground = context.windows.activeWindow();
  const std::optional<WindowId> overlay = context.seams.overlay.overlayHostWindow();
  const bool is_main = foreground && context.target.main_window == foreground;
  const bool is_overlay = foreground && overlay == foreground;
  if (context.target.in_app_text_target_active) {
    if (is_main) {
      context.log.NativeLogPrintf("[FocusGuard] %s: in-app text target active — keeping main window", name.c_str());
      return FocusTarget{true, foreground};
    }
    if (!is_overlay) return FocusTarget{true, foreground};
  } else if (!is_main && !is_overlay) {
    return FocusTarget{true, foreground};
  }

  const std::optional<WindowId> saved = context.target.saved_window;
  if (!saved || !context.windows.isWindow(*saved)) {
    context.log.NativeLogPrintf("[FocusGuard] %s: Foreground is own window (0x%08x) but no saved target available",
                                name.c_str(), WindowForLog(foreground));
    return FocusTarget{true, foreground};
  }
  const std::string title = WindowTitleForLog(context, saved);
  context.log.NativeLogPrintf("[FocusGuard] %s: Foreground is own window (0x%08x), restoring saved target '%s' (0x%08x)",
                              name.c_str(), WindowForLog(foreground), title.c_str(), WindowForLog(saved));
  if (!context.windows.activate(*saved, kActivationBound)) {
    // The text would land in this program's own window.
    context.log.NativeLogPrintf("[FocusGuard] %s: saved target (0x%08x) did not come to the front; nothing is sent",
                                name.c_str(), WindowForLog(saved));
    return FocusTarget{false, saved};
  }
  return FocusTarget{true, saved};
}

bool RestoreTargetIfDrifted(AutomationContext& context, std::optional<WindowId> target, std::string_view label) {
  if (!target || IsOwnWindow(context, target)) return true;
  // The target in front is no drift (and a window); only one that is not
  // is asked after. The window last announced answers first, so that the
  // check after each read of a polled field costs no trip to the server; a
  // change of a moment ago it has not heard yet is the next check's.
  if (context.windows.announcedActiveWindow() == target) return true;
  const std::optional<WindowId> foreground = context.windows.activeWindow();
  if (foreground == target || !context.windows.isWindow(*target)) return true;
  const std::string name(label);
  const std::string current = WindowTitleForLog(context, foreground);
  const std::string expected = WindowTitleForLog(context, target);
  context.log.NativeLogPrintf(
      "[FocusGuard] %s: DRIFT DETECTED — current='%s' (0x%08x), expected='%s' (0x%08x), restoring", name.c_str(),
      current.c_str(), WindowForLog(foreground), expected.c_str(), WindowForLog(target));
  if (context.windows.activate(*target, kActivationBound)) return true;
  context.log.NativeLogPrintf("[FocusGuard] %s: activation did not read back, asking once more", name.c_str());
  if (context.windows.activate(*target, kActivationBound)) return true;
  context.log.NativeLogPrintf("[FocusGuard] %s: target (0x%08x) still not in front", name.c_str(), WindowForLog(target));
  return false;
}

bool SaveForegroundWindow(AutomationContext& context) {
  return SaveTargetWindow(context, context.windows.activeWindow());
}

// The save and restore lines are debug lines: they come with every focus
// change and overlay grant, and matter only to someone following the program.
bool SaveTargetWindow(AutomationContext& context, std::optional<WindowId> foreground) {
  if (!foreground || IsOwnWindow(context, foreground)) return false;
  if (context.windows.windowPid(*foreground) == static_cast<int>(::getpid())) return false;
  context.target.saved_window = foreground;
  context.target.saved_focus_child = FindFocusedElement(context, foreground);
  // For someone following the program at the debug output, never for the
  // log file.
  context.log.WriteDebugOutput("[UIAutomation] Saved foreground window: " + WindowTitleForLog(context, foreground));
  return true;
}

void NoteActiveWindowChanged(AutomationContext& context, std::optional<WindowId> active) {
  if (!active) return;
  if (context.target.main_window != active) {
    if (!IsOwnWindow(context, active) && context.windows.windowPid(*active) != static_cast<int>(::getpid())) {
      context.target.last_foreign_active = active;
    }
    return;
  }
  const std::optional<WindowId> previous = context.target.last_foreign_active;
  if (!previous || !context.windows.isWindow(*previous)) return;
  if (context.seams.overlay.ehrScratchpadMode()) {
    SaveTargetWindow(context, previous);
  } else {
    // The element focused in another window must not get the focus back
    // when this one is restored.
    if (context.target.saved_window != previous) context.target.saved_focus_child = Element{};
    context.target.saved_window = previous;
  }
  // A line for someone following the program at the debug output, never
  // for the log file.
  context.log.WriteDebugOutput("[UIAutomation] Auto-saved previous window on WM_ACTIVATEAPP: " +
                               WindowTitleForLog(context, previous));
}

bool RestoreSavedForegroundWindow(AutomationContext& context, bool prefer_focus_child) {
  const std::optional<WindowId> saved = context.target.saved_window;
  if (!saved || !context.windows.isWindow(*saved)) {
    context.log.WriteDebugOutput("[UIAutomation] No valid last window to restore focus to");
    return false;
  }
  context.log.WriteDebugOutput("[UIAutomation] Restoring focus to: " + WindowTitleForLog(context, saved));
  // Asked for, not waited for: the pause below is the window's time to
  // come forward, whatever the window manager makes of the request.
  context.windows.activate(*saved, std::chrono::milliseconds::zero());
  // The element focused at the save is inside the saved window while its
  // application still knows it.
  const Element& child = context.target.saved_focus_child;
  if (prefer_focus_child && child && context.accessibility.states(child).has_value()) {
    context.accessibility.grabFocus(child);
  }
  context.pause(kRestoreSettle);
  return true;
}

void BringBackSavedWindow(AutomationContext& context, std::optional<AutomationClock::time_point> deadline) {
  const std::optional<WindowId> saved = context.target.saved_window;
  if (!saved || context.windows.activeWindow() == saved) return;
  context.windows.activate(*saved, std::chrono::milliseconds::zero());
  SleepWithinDeadline(context, deadline, kRestoreSettle);
}

std::uint64_t NextOperationId() {
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1);
}

bool SleepWithinDeadline(AutomationContext& context, std::optional<AutomationClock::time_point> deadline,
                         std::chrono::milliseconds duration) {
  if (duration <= std::chrono::milliseconds::zero()) return true;
  if (!deadline) {
    context.pause(duration);
    return true;
  }
  const AutomationClock::time_point now = context.clock.now();
  if (now >= *deadline) return false;
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - now);
  context.pause(std::min(duration, std::max(left, std::chrono::milliseconds(1))));
  return context.clock.now() < *deadline;
}

}  // namespace runner::text_automation
