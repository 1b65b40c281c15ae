/*
 * Loads the user info and passes a fetched profile's identity to a callback whose exception is
 * logged, while the profile is still returned. The refresh builds on that load and turns its
 * failures into a log line or silence, so its caller gets no result to check.
 */
#include "app/account/auth/fetch_user_info.h"

#include <exception>

#include "app/core/logging/logging_service.h"
#include "base/failure.h"

namespace app {

QCoro::Task<Outcome<UserProfile>> FetchUserInfoUseCase::call() {
  Outcome<UserProfile> profile = co_await auth_.getUserInfo();
  if (!profile.ok()) co_return profile;
  try {
    if (onUserIdentified_) onUserIdentified_(toUtf8(profile.value()->email), profile.value()->tarvikAccountId);
  } catch (...) {
    logging_.warning("Could not apply the user's identity: " + base::failure_message(std::current_exception()),
                     "FetchUserInfoUseCase", {});
  }
  co_return profile;
}

QCoro::Task<> StoredLoginUserInfoRefresh::refresh() {
  if (!hasStoredLogin_()) co_return;
  const Outcome<UserProfile> fetched = co_await fetch_.call();
  if (!fetched.ok()) {
    const Failure& failure = fetched.failure();
    // A network failure ends the refresh without a log line.
    if (dynamic_cast<const NetworkFailure*>(&failure) != nullptr) co_return;
    if (dynamic_cast<const UnauthorizedFailure*>(&failure) != nullptr) {
      logging_.warning("Startup /user_info unauthorized — session-expiry flow will handle", "UserInfoRefresh", {});
      co_return;
    }
    logging_.warning("Startup /user_info refresh failed: " + toUtf8(failure.message()), "UserInfoRefresh", {});
    co_return;
  }
  std::exception_ptr error;
  try {
    // Reached only after a successful fetch; an exception from the reload is kept in `error` and
    // logged below, so it does not reach the caller.
    if (reloadHotkeys_) co_await reloadHotkeys_();
  } catch (...) {
    error = std::current_exception();
  }
  if (error) logging_.warning("Startup /user_info refresh failed: " + base::failure_message(error), "UserInfoRefresh", {});
}

}  // namespace app
