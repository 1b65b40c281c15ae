// This area's automation methods, registered in the channel's table.
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/method_table.h"
#include "runner/text_automation/selection/automation_selection_environment.h"
#include "runner/text_automation/selection/selection_calls.h"

namespace runner::text_automation {

void addSelectionMethods(MethodTable& table) {
  table.add("selectNearestPlaceholder", [](AutomationContext& context, const uiruntime::ChannelValue& argument) {
    auto request = DecodeNearestPlaceholder(argument);
    if (auto* refused = std::get_if<uiruntime::MethodResult>(&request)) return *refused;
    AutomationSelectionEnvironment env(context);
    return uiruntime::MethodResult::success(
        RunSelectNearestPlaceholder(env, std::get<NearestPlaceholderRequest>(request)));
  });
  table.add("setSelectionByText", [](AutomationContext& context, const uiruntime::ChannelValue& argument) {
    auto request = DecodeSelectByText(argument);
    if (auto* refused = std::get_if<uiruntime::MethodResult>(&request)) return *refused;
    AutomationSelectionEnvironment env(context);
    return uiruntime::MethodResult::success(RunSelectByText(env, std::get<SelectByTextRequest>(request)).toValue());
  });
  table.add("setSelection", [](AutomationContext& context, const uiruntime::ChannelValue& argument) {
    auto request = DecodeSetSelection(argument);
    if (auto* refused = std::get_if<uiruntime::MethodResult>(&request)) return *refused;
    AutomationSelectionEnvironment env(context);
    return RunSetSelection(env, std::get<SetSelectionRequest>(request));
  });
}

}  // namespace runner::text_automation
