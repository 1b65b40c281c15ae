/*
 * Decides what a 401 means for the stored session and, when it counts, ends either the
 * impersonation or the whole login. The checks run from cheap dismissals (no login, stale token)
 * through deferral during a dictation to the grace period after a manual logout. What passes them
 * runs one handling at a time, guarded by `busy_`. Stored values are read anew at each check, so a
 * deferred 401 is judged by the state at the time it is replayed.
 */
#include "app/account/auth/session_expiry.h"

#include <charconv>
#include <exception>

#include "app/account/auth/auth_repository.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/dictation/dareduziv_session_gate.h"
#include "app/account/log_identity.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "SessionExpiredHandler";
constexpr std::int64_t kGraceMs = 10000;

}  // namespace

// The upper end is excluded: with now at 50000, a stamp of 40001 gives 9999 and is inside, while
// 40000 gives 10000 and is outside. A stamp ahead of the clock gives a negative difference and
// does not count, so a clock set back cannot stretch the grace period.
bool withinManualLogoutGrace(const std::optional<std::string>& stored, std::int64_t nowMs) {
  const std::optional<std::int64_t> at = accountIdFrom(stored);
  if (!at) return false;
  const std::int64_t since = nowMs - *at;
  return since >= 0 && since < kGraceMs;
}

std::optional<std::string> AccountSessionExpiredHandler::activeToken() const {
  // The impersonation token wins while it is stored, so during an impersonation a 401 for the
  // operator's own token counts as stale.
  if (auto impersonating = deps_.readStored("impersonate_jwt_token")) return impersonating;
  return deps_.readStored("jwt_token");
}

bool AccountSessionExpiredHandler::hasStoredLogin() const {
  return activeToken().has_value() && accountIdFrom(deps_.readStored("tarvik_account_id")).has_value();
}

void AccountSessionExpiredHandler::clearDeferred() {
  if (DareduzivSessionGate* gate = deps_.gate ? deps_.gate() : nullptr) gate->clearDeferred();
}

// The token is taken by value because the coroutine uses it beyond the caller's statement. An
// empty one skips the stale-token check and is handled as if the active token had been rejected.
QCoro::Task<> AccountSessionExpiredHandler::handleUnauthorized(std::string rejectedToken) {
  if (!hasStoredLogin()) {
    clearDeferred();
    deps_.logging.debug("Already logged out, ignoring 401", kTag);
    co_return;
  }
  // A reply for a token that is no longer in use (an ended impersonation,
  // an earlier sign-in) says nothing about the current one.
  if (!rejectedToken.empty() && activeToken() != rejectedToken) {
    clearDeferred();
    deps_.logging.debug("Rejected token is no longer the active one, ignoring 401", kTag);
    co_return;
  }
  DareduzivSessionGate* gate = deps_.gate ? deps_.gate() : nullptr;
  if (gate != nullptr && gate->isDareduzivInProgress()) {
    // The replay goes through every check again, so a login that ended or changed in the meantime
    // is left alone. This path keeps the deferred entry; the dismissals above clear it.
    gate->deferLogout([this, token = rejectedToken] {
      deps_.tasks.spawn([this, token]() { return handleUnauthorized(token); });
    });
    co_return;
  }
  if (withinManualLogoutGrace(deps_.readStored("manual_logout_timestamp"), deps_.nowMs())) {
    clearDeferred();
    deps_.logging.info("Within manual-logout grace period, ignoring 401", kTag);
    co_return;
  }
  // No suspension lies between this test and setting the flag, so a second 401 arriving while the
  // first handling awaits is dropped here. It leaves the deferred entry to the running handling,
  // which clears it at its end.
  if (busy_) {
    deps_.logging.debug("Already handling session expiry, skipping", kTag);
    co_return;
  }
  busy_ = true;
  std::exception_ptr error;
  try {
    if (deps_.readStored("impersonate_jwt_token")) {
      co_await endExpiredImpersonation();
    } else {
      co_await forceLogout();
    }
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    deps_.logging.error("Error during session expiry handling", kTag,
                        LogDetails{.code = "session_expiry_handling_failed", .context = {}, .data = {},
                                   .error = error, .stackTrace = {}});
  }
  // Reached after a caught exception too; otherwise one failed handling would block all later
  // ones.
  busy_ = false;
  clearDeferred();
}

QCoro::Task<> AccountSessionExpiredHandler::forceLogout() {
  deps_.logging.warning("Session expired (401) — forcing logout", kTag,
                        LogDetails{.code = "session_expired_forced_logout", .context = {}, .data = {}, .error = {},
                                   .stackTrace = {}});
  // A QCoro task starts when called, so the notice is under way during the steps below and is
  // awaited only at the end.
  QCoro::Task<> notice = deps_.showSignedOutNotice();
  std::exception_ptr error;
  // The dictation that just ended is still being saved: what the server
  // refuses of it is kept under this account before its credentials go.
  if (deps_.endDictation) {
    try {
      co_await deps_.endDictation();
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      deps_.logging.warning("Failed to end the dictation during session expiry: " + base::failure_message(error),
                            kTag, {});
      // `error` is shared by the steps; without the reset, a later step that succeeds would log
      // this failure again.
      error = nullptr;
    }
  }
  try {
    co_await deps_.relay.stop();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    deps_.logging.warning("Failed to stop remote control server during session expiry: " + base::failure_message(error),
                          kTag, {});
    error = nullptr;
  }
  try {
    co_await deps_.clearEngineToken();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    deps_.logging.warning("Failed to clear engine auth token during session expiry: " + base::failure_message(error),
                          kTag, {});
    error = nullptr;
  }
  // Dictation, relay and engine token come first because they are wound down while the login is
  // still stored. An exception from this step or the next two skips the rest and is logged by
  // `handleUnauthorized`.
  co_await deps_.auth.logout();
  co_await deps_.cleaner.clearUserScopedData();
  if (DareduzivSessionGate* gate = deps_.gate ? deps_.gate() : nullptr) co_await gate->cancelForSessionExpiry();
  try {
    deps_.resetUserScopedProviders();
  } catch (...) {
    deps_.logging.warning("Failed to invalidate user-scoped providers during session expiry: " +
                              base::failure_message(std::current_exception()),
                          kTag, {});
  }
  deps_.trackLogout("session_expired");
  deps_.navigate("/login");
  if (deps_.restoreWindow) {
    try {
      co_await deps_.restoreWindow();
    } catch (...) {
      error = std::current_exception();
    }
    if (error) {
      deps_.logging.warning("Failed to restore window on session expiry: " + base::failure_message(error), kTag,
                            LogDetails{.code = {}, .context = {}, .data = {}, .error = error, .stackTrace = {}});
    }
  }
  co_await notice;
}

QCoro::Task<> AccountSessionExpiredHandler::endExpiredImpersonation() {
  deps_.logging.warning(
      "Impersonation token rejected (401) — ending impersonation and restoring the operator session", kTag,
      LogDetails{.code = "session_expired_forced_logout", .context = {}, .data = {}, .error = {}, .stackTrace = {}});
  // A failed stop is logged and the remaining steps still run. Unlike a forced logout, this path
  // neither navigates nor tracks a logout.
  const Outcome<Unit> stopped = co_await deps_.auth.stopImpersonation();
  if (!stopped.ok()) {
    deps_.logging.error("Failed to end expired impersonation: " + toUtf8(stopped.failure().message()), kTag,
                        LogDetails{.code = "session_expiry_handling_failed", .context = {}, .data = {}, .error = {},
                                   .stackTrace = {}});
  }
  std::exception_ptr error;
  try {
    // Runs after the stop, so the sync happens once the end of the impersonation has been
    // attempted.
    co_await deps_.syncEngineToken();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) {
    deps_.logging.warning("Failed to restore engine auth token after impersonation expiry: " +
                              base::failure_message(error),
                          kTag, {});
  }
  try {
    deps_.resetUserScopedProviders();
  } catch (...) {
    deps_.logging.warning("Failed to invalidate user-scoped providers after impersonation expiry: " +
                              base::failure_message(std::current_exception()),
                          kTag, {});
  }
  deps_.showWarningSnackbar("Impersonation session expired. You are back on your own account.",
                            std::chrono::seconds(5));
}

}  // namespace app
