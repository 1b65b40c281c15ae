#pragma once
// Which application is in front, named by its program file, and the
// application windows this program looks for and brings forward. Every
// name is a file name without a folder; "unknown" names a foreground
// application that cannot be determined.
#include <string>
#include <vector>

#include "runner/text_automation/desktop_windows.h"
#include "uiruntime/channel/channel_value.h"

namespace runner::text_automation {

struct AutomationContext;

// The program of the window's process, case kept; empty when the window or
// its process is gone.
std::string ExeNameOfWindow(AutomationContext& context, WindowId window);
// The program of the active window; "unknown" without one or when it
// cannot be read.
std::string GetForegroundAppExe(AutomationContext& context);
// The remembered target's program, else the foreground one; neither when
// it is unknown or this program.
std::string GetAnchoredForegroundAppExe(AutomationContext& context);
// {"exe", "documentKey", "titleShape", "windowId"}: all empty while one of
// this program's windows (or none) is in front.
uiruntime::ChannelMap ForegroundAppIdentity(AutomationContext& context);
// The lower-cased names among `names` that a running process has, each
// once.
std::vector<std::string> FindRunningApps(const std::vector<std::string>& names);
// The lower-cased names among `names` that own a user-facing window.
std::vector<std::string> FindAppsWithOpenWindows(AutomationContext& context, const std::vector<std::string>& names);
// Brings the first matching user-facing window forward (only the
// remembered target with `prefer_last_external`) and reads it back; its
// lower-cased program name, empty when none came to the front.
std::string BringMatchingAppWindowForward(AutomationContext& context, const std::vector<std::string>& names,
                                          bool prefer_last_external);

}  // namespace runner::text_automation
