/*
 * Runs the cleanup steps in their given order and turns each exception into a log entry and a name
 * in the returned list.
 */
#include "app/account/user_data_cleaner.h"

#include <exception>

#include "app/core/logging/logging_service.h"
#include "base/failure.h"

namespace app {

std::vector<std::string> StepwiseUserDataCleaner::clearAll() {
  std::vector<std::string> failed;
  for (const UserDataCleanupStep& step : steps_) {
    try {
      // An empty function throws std::bad_function_call here and so counts as a failed step too.
      step.run();
    } catch (...) {
      const std::exception_ptr error = std::current_exception();
      logging_.error("Logout data cleanup failed: " + step.name + ": " + base::failure_message(error),
                     "UserDataCleaner",
                     LogDetails{.code = "logout_cleanup_failed", .context = {}, .data = {}, .error = error,
                                .stackTrace = {}});
      failed.push_back(step.name);
    }
  }
  return failed;
}

QCoro::Task<> StepwiseUserDataCleaner::clearUserScopedData() {
  // The failed names are dropped, so the task completes normally even after failures and the log
  // alone records them.
  clearAll();
  co_return;
}

}  // namespace app
