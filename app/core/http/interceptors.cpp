#include "app/core/http/interceptors.h"

#include <strings.h>

#include <array>

#include "app/core/logging/logging_service.h"

namespace app {

namespace {

std::string_view pathOnly(std::string_view path) { return path.substr(0, path.find('?')); }

}  // namespace

AuthorizationRule authorizationRuleFor(std::string_view path) {
  static constexpr std::array<std::string_view, 3> kAnonymous{"/check_sso_availability", "/reset_custom_password",
                                                              "/v1/track/tarvik_event"};
  static constexpr std::array<std::string_view, 5> kSignIn{
      "/send_email_for_passwordless_authentication", "/authenticate_with_otp_token",
      "/authenticate_tarvik_user_with_pw", "/send_otp_for_signup", "/create_tarvik_account_with_otp"};
  const std::string_view bare = pathOnly(path);
  for (std::string_view p : kAnonymous) {
    if (bare == p) return AuthorizationRule::anonymous;
  }
  for (std::string_view p : kSignIn) {
    if (bare == p) return AuthorizationRule::none;
  }
  if (bare == "/get_impersonation_token") return AuthorizationRule::realAccount;
  return AuthorizationRule::active;
}

void AuthInterceptor::onRequest(HttpRequest& request) {
  request.removeHeader("Authorization");
  std::optional<std::string> token;
  switch (authorizationRuleFor(request.path)) {
    case AuthorizationRule::anonymous: token = tokens_.anonymousToken(); break;
    case AuthorizationRule::none: break;
    case AuthorizationRule::realAccount: token = tokens_.realAccountToken(); break;
    case AuthorizationRule::active: token = tokens_.activeToken(); break;
  }
  if (token && !token->empty()) request.setHeader("Authorization", "Bearer " + *token);
}

void AuthInterceptor::onError(const HttpRequest& request, const HttpError& error) {
  if (error.info().status != 401) return;
  if (authorizationRuleFor(request.path) == AuthorizationRule::anonymous) {
    tokens_.forgetAnonymousToken();
    return;
  }
  if (authorizationRuleFor(request.path) == AuthorizationRule::none) return;
  if (session_expired_) session_expired_();
}

void HttpLoggingInterceptor::onRequest(HttpRequest& request) {
  logging_.info("→ " + request.method + " " + request.path, "HTTP");
  std::string headers = "Headers: ";
  bool first = true;
  for (const auto& [name, value] : request.headers) {
    headers += first ? "" : ", ";
    first = false;
    const bool masked = name.size() == 13 && strncasecmp(name.c_str(), "Authorization", 13) == 0;
    headers += name + ": " + (masked ? std::string("Bearer ***") : value);
  }
  logging_.debug(headers, "HTTP");
}

void HttpLoggingInterceptor::onResponse(const HttpRequest& request, const HttpResponse& response) {
  logging_.info("← " + std::to_string(response.status) + " " + request.method + " " + request.path, "HTTP");
}

void HttpLoggingInterceptor::onError(const HttpRequest& request, const HttpError& error) {
  const auto& status = error.info().status;
  logging_.info("ERR " + request.method + " " + request.path + " → " +
                    (status ? std::to_string(*status) : std::string("null")) + " " + error.what(),
                "HTTP");
}

void NetworkTimingInterceptor::onRequest(HttpRequest& request) {
  request.networkTimingStart = clock_();
}

void NetworkTimingInterceptor::onResponse(const HttpRequest& request, const HttpResponse&) { record(request); }

void NetworkTimingInterceptor::onError(const HttpRequest& request, const HttpError&) { record(request); }

void NetworkTimingInterceptor::record(const HttpRequest& request) {
  if (!request.networkTimingStart) return;
  const auto now = clock_();
  const auto started = *request.networkTimingStart;
  samples_.push_back({request.method + " " + request.path,
                      std::chrono::duration_cast<std::chrono::milliseconds>(now - started), now});
  while (samples_.size() > capacity_) samples_.pop_front();
  while (!samples_.empty() && now - samples_.front().at > window_) samples_.pop_front();
}

}  // namespace app
