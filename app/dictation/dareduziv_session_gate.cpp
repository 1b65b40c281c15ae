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

DareduzivSessionGate::~DareduzivSessionGate() { dispose(); }

void DareduzivSessionGate::dispose() {
  if (subscription_ && deps_.stopListening) deps_.stopListening(*subscription_);
  subscription_.reset();
  action_ = nullptr;
  deferred_ = false;
  disposed_ = true;
}

void DareduzivSessionGate::deferLogout(std::function<void()> action) {
  if (disposed_ || subscription_ || !deps_.listenToState) {
    deps_.debug("Logout already deferred until the dictation session ends");
    return;
  }
  deferred_ = true;
  deps_.log.info("Auth expired during dictation — deferring logout until the session ends");
  action_ = std::move(action);
  lastRunning_ = true;
  subscription_ = deps_.listenToState([this] { onStateChanged(); });
}

void DareduzivSessionGate::onStateChanged() {
  const bool running = isDareduzivInProgress();
  const bool changed = running != lastRunning_;
  lastRunning_ = running;
  if (!changed || running || !subscription_) return;
  if (deps_.stopListening) deps_.stopListening(*subscription_);
  subscription_.reset();
  std::function<void()> action = std::move(action_);
  action_ = nullptr;
  if (action) action();
}

}  // namespace app
