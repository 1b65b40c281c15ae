#include "app/targets/ehr_windows/ehr_window_switcher.h"

#include <algorithm>
#include <exception>

#include "app/injection/datasources/local_text_datasource.h"
#include "app/shell/controls/url_launcher_service.h"

namespace app {
namespace {

List<Text> textList(const std::vector<std::string>& names) {
  std::vector<Text> out;
  out.reserve(names.size());
  for (const std::string& name : names) out.push_back(toText(name));
  return List<Text>(std::move(out));
}

EhrWindowStep bringForward(const std::vector<std::string>& apps, bool lastUsedOnly) {
  return EhrWindowStepBringAppForward({.apps = textList(apps), .lastUsedOnly = lastUsedOnly});
}

template <class Names>
std::vector<std::string> runningOf(const Names& names, const std::set<std::string>& running) {
  std::vector<std::string> out;
  for (const auto& name : names) {
    if (running.contains(std::string(name))) out.emplace_back(name);
  }
  return out;
}

}  // namespace

std::vector<EhrWindowStep> planEhrWindowSteps(bool defaultBrowserFallback,
                                              const std::optional<std::string>& defaultBrowserExe,
                                              const std::set<std::string>& running, const SiteEhrProfile& profile) {
  const std::vector<std::string> viewers = runningOf(remoteViewerProcessNames(), running);
  const std::vector<std::string> ehrApps = runningOf(profile.ehrProgramNames(), running);
  const std::vector<std::string> browsers = runningOf(browserProcessNames(), running);
  const bool nothingRunning = viewers.empty() && ehrApps.empty() && browsers.empty();
  const std::optional<QString> address = profile.ehrSignInAddress();

  std::vector<EhrWindowStep> steps;
  if (!viewers.empty()) steps.push_back(bringForward(viewers, false));
  if (!ehrApps.empty()) steps.push_back(bringForward(ehrApps, false));
  if (!browsers.empty()) steps.push_back(bringForward(browsers, true));
  if (defaultBrowserExe && std::find(browsers.begin(), browsers.end(), *defaultBrowserExe) != browsers.end()) {
    steps.push_back(bringForward({*defaultBrowserExe}, false));
  }
  if (!browsers.empty()) steps.push_back(bringForward(browsers, false));
  if (nothingRunning && address) {
    steps.push_back(EhrWindowStepOpenInBrowser({.address = address->toStdU32String()}));
  } else if (nothingRunning && defaultBrowserFallback && profile.hasDareduzivEhr()) {
    steps.push_back(EhrWindowStepOpenDefaultBrowser());
  }
  return steps;
}

QCoro::Task<std::set<std::string>> EhrAppWindowControl::findRunningApps(std::vector<std::string> names) {
  return local_.findRunningApps(std::move(names));
}

QCoro::Task<std::set<std::string>> EhrAppWindowControl::findAppsWithOpenWindows(std::vector<std::string> names) {
  return local_.findAppsWithOpenWindows(std::move(names));
}

QCoro::Task<std::optional<std::string>> EhrAppWindowControl::bringAppWindowForward(std::vector<std::string> apps,
                                                                                   bool lastUsedOnly) {
  std::optional<std::string> brought;
  try {
    QCoro::Task<std::optional<std::string>> bringing = local_.bringAppWindowForward(std::move(apps), lastUsedOnly);
    brought = co_await std::move(bringing);
  } catch (const std::exception&) {
    // The datasource has logged it; the switcher moves on to its next step.
    brought.reset();
  }
  if (brought && brought->empty()) brought.reset();
  co_return brought;
}

QCoro::Task<bool> EhrAppWindowControl::openDefaultBrowserWindow() { return local_.openDefaultBrowserWindow(); }

void EhrAppWindowControl::minimizeMainWindow() {
  if (minimize_) minimize_();
}

QCoro::Task<std::optional<std::string>> RegistryReader::defaultBrowserExe() {
  if (!enabled_ || !query_) co_return std::nullopt;
  QCoro::Task<std::optional<std::string>> asking = query_();
  std::optional<std::string> exe = co_await std::move(asking);
  if (exe && exe->empty()) exe.reset();
  co_return exe;
}

EhrWindowSwitcher::EhrWindowSwitcher(EhrAppWindowControl& appControl, RegistryReader& registry, AppLogger& logger,
                                     bool defaultBrowserFallback)
    : control_(appControl),
      registry_(registry),
      logger_(logger),
      default_browser_fallback_(defaultBrowserFallback),
      steps_(appControl, appControl.launcher(), logger, kTag) {}

QCoro::Task<> EhrWindowSwitcher::bringEhrForward(SiteEhrProfile profile) {
  std::vector<std::string> browserNames;
  for (const std::string_view name : browserProcessNames()) browserNames.emplace_back(name);
  QCoro::Task<std::set<std::string>> scanning = control_.findRunningApps(ehrAndViewerProcessNames());
  std::set<std::string> running = co_await std::move(scanning);
  QCoro::Task<std::set<std::string>> windows = control_.findAppsWithOpenWindows(std::move(browserNames));
  const std::set<std::string> withWindows = co_await std::move(windows);
  running.insert(withWindows.begin(), withWindows.end());
  QCoro::Task<std::optional<std::string>> asking = registry_.defaultBrowserExe();
  const std::optional<std::string> defaultBrowser = co_await std::move(asking);
  QCoro::Task<> running_steps =
      runSteps(planEhrWindowSteps(default_browser_fallback_, defaultBrowser, running, profile));
  co_await std::move(running_steps);
}

QCoro::Task<> EhrWindowSwitcher::runSteps(std::vector<EhrWindowStep> steps) {
  for (EhrWindowStep& step : steps) {
    QCoro::Task<bool> trying = steps_.tryStep(std::move(step));
    const bool done = co_await std::move(trying);
    if (done) co_return;
  }
  logger_.info("No EHR window to bring forward; minimizing Ovelin", kTag);
  control_.minimizeMainWindow();
}

}  // namespace app
