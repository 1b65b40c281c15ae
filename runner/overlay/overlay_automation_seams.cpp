#include "runner/overlay/overlay_automation_seams.h"

#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/focus/focus_guard.h"
#include "runner/text_automation/foreground/window_identity.h"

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

void AutomationFocusReturnTarget::returnFromOverlay(bool restore_target) {
  if (!post_) return;
  const std::optional<text_automation::WindowId> in_front = foreground_ ? foreground_() : std::nullopt;
  post_([in_front, restore_target](text_automation::AutomationContext& context) {
    const text_automation::WindowHandle front = in_front.value_or(0);
    const text_automation::WindowHandle chosen = text_automation::PickFocusReturnWindow(
        front, context.seams.overlay.overlayHostWindow().value_or(0), context.target.saved_window.value_or(0),
        restore_target);
    if (chosen != front) text_automation::RestoreSavedForegroundWindow(context, true);
  });
}

void AutomationFocusReturnTarget::saveLastActive() {
  if (!post_) return;
  post_([](text_automation::AutomationContext& context) {
    if (context.target.last_foreign_active) text_automation::SaveTargetWindow(context, context.target.last_foreign_active);
  });
}

void AutomationFocusReturnTarget::restore(bool prefer_focus_child) {
  if (!post_) return;
  post_([prefer_focus_child](text_automation::AutomationContext& context) {
    text_automation::RestoreSavedForegroundWindow(context, prefer_focus_child);
  });
}

}  // namespace runner
