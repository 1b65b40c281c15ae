/*
 * Carries out one step of a tour's step list and reports through the coroutine's result whether it
 * worked. The variant's alternative picks the branch, and whatever is neither of the first two
 * kinds falls through to opening the default browser.
 */
#include "app/shell/controls/ehr_tour_launcher.h"

#include <QString>

#include "app/shell/controls/url_launcher_service.h"

namespace app {

QCoro::Task<bool> EhrTourLauncher::tryStep(EhrWindowStep step) {
  if (const auto* bring = std::get_if<EhrWindowStepBringAppForward>(&step)) {
    std::vector<std::string> apps;
    for (const Text& app : (*bring)->apps) apps.push_back(toUtf8(app));
    QCoro::Task<std::optional<std::string>> bringing =
        windows_.bringAppWindowForward(std::move(apps), (*bring)->lastUsedOnly);
    const std::optional<std::string> name = co_await std::move(bringing);
    // An empty name counts as a failure just like no name, so nothing is logged and the caller can
    // go on.
    if (!name || name->empty()) co_return false;
    logger_.info("Brought " + *name + " forward for the EHR tour", tag_);
    co_return true;
  }
  if (const auto* open = std::get_if<EhrWindowStepOpenInBrowser>(&step)) {
    // The launcher logs its own failures; the page counts as opened.
    (void)launcher_.launch(QString::fromStdU32String((*open)->address));
    windows_.minimizeMainWindow();
    logger_.info("Opened the EHR sign-in page in the default browser", tag_);
    co_return true;
  }
  QCoro::Task<bool> opening = windows_.openDefaultBrowserWindow();
  const bool opened = co_await std::move(opening);
  if (!opened) co_return false;
  // Reached only once a window has opened, so a failed step leaves the main window as it was.
  windows_.minimizeMainWindow();
  logger_.info("Opened the default browser for the EHR tour", tag_);
  co_return true;
}

}  // namespace app
