#include "runner/text_automation/probe/probe_report.h"

#include <chrono>
#include <cstdio>

#include "base/utf.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/probe/probe_log.h"
#include "runner/text_automation/probe/probe_reads.h"
#include "runner/text_automation/probe/probe_tree.h"
#include "runner/text_automation/reads/focus_snapshot.h"

namespace runner::text_automation {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;

ProbeFocus FindProbeFocus(AutomationContext& context) {
  ProbeFocus focus;
  focus.window = context.windows.activeWindow();
  focus.element = FindFocusedElement(context, focus.window);
  return focus;
}

bool ProbeAutomationReady(AutomationContext& context) { return context.accessibility.reachable(); }

std::string FormatNativeWindow(std::optional<WindowId> window) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016llX", static_cast<unsigned long long>(window.value_or(0)));
  return text;
}

ChannelMap ProbeFocusedElement(AutomationContext& context, const std::string& trigger) {
  if (!ProbeAutomationReady(context)) return ChannelMap{{"trigger", trigger}, {"ok", false}, {"error", kProbeNotReady}};
  const ProbeFocus focus = FindProbeFocus(context);
  if (!focus.element) {
    return ChannelMap{{"trigger", trigger}, {"ok", false}, {"error", "GetFocusedElement failed"}, {"hresult", "0x00000000"}};
  }
  return BuildProbeReport(context, focus.element, trigger);
}

ChannelMap BuildFocusedScoped(AutomationContext& context, const Element& element) {
  Accessibility& accessibility = context.accessibility;
  std::vector<ChildText> children;
  const PatternRead caret_window = ReadCaretWindow(accessibility, element, kCaretWindowChars, kCaretWindowChars);
  const PatternRead children_read = ReadTextChildren(accessibility, element, children);
  ChannelList child_maps;
  for (const ChildText& child : children) {
    child_maps.push_back(ChannelMap{{"controlType", child.control_type},
                                    {"controlTypeName", ControlTypeName(child.control_type)},
                                    {"className", child.class_name},
                                    {"textLength", static_cast<std::int32_t>(child.text.size())},
                                    {"text", base::u32_to_utf8(child.text)}});
  }
  ChannelList descendants;
  for (const DescendantInfo& info : WalkDescendants(accessibility, element, kWalkMaxCount, kWalkMaxDepth)) {
    descendants.push_back(DescendantToMap(info));
  }
  const auto child_count = static_cast<std::int32_t>(child_maps.size());
  const auto descendant_count = static_cast<std::int32_t>(descendants.size());
  return ChannelMap{{"caretWindow", PatternReadToMap(caret_window)},
                    {"childrenRead", PatternReadToMap(children_read)},
                    {"children", std::move(child_maps)},
                    {"childCount", child_count},
                    {"descendants", std::move(descendants)},
                    {"descendantCount", descendant_count}};
}

ChannelMap BuildProbeReport(AutomationContext& context, const Element& element, const std::string& trigger) {
  Accessibility& accessibility = context.accessibility;
  const auto started = context.clock.now();
  ChannelMap report;
  report.set("trigger", trigger);
  const int control_type = ElementControlType(accessibility, element);
  report.set("elementName", accessibility.name(element).value_or(std::string()));
  report.set("className", ElementClassName(accessibility, element));
  report.set("controlType", control_type);
  report.set("controlTypeName", ControlTypeName(control_type));
  report.set("nativeHwnd", FormatNativeWindow(std::nullopt));

  const PatternRead text_read = ReadTextPattern(accessibility, element);
  const PatternRead value_read = ReadValuePattern(accessibility, element);
  report.set("supportsTextPattern", text_read.available);
  report.set("supportsValuePattern", value_read.available);
  report.set("textPattern", PatternReadToMap(text_read));
  report.set("valuePattern", PatternReadToMap(value_read));

  TextContainerResolution resolution;
  const Element container = ResolveTextContainer(accessibility, element, resolution);
  const PatternRead container_read = container ? ReadTextPattern(accessibility, container) : PatternRead{};
  report.set("textChild", TextChildToMap(resolution, container_read));
  report.set("focusedScoped", BuildFocusedScoped(context, element));

  const long long duration =
      std::chrono::duration_cast<std::chrono::milliseconds>(context.clock.now() - started).count();
  report.set("durationMs", static_cast<std::int32_t>(duration));
  report.set("ok", true);
  ProbeLog(context.log,
           "probe trigger=%s tp(avail=%d ok=%d len=%zu sel=[%d,%d]) vp(avail=%d ok=%d len=%zu) "
           "tc(method=%s len=%zu ph=%zu) durMs=%lld",
           trigger.c_str(), text_read.available, text_read.succeeded, text_read.text.size(),
           text_read.selection_start, text_read.selection_end, value_read.available, value_read.succeeded,
           value_read.text.size(), resolution.method.c_str(), container_read.text.size(),
           ScanPlaceholders(container_read.text).size(), duration);
  return report;
}

}  // namespace runner::text_automation
