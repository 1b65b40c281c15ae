#pragma once
// The main client's interceptors: the bearer token by path, the request and
// reply log lines (the "Authorization" value masked, no request body), and
// the recent requests' durations.
#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/core/http/http_client.h"

namespace app {

class LoggingService;

// The tokens the bearer header is chosen from.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  virtual std::optional<std::string> activeToken() = 0;       // the impersonation token, else the account's
  virtual std::optional<std::string> realAccountToken() = 0;  // the signed-in account's own
  virtual std::optional<std::string> anonymousToken() = 0;
  virtual void forgetAnonymousToken() = 0;
};

enum class AuthorizationRule { anonymous, none, realAccount, active };

// Which token a request path carries.
AuthorizationRule authorizationRuleFor(std::string_view path);

class AuthInterceptor : public HttpInterceptor {
 public:
  using SessionExpired = std::function<void()>;
  AuthInterceptor(TokenSource& tokens, SessionExpired sessionExpired)
      : tokens_(tokens), session_expired_(std::move(sessionExpired)) {}

  void onRequest(HttpRequest& request) override;
  // A 401 clears a rejected anonymous token, or starts the session-expiry
  // flow.
  void onError(const HttpRequest& request, const HttpError& error) override;

 private:
  TokenSource& tokens_;
  SessionExpired session_expired_;
};

class HttpLoggingInterceptor : public HttpInterceptor {
 public:
  explicit HttpLoggingInterceptor(LoggingService& logging) : logging_(logging) {}
  void onRequest(HttpRequest& request) override;
  void onResponse(const HttpRequest& request, const HttpResponse& response) override;
  void onError(const HttpRequest& request, const HttpError& error) override;

 private:
  LoggingService& logging_;
};

class NetworkTimingInterceptor : public HttpInterceptor {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  struct Sample {
    std::string request;  // "METHOD path"
    std::chrono::milliseconds duration;
    std::chrono::steady_clock::time_point at;
  };

  NetworkTimingInterceptor(std::chrono::seconds window, std::size_t capacity, Clock clock)
      : window_(window), capacity_(capacity), clock_(std::move(clock)) {}

  void onRequest(HttpRequest& request) override;
  void onResponse(const HttpRequest& request, const HttpResponse& response) override;
  void onError(const HttpRequest& request, const HttpError& error) override;
  const std::deque<Sample>& samples() const { return samples_; }

 private:
  void record(const HttpRequest& request);

  std::chrono::seconds window_;
  std::size_t capacity_;
  Clock clock_;
  std::deque<Sample> samples_;
};

}  // namespace app
