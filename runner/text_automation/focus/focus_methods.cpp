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
