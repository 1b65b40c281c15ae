#include "app/store/db/local_storage_recovery.h"

#include <array>
#include <string_view>

#include "app/store/db/store_errors.h"

namespace app {

bool LocalStorageRecovery::isIdSequenceError(const std::exception_ptr& error) {
  if (!error) return false;
  static constexpr std::array<std::string_view, 4> kTexts{
      "10002", "10502", "ID is higher or equal to internal ID sequence", "Entity unavailable for indexed ID"};
  try {
    std::rethrow_exception(error);
  } catch (const StoreError& e) {
    if (e.kind() == StoreErrorKind::idSequence) return true;
  } catch (...) {
  }
  const std::string text = errorText(error);
  for (std::string_view candidate : kTexts) {
    if (text.find(candidate) != std::string::npos) return true;
  }
  return false;
}

void LocalStorageRecovery::reportRecovered(const std::exception_ptr& error) const {
  logger_.warning("ObjectBox ID-sequence error recovered: " + errorText(error), "storage_corruption_recovered", error);
}

void LocalStorageRecovery::reportFailed(const std::exception_ptr& error) const {
  logger_.error("ObjectBox write failed after recovery: " + errorText(error), "storage_write_failed", {}, error);
}

}  // namespace app
