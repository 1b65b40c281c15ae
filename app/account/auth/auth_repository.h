#pragma once
// The owner of the signed-in account's server-side state: the sign-in
// requests (password, e-mail code, single sign-on), sign-up code and
// password reset, the user-info load with its profile and feature flags,
// impersonation, the account list and logout. Screens and services use the
// interface; the registration holds one implementation per process.
//
// Every operation returns a two-sided result and never throws. E-mail
// addresses, passwords and codes are UTF-8. Callers pass the e-mail already
// trimmed (only `sendOtpToEmail` trims and upper-cases it for its request;
// `impersonate` trims it).
#include <optional>
#include <string>
#include <vector>

#include <qcoro/qcorotask.h>

#include <functional>

#include "app/core/failures/failures.h"
#include "app/store/records/account_records.h"
#include "base/secret.h"
#include "uiruntime/plugins/listeners.h"

namespace app {

// What a password or code sign-in stored: the bearer token (never empty: a
// reply without one is a failure) and the refresh token when the reply had
// one.
struct LoginResult {
  base::Secret token;
  std::optional<base::Secret> refreshToken;
};

class AuthRepository {
 public:
  virtual ~AuthRepository() = default;

  // Password sign-in. A 428 failure (OtpRequiredFailure) is the backend
  // asking for a one-time code; a reply without a token fails with "No
  // token in sign-in response" and stores nothing.
  virtual QCoro::Task<Outcome<LoginResult>> login(std::string email, base::Secret password) = 0;
  // Asks for a one-time code by e-mail; an unknown address is a
  // NotFoundFailure "Email does not exist. Please sign up.".
  virtual QCoro::Task<Outcome<Unit>> sendOtpToEmail(std::string email) = 0;
  virtual QCoro::Task<Outcome<LoginResult>> loginWithOtp(std::string email, std::string code) = 0;
  // Whether the address signs in through its organisation's sign-on page.
  virtual QCoro::Task<Outcome<SSOCheckResult>> checkEmailForSSO(std::string email) = 0;
  // Stores the token the browser sign-in delivered ("user_email" is left as
  // it is).
  virtual QCoro::Task<Outcome<Unit>> saveSsoToken(base::Secret token) = 0;
  virtual QCoro::Task<Outcome<Unit>> forgotPassword(std::string email) = 0;
  virtual QCoro::Task<Outcome<Unit>> sendOtpForSignup(std::string email) = 0;

  // The user info of the active token: applied (identity keys, profile
  // cache, preferences, flags) only while that token is still the active
  // one; on failure the cached profile, when there is one.
  virtual QCoro::Task<Outcome<UserProfile>> getUserInfo() = 0;
  // Clears the local data, the credentials and the anonymous token whatever
  // fails on the way; a failure is reported after everything was tried.
  virtual QCoro::Task<Outcome<Unit>> logout() = 0;

  // Acts as another account until stopImpersonation; any failure undoes
  // the start.
  virtual QCoro::Task<Outcome<Unit>> impersonate(std::string email) = 0;
  virtual QCoro::Task<Outcome<Unit>> stopImpersonation() = 0;
  // Every account's e-mail, for the impersonation search.
  virtual QCoro::Task<Outcome<std::vector<std::string>>> getAllTarvikUserEmails() = 0;

  // The last published feature flags (all false before the first user-info
  // reply) and their changes: a listener hears each new value once, and an
  // equal value is not announced again.
  virtual FeatureFlag currentFlags() const = 0;
  virtual uiruntime::ListenerId listenToFlags(std::function<void(const FeatureFlag&)> listener) = 0;
  virtual void stopListeningToFlags(uiruntime::ListenerId id) = 0;

  // The signed-in account's profile as the last user-info load gave it
  // (the reply, or the cached row when the fetch failed); none before the
  // first load and after a logout. A listener hears each change once; an
  // equal profile is not announced again.
  virtual std::optional<UserProfile> currentProfile() const = 0;
  // Whether that profile is the server's reply: false before the first
  // load, after a load that fell back to the cached row (the server not
  // reached) and after a logout.
  virtual bool profileFromServer() const = 0;
  virtual uiruntime::ListenerId listenToProfile(std::function<void()> listener) = 0;
  virtual void stopListeningToProfile(uiruntime::ListenerId id) = 0;
};

}  // namespace app
