// This area's automation methods, registered in the channel's table: the
// remembered target window, the keyboard modes, the caret moves and the
// foreground applications.
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/focus/focus_area.h"
#include "runner/text_automation/focus/focus_guard.h"
#include "runner/text_automation/method_table.h"

namespace runner::text_automation {

void addFocusMethods(MethodTable& table) {
  table.install_operations = [](AutomationContext& context) {
    context.target_operations.restore_saved_foreground_window = [](AutomationContext& c, bool prefer_focus_child) {
      return RestoreSavedForegroundWindow(c, prefer_focus_child);
    };
    context.target_operations.restore_target_if_drifted = [](AutomationContext& c, std::optional<WindowId> target,
                                                             const char* method) {
      return RestoreTargetIfDrifted(c, target, method);
    };
  };
  table.add("saveFocusedWindow", [](AutomationContext& context, const uiruntime::ChannelValue&) {
    return uiruntime::MethodResult::success(SaveForegroundWindow(context));
  });
  table.add("restoreFocusedWindow", [](AutomationContext& context, const uiruntime::ChannelValue&) {
    return uiruntime::MethodResult::success(RestoreSavedForegroundWindow(context, false));
  });
  addCaretMethods(table);
  addModeMethods(table);
  addForegroundAppMethods(table);
}

}  // namespace runner::text_automation
