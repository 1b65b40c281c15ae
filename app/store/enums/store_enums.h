#pragma once
// The local store.
#include "app/store/enums/enum_table.h"

namespace app {

// When a recovery step reports the recovery.
APP_ENUM(RecoveryLogTiming, afterSuccess, beforeRetry)

}  // namespace app
