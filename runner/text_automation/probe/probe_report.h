#pragma once
// The probe's report of what the accessibility tree shows of the focused
// field: the element's identity, its document and value reads, the text
// container it belongs to, a window around the caret, its embedded
// children's text and a bounded walk of its subtree, with the time taken.
#include <optional>
#include <string>

#include "runner/text_automation/accessibility.h"
#include "runner/text_automation/desktop_windows.h"
#include "uiruntime/channel/channel_value.h"

namespace runner::text_automation {

struct AutomationContext;

// The element focused in the active window, with that window.
struct ProbeFocus {
  Element element;
  std::optional<WindowId> window;
};
ProbeFocus FindProbeFocus(AutomationContext& context);

// Whether the accessibility bus can be asked at all: without it every probe
// answers kProbeNotReady rather than a missing focus, which would send the
// caller looking at the field instead of the session.
bool ProbeAutomationReady(AutomationContext& context);
inline constexpr const char* kProbeNotReady = "UIA not initialized";

// The focused element's report, {"trigger", "ok": false, "error":
// kProbeNotReady} without the bus, or {"trigger", "ok": false, "error":
// "GetFocusedElement failed", "hresult"} when there is none.
uiruntime::ChannelMap ProbeFocusedElement(AutomationContext& context, const std::string& trigger);
// An element on this desktop owns no window of its own: its "nativeHwnd"
// is the null window's ("0x" and sixteen zeros).
uiruntime::ChannelMap BuildProbeReport(AutomationContext& context, const Element& element,
                                       const std::string& trigger);
uiruntime::ChannelMap BuildFocusedScoped(AutomationContext& context, const Element& element);

// "0x" and the window as sixteen upper-case hexadecimal digits.
std::string FormatNativeWindow(std::optional<WindowId> window);

inline constexpr int kCaretWindowChars = 512;

}  // namespace runner::text_automation
