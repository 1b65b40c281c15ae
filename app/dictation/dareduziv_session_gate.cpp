#include "app/dictation/dareduziv_session_gate.h"

#include <exception>

#include "app/dictation/dareduziv_state_core.h"
#include "base/failure.h"

namespace app {

bool DareduzivSessionGate::isDareduzivInProgress() const {
  try {
    return DareduzivStateCore::isInProgress(deps_.readState().status);
  } catch (...) {
    deps_.debug("Could not read dictation state: " + base::failure_message(std::current_exception()));
    return false;
  }
}

QCoro::Task<bool> DareduzivSessionGate::cancelForSessionExpiry() {
  if (!isDareduzivInProgress()) co_return true;
  static constexpr const char* kWarning = "Failed to cancel dictation during session expiry: ";
  std::exception_ptr error;
  try {
    const Outcome<Unit> cancelled = co_await deps_.cancelDareduziv("session_expired", "session_expired");
    if (cancelled.ok()) co_return true;
    deps_.log.warning(kWarning + toUtf8(cancelled.failure().message()));
    co_return false;
  } catch (...) {
    error = std::current_exception();
  }
  deps_.log.warning(kWarning + base::failure_message(error), std::nullopt, error);
  co_return false;
}

}  // namespace app
