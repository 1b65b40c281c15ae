#pragma once
// FocusGuard: every write goes to the window in front, and the window in
// front can be the wrong one (this program's main window or its overlay,
// or a window a write pulled forward). Before a write ResolveFocusTarget
// names the window that should get the text, bringing the remembered
// target back when one of this program's windows is in front; after it
// (and between steps) RestoreTargetIfDrifted brings the target back when
// the foreground moved. Both read the active window back after asking for
// an activation: a target that is not in front gets nothing, and the
// caller answers false.
//
// Also the remembered target itself: SaveForegroundWindow and
// RestoreSavedForegroundWindow, and the shared helpers of the write
// methods (operation ids, the deadline-bounded pause).
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "runner/text_automation/automation_clock.h"
#include "runner/text_automation/desktop_windows.h"

namespace runner::text_automation {

struct AutomationContext;

// How long an activation may take to read back.
inline constexpr std::chrono::milliseconds kActivationBound{150};

struct FocusTarget {
  // False when the text must not be sent: one of this program's windows is
  // in front and the remembered target could not be brought back.
  bool ready = true;
  // The window that gets the text; nullopt when the desktop cannot say.
  std::optional<WindowId> window;
};

// The program's main window or its overlay host window.
bool IsOwnWindow(AutomationContext& context, std::optional<WindowId> window);

// A window's title as the native log shows it: its shape ("‹24 chars›";
// empty for no window). An EHR window's title can name the patient.
std::string WindowTitleForLog(AutomationContext& context, std::optional<WindowId> window);

FocusTarget ResolveFocusTarget(AutomationContext& context, std::string_view label);

// True when the target is in front afterwards, or when there is nothing to
// check (no target, a target gone, or one of this program's windows);
// false when it could not be brought back.
bool RestoreTargetIfDrifted(AutomationContext& context, std::optional<WindowId> target, std::string_view label);

// Remembers the window in front as the text target, with the element
// focused in it. False (and the previous target kept) when there is none,
// when it is one of this program's windows or belongs to this process.
bool SaveForegroundWindow(AutomationContext& context);
// The same for `window`, the one in front when the caller read it (on
// another thread, before this program's own window could take the front).
bool SaveTargetWindow(AutomationContext& context, std::optional<WindowId> window);
// The window manager's active window changed to `active`. A window of
// another program is remembered as the last one in front; this program's
// main window coming to the front makes that one the text target (saved
// as SaveTargetWindow saves it while the overlay is in EHR scratchpad
// mode, else the window alone), so that a click into the main window
// leaves the target where the user dictated before. The overlay coming to
// the front changes nothing.
void NoteActiveWindowChanged(AutomationContext& context, std::optional<WindowId> active);
// Asks for the remembered target to come to the front and gives it 50 ms;
// with `prefer_focus_child` the element focused at the save gets the focus
// again while it is still in that window. False only when there is no
// target or it is gone.
bool RestoreSavedForegroundWindow(AutomationContext& context, bool prefer_focus_child);
inline constexpr std::chrono::milliseconds kRestoreSettle{50};

// A write without a focused element: the remembered target, when it is not
// in front, is asked to come forward and given 50 ms (within `deadline`).
void BringBackSavedWindow(AutomationContext& context, std::optional<AutomationClock::time_point> deadline);

// A write's deadline: 350 ms after it read the clock at its start.
inline constexpr std::chrono::milliseconds kOperationBudget{350};
// The process-wide number of a write operation (the first is 1); it only
// numbers log lines.
std::uint64_t NextOperationId();
// Pauses (pumping events) for `duration`, never past `deadline`: false at
// once when the deadline has passed, else whether it is still ahead after
// the pause. Without a deadline the whole pause is made; a zero pause
// returns true at once.
bool SleepWithinDeadline(AutomationContext& context, std::optional<AutomationClock::time_point> deadline,
                         std::chrono::milliseconds duration);

}  // namespace runner::text_automation
