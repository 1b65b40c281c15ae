#pragma once
// The three text automations the module builds: the app-wide one over the
// in-app-aware datasource, the one that follows the dictation target (the
// pad buffer while the pad is the target, else the datasource of the
// current target), and the one bound to the pad buffer.
#include <functional>
#include <memory>

#include "app/injection/automation/text_automation.h"

namespace app {

TextAutomation appWideTextAutomation(std::shared_ptr<TextDatasource> inAppAware, LoggingService& logging);

// `padIsTarget` and `currentTarget` are asked on every call.
TextAutomation targetFollowingTextAutomation(std::function<bool()> padIsTarget, std::shared_ptr<TextDatasource> pad,
                                             TextAutomation::DatasourceProvider currentTarget,
                                             LoggingService& logging);

TextAutomation padBoundTextAutomation(std::shared_ptr<TextDatasource> pad, LoggingService& logging);

}  // namespace app
