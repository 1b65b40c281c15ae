// The foreground-application methods: which application is in front,
// which given ones run or have windows, bringing one forward, the default
// browser, and the sampler of the foreground application.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/ascii.h"
#include "runner/log/native_log.h"
#include "runner/text_automation/automation_context.h"
#include "runner/text_automation/channel_arguments.h"
#include "runner/text_automation/focus/focus_area.h"
#include "runner/text_automation/focus/focus_guard.h"
#include "runner/text_automation/foreground/default_browser.h"
#include "runner/text_automation/foreground/foreground_apps.h"
#include "runner/text_automation/foreground/process_executables.h"
#include "runner/text_automation/foreground/window_identity.h"
#include "runner/text_automation/method_table.h"

namespace runner::text_automation {

using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

namespace {

bool Contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

ChannelValue AsList(const std::vector<std::string>& names) {
  ChannelList list;
  for (const std::string& name : names) list.emplace_back(name);
  return list;
}

std::string WindowIdText(WindowId window) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", reinterpret_cast<void*>(static_cast<std::uintptr_t>(window)));
  return text;
}

bool Qualifies(const std::string& exe) { return !exe.empty() && exe != "unknown" && exe != GetSelfExeName(); }

}  // namespace

std::string ExeNameOfWindow(AutomationContext& context, WindowId window) {
  const std::optional<int> pid = context.windows.windowPid(window);
  if (!pid) return {};
  const std::optional<std::filesystem::path> exe = context.windows.executableOf(*pid);
  return exe ? exe->filename().string() : std::string();
}

std::string GetForegroundAppExe(AutomationContext& context) {
  const std::optional<WindowId> foreground = context.windows.activeWindow();
  if (!foreground) return "unknown";
  // No window on this desktop hosts another program's content, so there
  // are no child programs to look through.
  return ResolveFrameHostExe(ExeNameOfWindow(context, *foreground), {});
}

std::string GetAnchoredForegroundAppExe(AutomationContext& context) {
  const std::optional<WindowId> saved = context.target.saved_window;
  if (saved && context.windows.isWindow(*saved)) {
    const std::string exe = ExeNameOfWindow(context, *saved);
    if (Qualifies(exe)) return exe;
  }
  const std::string exe = GetForegroundAppExe(context);
  return Qualifies(exe) ? exe : std::string();
}

ChannelMap ForegroundAppIdentity(AutomationContext& context) {
  std::string exe, document_key, title_shape, window_id;
  const std::optional<WindowId> foreground = context.windows.activeWindow();
  if (foreground && !IsOwnWindow(context, foreground)) {
    exe = GetForegroundAppExe(context);
    window_id = WindowIdText(*foreground);
    const std::string title = IdentityTitle(context.windows.windowTitle(*foreground).value_or(""));
    if (!title.empty()) {
      document_key = TitleDocumentKey(title);
      title_shape = TitleShape(title);
    }
  }
  return ChannelMap{{"exe", exe}, {"documentKey", document_key}, {"titleShape", title_shape}, {"windowId", window_id}};
}

std::vector<std::string> FindRunningApps(const std::vector<std::string>& names) {
  std::vector<std::string> running;
  for (const std::string& exe : RunningExeNames()) {
    const std::string lowered = base::ascii_lower(exe);
    if (Contains(names, lowered) && !Contains(running, lowered)) running.push_back(lowered);
  }
  return running;
}

std::vector<std::string> FindAppsWithOpenWindows(AutomationContext& context, const std::vector<std::string>& names) {
  std::vector<std::string> found;
  if (names.empty()) return found;
  // Top-level windows in stacking order, the topmost first.
  for (WindowId window : context.windows.clientsTopFirst().value_or(std::vector<WindowId>{})) {
    if (IsOwnWindow(context, window) || !context.windows.isUserFacing(window)) continue;
    const std::string exe = base::ascii_lower(ExeNameOfWindow(context, window));
    if (!exe.empty() && Contains(names, exe) && !Contains(found, exe)) found.push_back(exe);
    if (found.size() >= names.size()) break;
  }
  return found;
}

std::string BringMatchingAppWindowForward(AutomationContext& context, const std::vector<std::string>& names,
                                          bool prefer_last_external) {
  std::optional<WindowId> candidate;
  const auto matches = [&](WindowId window) {
    return context.windows.isUserFacing(window) && Contains(names, base::ascii_lower(ExeNameOfWindow(context, window)));
  };
  if (prefer_last_external) {
    const std::optional<WindowId> saved = context.target.saved_window;
    if (saved && matches(*saved)) candidate = saved;
  } else {
    // The topmost matching window: the one the user last had in front.
    for (WindowId window : context.windows.clientsTopFirst().value_or(std::vector<WindowId>{})) {
      if (!IsOwnWindow(context, window) && matches(window)) {
        candidate = window;
        break;
      }
    }
  }
  if (!candidate) return {};
  // The activation shows a minimised window again.
  if (!context.windows.activate(*candidate, kActivationBound)) return {};
  if (context.target.main_window) context.windows.minimize(*context.target.main_window);
  return base::ascii_lower(ExeNameOfWindow(context, *candidate));
}

namespace {

ForegroundAppPoller& PollerOf(AutomationContext& context) {
  if (!context.foreground_poller) {
    context.foreground_poller =
        std::make_unique<ForegroundAppPoller>([&context] { return GetForegroundAppExe(context); }, GetSelfExeName());
  }
  return *context.foreground_poller;
}

}  // namespace

void addForegroundAppMethods(MethodTable& table) {
  table.add("getForegroundAppExe", [](AutomationContext& context, const ChannelValue&) {
    return MethodResult::success(GetForegroundAppExe(context));
  });
  table.add("findRunningApps", [](AutomationContext&, const ChannelValue& argument) {
    return MethodResult::success(AsList(FindRunningApps(ReadStringListArgument(argument))));
  });
  table.add("findAppsWithOpenWindows", [](AutomationContext& context, const ChannelValue& argument) {
    return MethodResult::success(AsList(FindAppsWithOpenWindows(context, ReadStringListArgument(argument))));
  });
  table.add("openDefaultBrowserWindow", [](AutomationContext& context, const ChannelValue&) {
    return MethodResult::success(OpenDefaultBrowserWindow(context.log));
  });
  table.add("bringAppWindowForward", [](AutomationContext& context, const ChannelValue& argument) {
    const ChannelMap* map = uiruntime::ArgumentMap(argument);
    const ChannelValue* exes = map == nullptr ? nullptr : map->find("exes");
    const std::vector<std::string> names = exes == nullptr ? std::vector<std::string>{} : uiruntime::ToStringList(*exes);
    return MethodResult::success(BringMatchingAppWindowForward(context, names, ReadFlag(map, "preferLastExternal")));
  });
  table.add("getAnchoredForegroundAppExe", [](AutomationContext& context, const ChannelValue&) {
    return MethodResult::success(GetAnchoredForegroundAppExe(context));
  });
  table.add("getForegroundApp", [](AutomationContext& context, const ChannelValue&) {
    return MethodResult::success(ForegroundAppIdentity(context));
  });
  table.add("startForegroundAppPolling", [](AutomationContext& context, const ChannelValue&) {
    PollerOf(context).StartForegroundAppPolling();
    return MethodResult::success(true);
  });
  table.add("collectForegroundAppSamples", [](AutomationContext& context, const ChannelValue&) {
    ChannelMap samples;
    for (const auto& [exe, count] : PollerOf(context).collect()) samples.set(exe, count);
    return MethodResult::success(std::move(samples));
  });
}

}  // namespace runner::text_automation
