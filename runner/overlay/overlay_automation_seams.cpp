#include "runner/overlay/overlay_automation_seams.h"

#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/focus/focus_guard.h"

namespace runner {

std::optional<text_automation::WindowId> OverlayAutomationSeams::overlayHostWindow() const {
  const std::uint32_t window = state_.host_window.load();
  if (window == 0) return std::nullopt;
  return text_automation::WindowId{window};
}

void AutomationFocusReturnTarget::save() {
  if (!post_) return;
  const std::optional<text_automation::WindowId> in_front = foreground_ ? foreground_() : std::nullopt;
  post_([in_front](text_automation::AutomationContext& context) {
    if (in_front) {
      text_automation::SaveTargetWindow(context, in_front);
    } else {
      text_automation::SaveForegroundWindow(context);
    }
  });
}

void AutomationFocusReturnTarget::restore(bool prefer_focus_child) {
  if (!post_) return;
  post_([prefer_focus_child](text_automation::AutomationContext& context) {
    text_automation::RestoreSavedForegroundWindow(context, prefer_focus_child);
  });
}

}  // namespace runner
