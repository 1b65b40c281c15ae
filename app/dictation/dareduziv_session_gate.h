#pragma once
// Ends a running dictation when the sign-in expires, before the forced
// logout goes on.
#include <functional>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/shell/home/dareduziv_state.h"
#include "app/store/db/app_logger.h"

namespace app {

struct DareduzivSessionGateDeps {
  // The controller's state; throws once the controller is gone.
  std::function<const DareduzivState&()> readState;
  // Cancels the session with a trigger and a reason.
  std::function<QCoro::Task<Outcome<Unit>>(std::string trigger, std::string reason)> cancelDareduziv;
  TaggedLogger log;
  std::function<void(std::string_view)> debug;
};

class DareduzivSessionGate {
 public:
  explicit DareduzivSessionGate(DareduzivSessionGateDeps deps) : deps_(std::move(deps)) {}

  // Connecting, active or stopping; false when the state cannot be read.
  bool isDareduzivInProgress() const;
  // True when nothing runs or the cancel succeeded.
  QCoro::Task<bool> cancelForSessionExpiry();

 private:
  DareduzivSessionGateDeps deps_;
};

}  // namespace app
