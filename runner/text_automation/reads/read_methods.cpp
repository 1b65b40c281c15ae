// The read methods: the focused field's selection and the text around it.
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/method_table.h"

namespace runner::text_automation {

void addReadMethods(MethodTable& table) { (void)table; }

}  // namespace runner::text_automation
