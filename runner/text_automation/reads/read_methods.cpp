// The read methods: the focused field's selection and the text around it.
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/method_table.h"
#include "runner/text_automation/reads/focused_reads.h"

namespace runner::text_automation {

using uiruntime::ChannelValue;
using uiruntime::MethodResult;

namespace {

MethodResult answer(std::optional<uiruntime::ChannelMap> map) {
  return map ? MethodResult::success(std::move(*map)) : MethodResult::success();
}

}  // namespace

void addReadMethods(MethodTable& table) {
  table.add("getFocusedSelectionInfo", [](AutomationContext& context, const ChannelValue&) {
    return answer(GetFocusedSelectionInfo(context));
  });
  table.add("getFocusedTextInfo", [](AutomationContext& context, const ChannelValue& argument) {
    return answer(GetFocusedTextInfo(context, ReadTextInfoRequest(argument)));
  });
}

}  // namespace runner::text_automation
