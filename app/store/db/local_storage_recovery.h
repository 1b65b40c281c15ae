#pragma once
// Retries of store writes that fail with the database's id-sequence error.
// A plan is a list of steps; each may run a hook with the error, then runs
// its own retry or the write again, and reports the recovery before the
// retry or after it succeeded. Any other error passes through unchanged:
// the same exception object, rethrown.
#include <exception>
#include <functional>
#include <optional>
#include <vector>

#include "app/store/db/app_logger.h"
#include "app/store/enums/store_enums.h"

namespace app {

template <class R>
struct RecoveryStep {
  std::function<void(const std::exception_ptr&)> hook{};
  std::function<R()> retry{};
  RecoveryLogTiming timing = RecoveryLogTiming::beforeRetry;
};

class LocalStorageRecovery {
 public:
  explicit LocalStorageRecovery(AppLogger& logger) : logger_(logger, "LocalStorageRecovery") {}

  // The typed id-sequence error of the store, or an error whose text holds
  // one of the database's id-sequence wordings.
  static bool isIdSequenceError(const std::exception_ptr& error);

  template <class R>
  R run(const std::function<R()>& action, const std::vector<RecoveryStep<R>>& plan) {
    std::exception_ptr current;
    try {
      return action();
    } catch (...) {
      current = std::current_exception();
    }
    if (!isIdSequenceError(current)) std::rethrow_exception(current);
    for (const RecoveryStep<R>& step : plan) {
      if (step.hook) step.hook(current);
      if (step.timing == RecoveryLogTiming::beforeRetry) reportRecovered(current);
      try {
        R result = step.retry ? step.retry() : action();
        if (step.timing == RecoveryLogTiming::afterSuccess) reportRecovered(current);
        return result;
      } catch (...) {
        current = std::current_exception();
      }
      if (!isIdSequenceError(current)) std::rethrow_exception(current);
    }
    reportFailed(current);
    std::rethrow_exception(current);
  }

 private:
  void reportRecovered(const std::exception_ptr& error) const;
  void reportFailed(const std::exception_ptr& error) const;

  TaggedLogger logger_;
};

}  // namespace app
