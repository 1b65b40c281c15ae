#include "app/core/http/interceptors.h"

#include <strings.h>

#include <algorithm>
#include <array>
#include <cctype>

#include "app/core/logging/logging_service.h"
#include "base/json.h"

namespace app {

namespace {

std::string_view pathOnly(std::string_view path) { return path.substr(0, path.find('?')); }

template <std::size_t N>
bool containsAny(std::string_view path, const std::array<std::string_view, N>& entries) {
  for (std::string_view entry : entries) {
    if (path.find(entry) != std::string_view::npos) return true;
  }
  return false;
}

std::string lowered(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The token a request was sent with, from its own header.
std::optional<std::string> sentBearer(const HttpRequest& request) {
  const std::string* header = request.header("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  if (header == nullptr || header->size() <= kBearer.size() || header->compare(0, kBearer.size(), kBearer) != 0) {
    return std::nullopt;
  }
  return header->substr(kBearer.size());
}

constexpr std::string_view kTag = "AuthInterceptor";

}  // namespace

AuthorizationRule authorizationRuleFor(std::string_view path) {
  static constexpr std::array<std::string_view, 3> kAnonymous{"/check_sso_availability", "/reset_custom_password",
                                                              "/v1/track/tarvik_event"};
  static constexpr std::array<std::string_view, 5> kSignIn{
      "/send_email_for_passwordless_authentication", "/authenticate_with_otp_token",
      "/authenticate_tarvik_user_with_pw", "/send_otp_for_signup", "/create_tarvik_account_with_otp"};
  static constexpr std::array<std::string_view, 1> kOwnToken{"/get_impersonation_token"};
  const std::string_view bare = pathOnly(path);
  if (containsAny(bare, kAnonymous)) return AuthorizationRule::anonymous;
  if (containsAny(bare, kSignIn)) return AuthorizationRule::none;
  if (containsAny(bare, kOwnToken)) return AuthorizationRule::realAccount;
  return AuthorizationRule::active;
}

bool isTokenRejection(std::optional<int> status, const std::optional<std::string>& body) {
  if (status == 401) return true;
  if (status != 403 || !body) return false;
  base::JsonParseError error;
  const base::Json reply = base::parse_outside_json(*body, error);
  if (!reply.is_object()) return false;
  const auto detail = reply.find("detail");
  if (detail == reply.end()) return false;
  const std::string text = lowered(detail->is_string() ? detail->get<std::string>() : detail->dump());
  const bool names_token = text.find("token") != std::string::npos;
  return names_token && (text.find("invalid") != std::string::npos || text.find("expired") != std::string::npos);
}

QCoro::Task<> AuthInterceptor::onRequestAsync(HttpRequest& request) {
  if (authorizationRuleFor(request.path) != AuthorizationRule::anonymous) {
    onRequest(request);
    co_return;
  }
  request.removeHeader("Authorization");
  const Outcome<std::string> token = co_await tokens_.anonymousToken();
  if (!token.ok()) {
    logging_.warning("Failed to get anonymous token: " + toUtf8(token.failure().message()), kTag, {});
    co_return;
  }
  request.setHeader("Authorization", "Bearer " + token.value());
  logging_.debug("Using anonymous token for: " + request.path, kTag);
}

void AuthInterceptor::onRequest(HttpRequest& request) {
  request.removeHeader("Authorization");
  std::optional<std::string> token;
  switch (authorizationRuleFor(request.path)) {
    case AuthorizationRule::anonymous:
    case AuthorizationRule::none: return;
    case AuthorizationRule::realAccount: token = tokens_.realAccountToken(); break;
    case AuthorizationRule::active: token = tokens_.activeToken(); break;
  }
  if (token && !token->empty()) request.setHeader("Authorization", "Bearer " + *token);
}

void AuthInterceptor::onError(const HttpRequest& request, const HttpError& error) {
  const HttpErrorInfo& info = error.info();
  if (!isTokenRejection(info.status, info.body)) return;
  const AuthorizationRule rule = authorizationRuleFor(request.path);
  if (rule == AuthorizationRule::anonymous) {
    tokens_.forgetAnonymousToken();
    logging_.warning("Anonymous token rejected on " + request.path + " — cache cleared", "HTTP", {});
    return;
  }
  if (rule == AuthorizationRule::none) return;
  // Only a rejection of the token still in use ends the session: a reply to
  // a request sent before a new sign-in (or before an impersonation ended)
  // would otherwise sign the user out of the session just started.
  const std::optional<std::string> sent = sentBearer(request);
  const std::optional<std::string> active = tokens_.activeToken();
  if (!sent || !active || *sent != *active) {
    logging_.debug("Rejected token on " + request.path + " is no longer the active one — ignored", "HTTP");
    return;
  }
  logging_.warning(info.status == 403 ? "Backend rejected JWT on " + request.path + " — triggering session expiry"
                                      : "Got 401 on authenticated endpoint " + request.path +
                                            " — triggering session expiry",
                   "HTTP", {});
  if (session_expired_) session_expired_(*sent);
}

namespace {

constexpr std::size_t kMaxShapeChars = 1000;
constexpr int kMaxShapeDepth = 6;

std::size_t codePoints(std::string_view text) {
  std::size_t count = 0;
  for (const char c : text) count += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
  return count;
}

void appendShape(std::string& out, const base::Json& value, int depth) {
  if (out.size() > kMaxShapeChars) return;
  if (value.is_object()) {
    if (depth >= kMaxShapeDepth) {
      out += "object(" + std::to_string(value.size()) + ")";
      return;
    }
    out += '{';
    bool first = true;
    for (const auto& [key, item] : value.items()) {
      out += first ? "" : ", ";
      first = false;
      out += base::canonical_json(base::Json(key)) + ": ";
      appendShape(out, item, depth + 1);
      if (out.size() > kMaxShapeChars) return;
    }
    out += '}';
  } else if (value.is_array()) {
    out += "array(" + std::to_string(value.size()) + ")";
  } else if (value.is_string()) {
    out += "string(" + std::to_string(codePoints(value.get_ref<const std::string&>())) + ")";
  } else if (value.is_boolean()) {
    out += "bool";
  } else if (value.is_number()) {
    out += "number";
  } else {
    out += "null";
  }
}

const char* const kAuthorizationMask = "Bearer ***";

}  // namespace

std::string bodyShape(std::string_view body) {
  base::JsonParseError error;
  const base::Json parsed = base::parse_outside_json(body, error);
  if (!parsed.is_object() && !parsed.is_array()) return "text(" + std::to_string(body.size()) + " bytes)";
  std::string out;
  appendShape(out, parsed, 0);
  if (out.size() > kMaxShapeChars) {
    out.resize(kMaxShapeChars);
    out += "…";
  }
  return out;
}

std::string RequestLogInterceptor::uriOf(const HttpRequest& request) const {
  return requestUrl(base_url_, request.path);
}

void RequestLogInterceptor::onRequest(HttpRequest& request) {
  logging_.info("→ " + request.method + " " + uriOf(request), "HTTP");
  std::string headers = "Headers: ";
  bool first = true;
  for (const auto& [name, value] : request.headers) {
    headers += first ? "" : ", ";
    first = false;
    const bool masked = name.size() == 13 && strncasecmp(name.c_str(), "Authorization", 13) == 0;
    headers += name + ": " + (masked ? std::string(kAuthorizationMask) : value);
  }
  logging_.debug(headers, "HTTP");
  if (request.body && !request.body->empty()) logging_.debug("Body: " + bodyShape(*request.body), "HTTP");
}

void RequestLogInterceptor::onResponse(const HttpRequest& request, const HttpResponse& response) {
  logging_.info("← " + std::to_string(response.status) + " " + uriOf(request), "HTTP");
}

void RequestLogInterceptor::onError(const HttpRequest& request, const HttpError& error) {
  const std::optional<int>& status = error.info().status;
  logging_.warning("← " + (status ? std::to_string(*status) : std::string("ERR")) + " " + request.method + " " +
                       uriOf(request),
                   "HTTP", {});
}

void NetworkTimingInterceptor::onRequest(HttpRequest& request) { request.networkTimingStart = clock_(); }

void NetworkTimingInterceptor::onResponse(const HttpRequest& request, const HttpResponse&) { recordTiming(request); }

void NetworkTimingInterceptor::onError(const HttpRequest& request, const HttpError&) { recordTiming(request); }

void NetworkTimingInterceptor::recordTiming(const HttpRequest& request) {
  if (!request.networkTimingStart) return;
  const auto now = clock_();
  const auto latency = std::chrono::duration_cast<std::chrono::microseconds>(now - *request.networkTimingStart);
  samples_.push_back(NetworkTimingSample{
      .latencyMs = latency.count() / 1000, .path = request.path, .recordedAt = now});
  while (samples_.size() > capacity_) samples_.pop_front();
  pruneExpired();
}

void NetworkTimingInterceptor::pruneExpired() {
  const auto cutoff = clock_() - window_;
  while (!samples_.empty() && samples_.front().recordedAt < cutoff) samples_.pop_front();
}

std::vector<NetworkTimingSample> NetworkTimingInterceptor::samples() {
  pruneExpired();
  return {samples_.begin(), samples_.end()};
}

}  // namespace app
