#include "app/injection/automation/text_automation_instances.h"

#include <utility>

namespace app {

namespace {

TextAutomation::DatasourceProvider always(std::shared_ptr<TextDatasource> datasource) {
  return [datasource = std::move(datasource)] { return datasource; };
}

}  // namespace

TextAutomation appWideTextAutomation(std::shared_ptr<TextDatasource> inAppAware, LoggingService& logging) {
  return TextAutomation(always(std::move(inAppAware)), logging);
}

TextAutomation targetFollowingTextAutomation(std::function<bool()> padIsTarget, std::shared_ptr<TextDatasource> pad,
                                             TextAutomation::DatasourceProvider currentTarget,
                                             LoggingService& logging) {
  return TextAutomation(
      [padIsTarget = std::move(padIsTarget), pad = std::move(pad), currentTarget = std::move(currentTarget)] {
        return padIsTarget() ? pad : currentTarget();
      },
      logging);
}

TextAutomation padBoundTextAutomation(std::shared_ptr<TextDatasource> pad, LoggingService& logging) {
  return TextAutomation(always(std::move(pad)), logging);
}

}  // namespace app
