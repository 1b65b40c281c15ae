#pragma once
// What the update client asks of whichever updater stages background
// updates: the update service (enterprise installs) or the user-mode
// updater (consumer installs).
#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

#include "app/store/enums/update_enums.h"
#include "app/store/records/record.h"
#include "app/store/records/update_records.h"

namespace app {

// The updater took the target, or there was nothing to do.
struct StageOutcomeAcceptedFields {};
APP_RECORD_NAMED(StageOutcomeAccepted, "StageOutcome.accepted");
// Refused for a reason a retry now would not change.
struct StageOutcomeDeclinedFields {
  Text code{};
  std::optional<Text> failureCode{};
};
APP_RECORD_NAMED(StageOutcomeDeclined, "StageOutcome.declined", code, failureCode);
// The updater could not be asked or could not start.
struct StageOutcomeUnavailableFields {
  Text reason{};
};
APP_RECORD_NAMED(StageOutcomeUnavailable, "StageOutcome.unavailable", reason);
using StageOutcome = std::variant<StageOutcomeAccepted, StageOutcomeDeclined, StageOutcomeUnavailable>;

class UpdaterClient {
 public:
  virtual ~UpdaterClient() = default;
  virtual UpdaterMode mode() const = 0;
  virtual QCoro::Task<std::optional<UpdaterStatus>> status() = 0;
  virtual QCoro::Task<StageOutcome> stage(StageTarget target, bool force) = 0;
  // Has the user's session download `version`'s package.
  virtual QCoro::Task<StageOutcome> requestUserDownload(Text version, bool force) = 0;
};

}  // namespace app
