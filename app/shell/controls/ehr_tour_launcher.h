#pragma once
// One step of putting the user's EHR in front (bring its program forward,
// open its sign-in page, open the default browser): the EHR try-it tour and
// the EHR window switcher run their step lists through it and stop at the
// first step that works.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/store/db/app_logger.h"
#include "app/store/records/tour_records.h"

namespace app {

class UrlLauncherService;

// What the steps need of the text automation and the window manager.
class EhrWindowAccess {
 public:
  virtual ~EhrWindowAccess() = default;
  // The executable brought forward, or none.
  virtual QCoro::Task<std::optional<std::string>> bringAppWindowForward(std::vector<std::string> apps,
                                                                        bool lastUsedOnly) = 0;
  // True only when a browser window was opened.
  virtual QCoro::Task<bool> openDefaultBrowserWindow() = 0;
  virtual void minimizeMainWindow() = 0;
};

class EhrTourLauncher {
 public:
  static constexpr std::string_view kTag = "EhrTourLauncher";

  // `tag` names the log lines of the steps.
  EhrTourLauncher(EhrWindowAccess& windows, UrlLauncherService& launcher, AppLogger& logger,
                  std::string_view tag = kTag)
      : windows_(windows), launcher_(launcher), logger_(logger), tag_(tag) {}

  // True when the step brought the EHR to the front, false when it could
  // not.
  QCoro::Task<bool> tryStep(EhrWindowStep step);

 private:
  EhrWindowAccess& windows_;
  UrlLauncherService& launcher_;
  AppLogger& logger_;
  std::string tag_;
};

}  // namespace app
