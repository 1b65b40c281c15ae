#pragma once
// The text automations the module builds: the app-wide one over the local
// text target (the module's own focused field while it takes dictation,
// else the field of the dictation target's mode), and the one the
// dictation follows: the pad buffer while the pad is the dictation
// target, else what the app-wide one would use.
#include <functional>
#include <memory>

#include "app/injection/automation/text_automation.h"

namespace app {

// `localTarget` is asked on every call (the registry builds it on first
// use).
TextAutomation appWideTextAutomation(TextAutomation::DatasourceProvider localTarget, LoggingService& logging);

// `padIsTarget` and `currentTarget` are asked on every call.
TextAutomation targetFollowingTextAutomation(std::function<bool()> padIsTarget, std::shared_ptr<TextDatasource> pad,
                                             TextAutomation::DatasourceProvider currentTarget,
                                             LoggingService& logging);

}  // namespace app
