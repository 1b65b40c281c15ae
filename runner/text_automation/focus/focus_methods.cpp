// This area's automation methods, registered in the channel's table.
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/method_table.h"

namespace runner::text_automation {

void addFocusMethods(MethodTable& table) { (void)table; }

}  // namespace runner::text_automation
