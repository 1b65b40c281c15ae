#include "runner/text_automation/probe/uia_probe.h"

#include "base/utf.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/probe/background_edit.h"
#include "runner/text_automation/probe/probe_log.h"
#include "runner/text_automation/probe/probe_reads.h"
#include "runner/text_automation/probe/probe_report.h"
#include "runner/text_automation/probe/probe_tab.h"
#include "runner/text_automation/probe/probe_tree.h"

namespace runner::text_automation {

using uiruntime::ChannelMap;
using uiruntime::MethodCall;
using uiruntime::MethodResult;

namespace {

MethodResult enabledAnswer(bool enabled) { return MethodResult::success(ChannelMap{{"enabled", enabled}}); }

MethodResult notReady() { return MethodResult::error("UIA_NOT_READY", kProbeNotReady); }

MethodResult noFocus() { return MethodResult::error("NO_FOCUS", "GetFocusedElement failed"); }

}  // namespace

UiaProbe::UiaProbe(AutomationContext& context, std::unique_ptr<TabKeySource> tab_keys,
                   std::function<void(std::function<void()>)> post,
                   std::function<void(uiruntime::ChannelMap)> send_tab_probe)
    : context_(context),
      tab_keys_(std::move(tab_keys)),
      post_(std::move(post)),
      send_tab_probe_(std::move(send_tab_probe)) {
  ProbeLog(context_.log, "channel registered: %s", kUiaProbeChannel);
}

UiaProbe::~UiaProbe() {
  // No press reaches a probe that has gone.
  if (tab_keys_) tab_keys_->stop();
}

MethodResult UiaProbe::handleCall(const MethodCall& call) {
  // Anything but a map reads as an empty one.
  const ChannelMap* arguments = call.arguments.map();
  const std::string& method = call.method;
  if (method == "probeFocusedText") return MethodResult::success(ProbeFocusedElement(context_, "manual"));
  if (method == "setAutoSelectOnTab" || method == "setUseTextContainer" || method == "setBpeSimOnTab") {
    const bool enabled = ReadFlag(arguments, "enabled");
    std::atomic<bool>& flag = method == "setAutoSelectOnTab"    ? state_.auto_select_on_tab
                              : method == "setUseTextContainer" ? state_.use_text_container
                                                                : state_.bpe_sim_on_tab;
    flag.store(enabled);
    const char* name = method == "setAutoSelectOnTab"    ? "autoSelectOnTab"
                       : method == "setUseTextContainer" ? "useTextContainer"
                                                         : "bpeSimOnTab";
    ProbeLog(context_.log, "%s=%d", name, enabled ? 1 : 0);
    return enabledAnswer(enabled);
  }
  if (method == "selectRange") {
    const int start = ReadWindowInt(arguments, "start", -1);
    const int end = ReadWindowInt(arguments, "end", -1);
    if (start < 0 || end < start) return MethodResult::error("BAD_ARGS", "start/end required and end >= start");
    if (!ProbeAutomationReady(context_)) return notReady();
    const ProbeFocus focus = FindProbeFocus(context_);
    if (!focus.element) return noFocus();
    Element target = focus.element;
    if (state_.use_text_container.load()) {
      TextContainerResolution resolution;
      if (Element container = ResolveTextContainer(context_.accessibility, focus.element, resolution)) {
        target = std::move(container);
      }
    }
    const SelectRangeResult result = SelectRangeViaUia(context_, target, start, end);
    ProbeLog(context_.log, "manual selectRange [%d,%d) ok=%d actual=[%d,%d) err=%s", start, end, result.ok,
             result.actual_start, result.actual_end, result.error.c_str());
    return MethodResult::success(SelectResultToMap(result));
  }
  if (method == "setTabIntercept") return setTabIntercept(ReadFlag(arguments, "enabled"));
  if (method == "setBpeSimParams") {
    state_.sim_target = ReadOptionalString(arguments, "target");
    state_.sim_replacement = ReadOptionalString(arguments, "replacement");
    ProbeLog(context_.log, "setBpeSimParams target_len=%zu replacement_len=%zu",
             base::utf8_to_u32(state_.sim_target).size(), base::utf8_to_u32(state_.sim_replacement).size());
    return MethodResult::success(
        ChannelMap{{"targetLength", static_cast<std::int32_t>(state_.sim_target.size())},
                   {"replacementLength", static_cast<std::int32_t>(state_.sim_replacement.size())}});
  }
  if (method == "simulateBackgroundEdit") {
    const std::string target = ReadOptionalString(arguments, "target");
    if (target.empty()) return MethodResult::error("BAD_ARGS", "target required");
    if (!ProbeAutomationReady(context_)) return notReady();
    const ProbeFocus focus = FindProbeFocus(context_);
    if (!focus.element) return noFocus();
    return MethodResult::success(RunBackgroundEditSimulation(context_, focus.element, target,
                                                             ReadOptionalString(arguments, "replacement"), "manual"));
  }
  return MethodResult::notImplemented();
}

MethodResult UiaProbe::setTabIntercept(bool enabled) {
  state_.tab_intercept.store(enabled);
  if (enabled) {
    state_.forgetTracking();
    context_.seams.probe_tab_override.setOverride(true);
    if (tab_keys_ && !tab_keys_->running()) {
      if (tab_keys_->start([this](bool shift) { onTabPressed(shift); })) ProbeLog(context_.log, "hook installed");
    }
    return enabledAnswer(true);
  }
  removeTabKeys();
  context_.seams.probe_tab_override.setOverride(false);
  state_.forgetTracking();
  return enabledAnswer(false);
}

void UiaProbe::removeTabKeys() {
  if (!tab_keys_ || !tab_keys_->running()) return;
  tab_keys_->stop();
  ProbeLog(context_.log, "hook uninstalled");
}

void UiaProbe::onTabPressed(bool shift) {
  if (!state_.tab_intercept.load()) return;
  bool idle = false;
  if (!state_.tab_busy.compare_exchange_strong(idle, true)) return;
  post_([this, shift] {
    ChannelMap answer = RunProbeTab(state_, context_, shift);
    // Free before the answer leaves: a Tab pressed as soon as the answer is
    // seen is the next probe's, not a busy one's.
    state_.tab_busy.store(false);
    if (send_tab_probe_) send_tab_probe_(std::move(answer));
  });
}

void UiaProbe::shutdown() {
  removeTabKeys();
  state_.tab_intercept.store(false);
  state_.auto_select_on_tab.store(false);
  state_.use_text_container.store(false);
  state_.bpe_sim_on_tab.store(false);
  state_.forgetTracking();
  context_.seams.probe_tab_override.setOverride(false);
  send_tab_probe_ = nullptr;
}

}  // namespace runner::text_automation
