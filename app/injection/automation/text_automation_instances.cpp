/*
 * Builds two text automations that differ in how they find their datasource: one passes its
 * provider straight through, the other wraps it in a choice made anew at each call.
 */
#include "app/injection/automation/text_automation_instances.h"

#include <utility>

namespace app {

TextAutomation appWideTextAutomation(TextAutomation::DatasourceProvider localTarget, LoggingService& logging) {
  return TextAutomation(std::move(localTarget), logging);
}

TextAutomation targetFollowingTextAutomation(std::function<bool()> padIsTarget, std::shared_ptr<TextDatasource> pad,
                                             TextAutomation::DatasourceProvider currentTarget,
                                             LoggingService& logging) {
  return TextAutomation(
      [padIsTarget = std::move(padIsTarget), pad = std::move(pad), currentTarget = std::move(currentTarget)] {
        // currentTarget is not asked while the pad is the target.
        return padIsTarget() ? pad : currentTarget();
      },
      logging);
}

}  // namespace app
