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

// The text read of the desktop's text channel: no focused field found
// while the accessibility bus cannot be reached is that failure, not an
// empty desktop.
MethodResult answerRead(AutomationContext& context, std::optional<uiruntime::ChannelMap> map) {
  if (!map && !context.accessibility.reachable()) {
    return MethodResult::error("ACCESSIBILITY_UNREACHABLE", "The accessibility bus cannot be reached");
  }
  return answer(std::move(map));
}

}  // namespace

void addReadMethods(MethodTable& table) {
  table.add("getFocusedSelectionInfo", [](AutomationContext& context, const ChannelValue&) {
    return answer(GetFocusedSelectionInfo(context));
  });
  table.add("getFocusedTextInfo", [](AutomationContext& context, const ChannelValue& argument) {
    return answerRead(context, GetFocusedTextInfo(context, ReadTextInfoRequest(argument)));
  });
}

}  // namespace runner::text_automation
