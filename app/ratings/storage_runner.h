#pragma once
// Storage operations that must not throw run here by name: a thrown error
// is logged ("storage: <name> failed — <error>", tag "StorageRunner", code
// "storage_operation_failed") and comes back as a StorageFailure whose
// message is "storage: <name> failed".
#include <exception>
#include <functional>
#include <string>
#include <string_view>

#include "app/core/failures/failures.h"
#include "app/store/db/app_logger.h"
#include "base/failure.h"

namespace app {

class StorageRunner {
 public:
  explicit StorageRunner(AppLogger& logger) : logger_(logger) {}

  template <class T>
  Outcome<T> run(std::string_view name, const std::function<T()>& action) {
    try {
      return Outcome<T>(action());
    } catch (...) {
      return failed(name, std::current_exception());
    }
  }
  Outcome<Unit> run(std::string_view name, const std::function<void()>& action) {
    return run<Unit>(name, [&action] {
      action();
      return Unit{};
    });
  }

 private:
  FailurePtr failed(std::string_view name, std::exception_ptr error);

  AppLogger& logger_;
};

}  // namespace app
