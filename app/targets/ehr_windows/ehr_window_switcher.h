#pragma once
// Bringing the user's EHR to the front when a tour asks for it: the order
// in which windows are tried (remote-session viewers, the site's native EHR
// programs, the browsers with an open window, the default browser, then the
// sign-in page or a fresh default-browser window), the run of that plan,
// and the gate in front of starting a tour.
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <QString>
#include <qcoro/qcorotask.h>

#include "app/shell/controls/ehr_tour_launcher.h"
#include "app/store/records/tour_records.h"
#include "app/targets/ehr_windows/site_ehr_profile.h"

namespace app {

class LocalTextDatasource;
class UrlLauncherService;

// The steps to try, in order. `running` holds the executables that run
// (viewers and native programs) and the browsers with an open window.
std::vector<EhrWindowStep> planEhrWindowSteps(bool defaultBrowserFallback,
                                              const std::optional<std::string>& defaultBrowserExe,
                                              const std::set<std::string>& running, const SiteEhrProfile& profile);

// The desktop program's window calls, the link opener and the main
// window's minimise. A scan the desktop program fails answers empty; a
// bring-forward that fails answers none.
class EhrAppWindowControl final : public EhrWindowAccess {
 public:
  EhrAppWindowControl(LocalTextDatasource& local, UrlLauncherService& launcher, std::function<void()> minimize)
      : local_(local), launcher_(launcher), minimize_(std::move(minimize)) {}

  QCoro::Task<std::set<std::string>> findRunningApps(std::vector<std::string> names);
  QCoro::Task<std::set<std::string>> findAppsWithOpenWindows(std::vector<std::string> names);
  QCoro::Task<std::optional<std::string>> bringAppWindowForward(std::vector<std::string> apps,
                                                                bool lastUsedOnly) override;
  QCoro::Task<bool> openDefaultBrowserWindow() override;
  void minimizeMainWindow() override;

  UrlLauncherService& launcher() { return launcher_; }

 private:
  LocalTextDatasource& local_;
  UrlLauncherService& launcher_;
  std::function<void()> minimize_;
};

// The executable of the desktop's default web browser; none when it cannot
// be told. Disabled, it answers none without asking.
class RegistryReader {
 public:
  using Query = std::function<QCoro::Task<std::optional<std::string>>()>;
  // Without a query (no desktop call answers it yet) every answer is none.
  explicit RegistryReader(bool enabled = true, Query query = {}) : enabled_(enabled), query_(std::move(query)) {}
  bool enabled() const { return enabled_; }
  QCoro::Task<std::optional<std::string>> defaultBrowserExe();

 private:
  bool enabled_;
  Query query_;
};

class EhrWindowSwitcher {
 public:
  static constexpr std::string_view kTag = "EhrWindowSwitcher";

  EhrWindowSwitcher(EhrAppWindowControl& appControl, RegistryReader& registry, AppLogger& logger,
                    bool defaultBrowserFallback = true);

  // Scans what runs, plans and tries the steps until one works; when none
  // does, minimises the main window.
  QCoro::Task<> bringEhrForward(SiteEhrProfile profile);
  // The same over a plan already made.
  QCoro::Task<> runSteps(std::vector<EhrWindowStep> steps);

 private:
  EhrAppWindowControl& control_;
  RegistryReader& registry_;
  AppLogger& logger_;
  bool default_browser_fallback_;
  EhrTourLauncher steps_;
};

}  // namespace app
