/*
 * Waits on the context's clock while accessibility events keep being pumped, and forwards
 * target-window operations to callbacks that may be unset.
 */
#include "runner/text_automation/automation_context.h"

#include <algorithm>

namespace runner::text_automation {

namespace {
// Long enough not to spin, short enough that a condition set by something
// other than an event is seen promptly.
constexpr std::chrono::milliseconds kPumpSlice{5};
}  // namespace

bool AutomationContext::waitUntil(const std::function<bool()>& done, std::chrono::milliseconds bound) {
  const AutomationClock::time_point deadline = clock.now() + bound;
  // The condition is tested before the deadline, so a zero bound still answers true when it
  // already holds.
  while (!done()) {
    const AutomationClock::time_point now = clock.now();
    if (now >= deadline) return false;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    // With 12 ms left the slice is 5 ms; with less than 1 ms left the cast gives 0, which the
    // clamp raises to 1.
    accessibility.pumpEvents(std::clamp(left, std::chrono::milliseconds(1), kPumpSlice));
  }
  return true;
}

void AutomationContext::pause(std::chrono::milliseconds duration) {
  // A condition that never holds makes the deadline the one way out, so the false result is
  // expected and dropped.
  waitUntil([] { return false; }, duration);
}

bool AutomationContext::RestoreSavedForegroundWindow(bool prefer_focus_child) {
  return target_operations.restore_saved_foreground_window &&
         target_operations.restore_saved_foreground_window(*this, prefer_focus_child);
}

bool AutomationContext::RestoreTargetIfDrifted(std::optional<WindowId> foreground, const char* method) {
  return !target_operations.restore_target_if_drifted ||
         target_operations.restore_target_if_drifted(*this, foreground, method);
}

}  // namespace runner::text_automation
