#include "app/shell/controls/ehr_tour_launcher.h"

#include "app/shell/controls/url_launcher_service.h"

namespace app {
namespace {
constexpr std::string_view kTag = "EhrTourLauncher";
}

std::optional<bool> EhrTourLauncher::tryStep(const EhrWindowStep& step) {
  if (const auto* bring = std::get_if<BringAppForwardStep>(&step)) {
    const auto name = windows_.bringAppWindowForward(bring->apps, bring->lastUsedOnly);
    if (!name) return false;
    route_.log(TaggedLevel::info, kTag, "Brought " + *name + " forward for the EHR tour");
    return true;
  }
  if (const auto* open = std::get_if<OpenInBrowserStep>(&step)) {
    (void)launcher_.launch(open->address);
    windows_.minimizeMainWindow();
    route_.log(TaggedLevel::info, kTag, "Opened the EHR sign-in page in the default browser");
    return true;
  }
  if (std::holds_alternative<OpenDefaultBrowserStep>(step)) {
    if (!windows_.openDefaultBrowserWindow()) return false;
    windows_.minimizeMainWindow();
    route_.log(TaggedLevel::info, kTag, "Opened the default browser for the EHR tour");
    return true;
  }
  return std::nullopt;
}

}  // namespace app
