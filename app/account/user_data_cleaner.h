#pragma once
// The logout's wipe of what the signed-in user left on this machine, step
// by step. Every step runs even when an earlier one failed: a stop at the
// first failure would hand the previous user's stored data, or their
// identity in the crash reports, to the next one. Each failure is logged.
#include <functional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/shell/registration/pending_services.h"

namespace app {

class LoggingService;

struct UserDataCleanupStep {
  // Named in the failure's log line.
  std::string name;
  // Throws when the step failed.
  std::function<void()> run;
};

class StepwiseUserDataCleaner final : public UserDataCleaner {
 public:
  StepwiseUserDataCleaner(std::vector<UserDataCleanupStep> steps, LoggingService& logging)
      : steps_(std::move(steps)), logging_(logging) {}

  QCoro::Task<> clearUserScopedData() override;
  // The failed steps' names, in order.
  std::vector<std::string> clearAll();

 private:
  std::vector<UserDataCleanupStep> steps_;
  LoggingService& logging_;
};

}  // namespace app
