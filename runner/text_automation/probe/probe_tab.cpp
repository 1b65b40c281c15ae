#include "runner/text_automation/probe/probe_tab.h"

#include <algorithm>
#include <limits>

#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/probe/background_edit.h"
#include "runner/text_automation/probe/probe_log.h"
#include "runner/text_automation/probe/probe_report.h"
#include "runner/text_automation/probe/probe_tree.h"

namespace runner::text_automation {

using uiruntime::ChannelMap;

namespace {

int wrapIndex(int index, int count) {
  if (index < 0) return count - 1;
  if (index >= count) return 0;
  return index;
}

bool spansExactly(const std::vector<BracketPlaceholder>& placeholders, int start, int end) {
  return std::any_of(placeholders.begin(), placeholders.end(),
                     [&](const BracketPlaceholder& p) { return p.start == start && p.end == end; });
}

// Selects a placeholder of the element's text; what it did goes into the
// answer (which becomes the report taken after the selection when it
// succeeded).
void autoSelect(ProbeState& state, AutomationContext& context, const Element& element, bool shift, bool reused,
                ChannelMap& answer) {
  Accessibility& accessibility = context.accessibility;
  Element select_target = element;
  if (state.use_text_container.load()) {
    TextContainerResolution resolution;
    if (Element container = ResolveTextContainer(accessibility, element, resolution)) select_target = container;
  }
  const PatternRead read = ReadTextPattern(accessibility, select_target);
  const bool from_value = read.text.empty();
  const std::u32string text = from_value ? ReadValuePattern(accessibility, select_target).text : read.text;
  const std::vector<BracketPlaceholder> placeholders = ScanPlaceholders(text);
  const int n = static_cast<int>(placeholders.size());
  ChannelMap auto_select{{"attempted", true}, {"placeholderCount", n}};
  if (n == 0) {
    auto_select.set("error", "no placeholders in text");
    answer.set("autoSelect", std::move(auto_select));
    return;
  }
  const int sel_start = from_value || !read.selection_present ? -1 : read.selection_start;
  const int sel_end = from_value || !read.selection_present ? -1 : read.selection_end;
  int target = -1;
  const char* cycle_source = "selection";
  if (state.tracked_index >= 0 && state.tracked_count == n) {
    target = wrapIndex(shift ? state.tracked_index - 1 : state.tracked_index + 1, n);
    cycle_source = "tracked_index";
  } else {
    target = PickPlaceholder(placeholders, sel_start, sel_end, shift);
  }
  const char* picker_mode =
      sel_start >= 0 && sel_start != sel_end && spansExactly(placeholders, sel_start, sel_end) ? "continuation" : "fresh";
  auto_select.set("cycleSource", cycle_source);
  auto_select.set("prevIndex", state.tracked_index);
  auto_select.set("selStart", sel_start);
  auto_select.set("selEnd", sel_end);
  auto_select.set("pickerMode", picker_mode);
  auto_select.set("targetIndex", target);
  if (target < 0) {
    auto_select.set("error", "no placeholder found");
    answer.set("autoSelect", std::move(auto_select));
    return;
  }
  const BracketPlaceholder& chosen = placeholders[static_cast<std::size_t>(target)];
  const SelectRangeResult result = SelectRangeViaUia(context, select_target, chosen.start, chosen.end);
  auto_select.set("select", SelectResultToMap(result));
  state.tracked_index = target;
  state.tracked_count = n;
  ProbeLog(context.log, "tab.autoSelect mode=%s sel=[%d,%d) target=#%d [%d,%d) ok=%d actual=[%d,%d) err=%s",
           picker_mode, sel_start, sel_end, target, chosen.start, chosen.end, result.ok, result.actual_start,
           result.actual_end, result.error.c_str());
  if (result.ok) {
    answer = BuildProbeReport(context, element, "tab.afterSelect");
    answer.set("shift", shift);
    answer.set("autoSelect", std::move(auto_select));
    answer.set("reusedLastTarget", reused);
  } else {
    answer.set("autoSelect", std::move(auto_select));
  }
}

}  // namespace

int PickPlaceholder(const std::vector<BracketPlaceholder>& placeholders, int selection_start, int selection_end,
                    bool backwards) {
  if (placeholders.empty()) return -1;
  const int count = static_cast<int>(placeholders.size());
  const int s = std::max(selection_start, 0);
  if (selection_end >= 0 && s != selection_end) {
    for (int i = 0; i < count; ++i) {
      const BracketPlaceholder& p = placeholders[static_cast<std::size_t>(i)];
      if (p.start == s && p.end == selection_end) return wrapIndex(backwards ? i - 1 : i + 1, count);
    }
  }
  int best = -1;
  int best_distance = std::numeric_limits<int>::max();
  for (int i = 0; i < count; ++i) {
    const BracketPlaceholder& p = placeholders[static_cast<std::size_t>(i)];
    const int distance = s < p.start ? p.start - s : (s > p.end ? s - p.end : 0);
    if (distance < best_distance || (distance == best_distance && !backwards)) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

ChannelMap RunProbeTab(ProbeState& state, AutomationContext& context, bool shift) {
  if (state.bpe_sim_on_tab.load()) {
    // The rehearsal's answer carries no "shift".
    if (!ProbeAutomationReady(context)) return ChannelMap{{"trigger", "tab"}, {"ok", false}, {"error", kProbeNotReady}};
    const ProbeFocus focus = FindProbeFocus(context);
    if (!focus.element) return ChannelMap{{"trigger", "tab"}, {"ok", false}, {"error", "GetFocusedElement failed"}};
    return RunBackgroundEditSimulation(context, focus.element, state.sim_target, state.sim_replacement, "tab");
  }
  ChannelMap answer{{"trigger", "tab"}, {"shift", shift}};
  if (!ProbeAutomationReady(context)) {
    answer.set("ok", false);
    answer.set("error", kProbeNotReady);
    return answer;
  }
  const ProbeFocus focus = FindProbeFocus(context);
  if (!focus.element) {
    answer.set("ok", false);
    answer.set("error", "GetFocusedElement failed");
    return answer;
  }
  Accessibility& accessibility = context.accessibility;
  Element element = focus.element;
  bool reused = false;
  bool readable = HasReadableText(accessibility, element);
  if (!readable && state.last_text_target && HasReadableText(accessibility, state.last_text_target)) {
    element = state.last_text_target;
    reused = true;
    readable = true;
    ProbeLog(context.log, "tab: focus drifted to a textless element — reusing the last probed text target");
  }
  answer = BuildProbeReport(context, element, "tab");
  answer.set("shift", shift);
  answer.set("reusedLastTarget", reused);
  if (readable) state.last_text_target = element;
  if (state.auto_select_on_tab.load()) autoSelect(state, context, element, shift, reused, answer);
  return answer;
}

}  // namespace runner::text_automation
