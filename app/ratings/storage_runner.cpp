#include "app/ratings/storage_runner.h"

namespace app {

FailurePtr StorageRunner::failed(std::string_view name, std::exception_ptr error) {
  const std::string operation = "storage: " + std::string(name) + " failed";
  logger_.warning(operation + " \u2014 " + base::failure_message(error), "StorageRunner", "storage_operation_failed",
                  error);
  return makeFailure<StorageFailure>(operation);
}

}  // namespace app
