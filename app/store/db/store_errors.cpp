/*
 * Builds the error for one unreadable record, worded like "cannot read X object 7: reason", with
 * kind failed.
 */
#include "app/store/db/store_errors.h"

#include <string>

namespace app {

RecordReadError::RecordReadError(const std::string& entityName, std::int64_t objectId, const std::string& reason)
    : StoreError(StoreErrorKind::failed, "cannot read " + entityName + " object " + std::to_string(objectId) + ": " + reason),
      objectId_(objectId) {}

}  // namespace app
