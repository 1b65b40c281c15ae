#include "app/account/auth/backend_auth_repository.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <exception>
#include <stdexcept>

#include "app/account/auth/anonymous_token_service.h"
#include "app/account/auth/user_profile_local_ds.h"
#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/shell/registration/pending_services.h"
#include "app/store/db/object_box_store.h"
#include "app/store/db/secure_storage.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "AuthRepository";

std::string percentEncoded(std::string_view text) {
  return QUrl::toPercentEncoding(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))).toStdString();
}

std::string trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

std::string message(const Failure& failure) { return toUtf8(failure.message()); }

// Built outside the coroutines: g++ 12 cannot keep a braced list's array in
// a coroutine frame.
base::Json emailBody(const std::string& email) { return base::Json{{"email", email}}; }

base::Json sendOtpBody(const std::string& email) {
  return base::Json{{"email", email}, {"short_otp", true}, {"use_otp", true}, {"send_text", false}};
}

base::Json otpLoginBody(const std::string& email, const std::string& code) {
  return base::Json{{"email", email}, {"token", code}};
}

base::Json ssoCheckBody(const std::string& email) { return base::Json{{"email", email}, {"device_type", "windows"}}; }

HttpRequest postWith(std::string path, std::string body, std::string contentType) {
  HttpRequest request{.method = "POST", .path = std::move(path), .headers = {}, .body = std::move(body),
                      .networkTimingStart = {}};
  request.setHeader("Content-Type", std::move(contentType));
  return request;
}

HttpRequest jsonPost(std::string path, const base::Json& body) {
  return HttpRequest{.method = "POST", .path = std::move(path), .headers = {}, .body = body.dump(),
                     .networkTimingStart = {}};
}

}  // namespace

BackendAuthRepository::BackendAuthRepository(AuthRepositoryDeps deps) : deps_(std::move(deps)) {}

BackendAuthRepository::~BackendAuthRepository() { *alive_ = false; }

std::optional<std::string> BackendAuthRepository::activeToken() {
  if (auto impersonating = deps_.storage.read("impersonate_jwt_token")) return impersonating;
  return deps_.storage.read("jwt_token");
}

uiruntime::ListenerId BackendAuthRepository::listenToFlags(std::function<void(const FeatureFlag&)> listener) {
  return flagListeners_.add(std::move(listener));
}

void BackendAuthRepository::stopListeningToFlags(uiruntime::ListenerId id) { flagListeners_.remove(id); }

void BackendAuthRepository::publishProfile(std::optional<UserProfile> profile, bool fromServer) {
  // The server's reply equal to the cached row still tells: the listeners
  // learn that the server was reached.
  if (profile == profile_ && fromServer == profileFromServer_) return;
  profile_ = std::move(profile);
  profileFromServer_ = fromServer;
  profileListeners_.notify();
}

QCoro::Task<Outcome<AuthTokenReply>> BackendAuthRepository::postForTokens(std::string path, std::string body,
                                                                           std::string contentType,
                                                                           std::string operation) {
  HttpClient* http = &deps_.http;
  HttpRequest request = postWith(std::move(path), std::move(body), std::move(contentType));
  const DeferredTask<AuthTokenReply> call = deps_.runner.run<AuthTokenReply>(
      [http, request]() -> QCoro::Task<AuthTokenReply> {
        const HttpResponse response = co_await http->send(request);
        co_return parseAuthTokenReply(response.body);
      },
      std::move(operation));
  co_return co_await call.run();
}

QCoro::Task<Outcome<Unit>> BackendAuthRepository::postIgnoringReply(std::string path, base::Json body,
                                                                     std::string operation) {
  HttpClient* http = &deps_.http;
  HttpRequest request = jsonPost(std::move(path), body);
  const DeferredTask<Unit> call = deps_.runner.run<Unit>(
      [http, request]() -> QCoro::Task<Unit> {
        co_await http->send(request);
        co_return Unit{};
      },
      std::move(operation));
  co_return co_await call.run();
}

Outcome<LoginResult> BackendAuthRepository::storeLoginTokens(const AuthTokenReply& reply, const std::string& email) {
  const std::string token = reply.token();
  try {
    deps_.storage.write("jwt_token", token);
    deps_.storage.write("auth_backend", deps_.backendBaseUrl);
    deps_.storage.delete_("manual_logout_timestamp");
    deps_.storage.write("user_email", email);
    if (reply.refreshToken) deps_.storage.write("refresh_token", *reply.refreshToken);
  } catch (...) {
    return makeFailure<UnknownFailure>("Failed to save auth tokens: " + base::failure_message(std::current_exception()));
  }
  LoginResult result{.token = base::Secret(token), .refreshToken = {}};
  if (reply.refreshToken) result.refreshToken = base::Secret(*reply.refreshToken);
  return result;
}

QCoro::Task<Outcome<LoginResult>> BackendAuthRepository::login(std::string email, base::Secret password) {
  deps_.logging.info("Attempting login for: " + email, kTag);
  const std::string body = "username=" + percentEncoded(email) + "&password=" + percentEncoded(password.reveal());
  const Outcome<AuthTokenReply> reply =
      co_await postForTokens(std::string("/v1/tarvik/authenticate_tarvik_user_with_pw"), body,
                             std::string("application/x-www-form-urlencoded"), std::string("login"));
  if (!reply.ok()) co_return reply.failurePtr();
  co_return storeLoginTokens(reply.value(), email);
}

QCoro::Task<Outcome<Unit>> BackendAuthRepository::sendOtpToEmail(std::string email) {
  const base::Json body = sendOtpBody(upper(trimmed(email)));
  const Outcome<AuthTokenReply> reply =
      co_await postForTokens(std::string("/v1/openai/send_email_for_passwordless_authentication"), body.dump(),
                             std::string("application/json"), std::string("sendOtpToEmail"));
  if (!reply.ok()) co_return reply.failurePtr();
  if (reply.value().isValid == false) co_return makeFailure<NotFoundFailure>("Email does not exist. Please sign up.");
  co_return Unit{};
}

QCoro::Task<Outcome<LoginResult>> BackendAuthRepository::loginWithOtp(std::string email, std::string code) {
  deps_.logging.info("Attempting OTP login for: " + email, kTag);
  const base::Json body = otpLoginBody(email, code);
  const Outcome<AuthTokenReply> reply =
      co_await postForTokens(std::string("/v1/openai/authenticate_with_otp_token"), body.dump(),
                             std::string("application/json"), std::string("loginWithOtp"));
  if (!reply.ok()) co_return reply.failurePtr();
  co_return storeLoginTokens(reply.value(), email);
}

QCoro::Task<Outcome<SSOCheckResult>> BackendAuthRepository::checkEmailForSSO(std::string email) {
  deps_.logging.info("Checking email for SSO: " + email, kTag);
  HttpClient* http = &deps_.http;
  HttpRequest request = jsonPost("/v1/tarvik/check_sso_availability", ssoCheckBody(email));
  const DeferredTask<SSOCheckResult> call = deps_.runner.run<SSOCheckResult>(
      [http, request]() -> QCoro::Task<SSOCheckResult> {
        const HttpResponse response = co_await http->send(request);
        co_return parseSsoAvailability(response.body);
      },
      "checkEmailForSSO");
  const Outcome<SSOCheckResult> result = co_await call.run();
  if (!result.ok()) co_return result;
  const SSOCheckResult& r = result.value();
  deps_.logging.info(std::string("SSO check result: emailExists=") + (r->emailExists ? "true" : "false") +
                         ", ssoEnabled=" + (r->ssoEnabled ? "true" : "false") +
                         ", hasUrl=" + (r->ssoUrl ? "true" : "false"),
                     kTag);
  co_return result;
}

QCoro::Task<Outcome<Unit>> BackendAuthRepository::saveSsoToken(base::Secret token) {
  deps_.logging.info("Saving SSO token to secure storage", kTag);
  std::exception_ptr failure;
  try {
    deps_.storage.write("jwt_token", token.reveal());
    deps_.storage.write("auth_backend", deps_.backendBaseUrl);
    deps_.storage.delete_("manual_logout_timestamp");
    co_return Unit{};
  } catch (...) {
    failure = std::current_exception();
  }
  deps_.logging.error("Failed to save SSO token", kTag,
                      LogDetails{.code = {}, .context = {}, .data = {}, .error = failure, .stackTrace = {}});
  co_return makeFailure<UnknownFailure>("Failed to save auth token: " + base::failure_message(failure));
}

QCoro::Task<Outcome<Unit>> BackendAuthRepository::forgotPassword(std::string email) {
  co_return co_await postIgnoringReply(std::string("/v1/tarvik/reset_custom_password"),
                                       emailBody(email), std::string("forgotPassword"));
}

QCoro::Task<Outcome<Unit>> BackendAuthRepository::sendOtpForSignup(std::string email) {
  co_return co_await postIgnoringReply(std::string("/v1/tarvik/send_otp_for_signup"),
                                       emailBody(email), std::string("sendOtpForSignup"));
}

QCoro::Task<Outcome<UserProfile>> BackendAuthRepository::fetchUserInfo() {
  const std::optional<std::uint64_t> snapshot = deps_.preferences.changeCounter();
  deps_.logging.info("Fetching user info", kTag);
  const std::optional<std::string> fetchedWith = activeToken();
  HttpClient* http = &deps_.http;
  const DeferredTask<UserInfoReply> call = deps_.runner.run<UserInfoReply>(
      [http]() -> QCoro::Task<UserInfoReply> {
        HttpRequest get{.method = "GET", .path = "/v1/tarvik/tarvik_user/user_info", .headers = {}, .body = {},
                        .networkTimingStart = {}};
        const HttpResponse response = co_await http->send(std::move(get));
        co_return parseUserInfoReply(response.body);
      },
      "getUserInfo");
  const Outcome<UserInfoReply> reply = co_await call.run();
  if (!reply.ok()) co_return reply.failurePtr();
  if (activeToken() != fetchedWith) {
    deps_.logging.warning("User info arrived after the signed-in identity changed — not applied", kTag, {});
    co_return makeFailure<UnknownFailure>("The signed-in identity changed while user info was fetched");
  }
  co_return co_await applyUserInfo(reply.value(), snapshot);
}

QCoro::Task<UserProfile> BackendAuthRepository::applyUserInfo(UserInfoReply reply,
                                                                std::optional<std::uint64_t> snapshot) {
  const UserProfile profile = reply.profile;
  deps_.logging.info("Feature flags: " + featureFlagsLogLine(reply.flags), kTag);
  try {
    deps_.storage.write("tarvik_account_id", std::to_string(profile->tarvikAccountId));
    deps_.storage.write("user_email", toUtf8(profile->email));
    deps_.storage.write("stt_assembly_u35pro_enabled", reply.flags->assemblyU35ProEnabled ? "true" : "false");
    deps_.storage.write("stt_assembly_sync_api_enabled", reply.flags->assemblySyncApiEnabled ? "true" : "false");
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    deps_.logging.warning("Failed to persist user context after /user_info: " + base::failure_message(error), kTag,
                          LogDetails{.code = "persist_user_context_failed", .context = {}, .data = {}, .error = error,
                                     .stackTrace = {}});
  }
  const Outcome<Unit> cached = co_await deps_.profiles.cacheProfile(profile);
  if (!cached.ok()) {
    deps_.logging.warning("Failed to cache user profile: " + message(cached.failure()), kTag,
                          LogDetails{.code = "storage_write_failed", .context = {}, .data = {}, .error = {},
                                     .stackTrace = {}});
  }
  const Outcome<Unit> preferences = co_await deps_.preferences.writePreferences(reply.preferences, snapshot);
  if (!preferences.ok()) {
    deps_.logging.warning("Failed to persist /user_info preferences: " + message(preferences.failure()), kTag,
                          LogDetails{.code = "prefs_save_failed", .context = {}, .data = {}, .error = {},
                                     .stackTrace = {}});
  }
  const Outcome<Unit> tours = co_await deps_.tours.reconcile(reply.uiInteractions);
  if (!tours.ok()) {
    deps_.logging.warning("Failed to persist tour interactions: " + message(tours.failure()), kTag,
                          LogDetails{.code = "storage_write_failed", .context = {}, .data = {}, .error = {},
                                     .stackTrace = {}});
  }
  FirstSeenDayRecorder* firstSeen = &deps_.firstSeen;
  LoggingService* logging = &deps_.logging;
  deps_.tasks.spawn([firstSeen, logging, createdAt = reply.uiInteractionCreatedAt]() -> QCoro::Task<> {
    const Outcome<Unit> synced = co_await firstSeen->sync(createdAt);
    if (!synced.ok()) {
      logging->warning("Failed to record the first-seen day: " + message(synced.failure()), kTag,
                       LogDetails{.code = "storage_write_failed", .context = {}, .data = {}, .error = {},
                                  .stackTrace = {}});
    }
  });
  if (!(reply.flags == flags_)) {
    flags_ = reply.flags;
    flagListeners_.notify(flags_);
  }
  publishProfile(profile, true);
  co_return profile;
}

QCoro::Task<Outcome<UserProfile>> BackendAuthRepository::getUserInfo() {
  const Outcome<UserProfile> fetched = co_await fetchUserInfo();
  if (fetched.ok()) co_return fetched;
  deps_.logging.warning("API fetch failed, trying local cache: " + message(fetched.failure()), kTag, {});
  const Outcome<std::optional<UserProfile>> cached = co_await deps_.profiles.getCachedProfile();
  if (!cached.ok()) co_return cached.failurePtr();
  if (!cached.value()) co_return fetched;
  publishProfile(*cached.value(), false);
  co_return *cached.value();
}

QCoro::Task<Outcome<Unit>> BackendAuthRepository::logout() {
  std::exception_ptr failure;
  try {
    deps_.logging.info("Logging out user", kTag);
    deps_.store.clearUserData();
    deps_.logging.info("Cleared all user-scoped ObjectBox data", kTag);
    deps_.storage.clearCredentials();
    deps_.anonymousTokens.clearCache();
    publishProfile(std::nullopt, false);
    // The next account must not run under this one's flags until its own
    // user info arrives (a failed fetch after the sign-in publishes none):
    // the signed-out defaults until then.
    if (!(flags_ == FeatureFlag())) {
      flags_ = FeatureFlag();
      flagListeners_.notify(flags_);
    }
    deps_.logging.info("Logout successful - auth, anonymous token, and data cleared", kTag);
    co_return Unit{};
  } catch (...) {
    failure = std::current_exception();
  }
  deps_.logging.error("Logout failed", kTag,
                      LogDetails{.code = "logout_failed", .context = {}, .data = {}, .error = failure, .stackTrace = {}});
  co_return makeFailure<UnknownFailure>(base::failure_message(failure));
}

QCoro::Task<Outcome<Unit>> BackendAuthRepository::impersonate(std::string emailArgument) {
  const std::string email = trimmed(emailArgument);
  try {
    if (const std::optional<std::int64_t> id = deps_.storage.accountId()) {
      deps_.storage.write("real_tarvik_account_id", std::to_string(*id));
    }
    const std::optional<std::string> own = deps_.storage.read("user_email");
    if (own && !own->empty()) deps_.storage.write("real_user_email", *own);
  } catch (...) {
    co_return makeFailure<UnknownFailure>("Impersonation failed: " + base::failure_message(std::current_exception()));
  }
  HttpClient* http = &deps_.http;
  HttpRequest request{.method = "GET", .path = "/v1/openai/get_impersonation_token?email=" + percentEncoded(email),
                      .headers = {}, .body = {}, .networkTimingStart = {}};
  const DeferredTask<AuthTokenReply> call = deps_.runner.run<AuthTokenReply>([http, request]() -> QCoro::Task<AuthTokenReply> {
                                                  const HttpResponse response = co_await http->send(request);
                                                  co_return parseAuthTokenReply(response.body);
                                                }, "getImpersonationToken");
  const Outcome<AuthTokenReply> reply = co_await call.run();
  if (!reply.ok()) co_return reply.failurePtr();
  const std::string token = reply.value().token();
  if (token.empty()) co_return makeFailure<UnknownFailure>("No token in impersonation response");
  try {
    deps_.storage.write("impersonate_jwt_token", token);
    deps_.storage.write("impersonate_email", email);
  } catch (...) {
    co_return makeFailure<UnknownFailure>("Impersonation failed: " + base::failure_message(std::current_exception()));
  }
  std::string reason;
  try {
    // The network's answer only: a cached profile is the operator's own.
    const Outcome<UserProfile> info = co_await fetchUserInfo();
    if (!info.ok()) throw std::runtime_error(message(info.failure()));
    co_await deps_.onIdentityChanged();
    co_return Unit{};
  } catch (...) {
    reason = base::failure_message(std::current_exception());
  }
  try {
    deps_.storage.endImpersonation();
  } catch (...) {
    deps_.logging.warning("Could not undo the impersonation: " + base::failure_message(std::current_exception()), kTag,
                          {});
  }
  co_await deps_.onIdentityChanged();
  co_return makeFailure<UnknownFailure>("Impersonation failed: " + reason);
}

QCoro::Task<Outcome<Unit>> BackendAuthRepository::stopImpersonation() {
  std::exception_ptr failure;
  try {
    deps_.storage.endImpersonation();
    const Outcome<UserProfile> info = co_await getUserInfo();
    if (!info.ok()) {
      deps_.logging.warning("Ended impersonation but could not refresh the operator profile: " + message(info.failure()),
                            kTag, {});
    }
    co_await deps_.onIdentityChanged();
    co_return Unit{};
  } catch (...) {
    failure = std::current_exception();
  }
  co_return makeFailure<UnknownFailure>("Stop impersonation failed: " + base::failure_message(failure));
}

QCoro::Task<Outcome<std::vector<std::string>>> BackendAuthRepository::getAllTarvikUserEmails() {
  HttpClient* http = &deps_.http;
  const DeferredTask<std::vector<std::string>> call = deps_.runner.run<std::vector<std::string>>([http]() -> QCoro::Task<std::vector<std::string>> {
            HttpRequest get{.method = "GET", .path = "/v1/tarvik/get_all_tarvik_users", .headers = {}, .body = {},
                            .networkTimingStart = {}};
            const HttpResponse response = co_await http->send(std::move(get));
            base::JsonParseError error;
            const base::Json list = base::parse_outside_json(response.body, error);
            if (!list.is_array()) throw std::runtime_error("Unreadable reply: not a JSON list");
            std::vector<std::string> emails;
            for (const base::Json& item : list) {
              if (!item.is_string()) throw std::runtime_error("Unreadable reply: an e-mail that is not text");
              emails.push_back(item.get<std::string>());
            }
            co_return emails;
          }, "getAllTarvikUserEmails");
  co_return co_await call.run();
}

}  // namespace app
