#pragma once
// The main client's interceptors: the bearer token by path (and the
// rejected-token rule), the request and reply log lines (the
// "Authorization" value masked, a body by its shape only), and the recent
// requests' latencies.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/core/http/http_client.h"

namespace app {

class LoggingService;

// The tokens the bearer header is chosen from.
class TokenSource {
 public:
  virtual ~TokenSource() = default;
  virtual std::optional<std::string> activeToken() = 0;       // the impersonation token, else the account's
  virtual std::optional<std::string> realAccountToken() = 0;  // the signed-in account's own
  // The cached anonymous token, or a new one; the failure says why none.
  virtual QCoro::Task<Outcome<std::string>> anonymousToken() = 0;
  virtual void forgetAnonymousToken() = 0;
};

enum class AuthorizationRule { anonymous, none, realAccount, active };

// Which token a request path carries: the path without its query matches a
// list when it contains one of the list's entries.
AuthorizationRule authorizationRuleFor(std::string_view path);

// A reply that rejects the token it was sent with: any 401, or a 403 whose
// JSON object body has a "detail" that, as lower-case text, names a token
// and calls it invalid or expired.
bool isTokenRejection(std::optional<int> status, const std::optional<std::string>& body);

class AuthInterceptor : public HttpInterceptor {
 public:
  // Given the rejected token, so that the flow can tell whether it is still
  // the active one when it runs.
  using SessionExpired = std::function<void(const std::string& rejectedToken)>;
  AuthInterceptor(TokenSource& tokens, LoggingService& logging, SessionExpired sessionExpired)
      : tokens_(tokens), logging_(logging), session_expired_(std::move(sessionExpired)) {}

  // The bearer by path; an anonymous-token path may wait for its token.
  QCoro::Task<> onRequestAsync(HttpRequest& request) override;
  // The bearer of a path that carries a stored token (or none); never waits.
  void onRequest(HttpRequest& request) override;
  // A rejected anonymous token is forgotten. A rejected user token starts
  // the session-expiry flow only when it is the active token still (a
  // reply for an ended impersonation or an earlier sign-in starts nothing);
  // the error goes on to its caller either way.
  void onError(const HttpRequest& request, const HttpError& error) override;

 private:
  TokenSource& tokens_;
  LoggingService& logging_;
  SessionExpired session_expired_;
};

// One line per request, reply and failure under the tag "HTTP". A body is
// logged by its shape alone (keys, kinds, string lengths): request bodies
// carry dictated text, passwords and feedback, which the log keeps out.
class RequestLogInterceptor : public HttpInterceptor {
 public:
  RequestLogInterceptor(LoggingService& logging, std::string baseUrl)
      : logging_(logging), base_url_(std::move(baseUrl)) {}
  void onRequest(HttpRequest& request) override;
  void onResponse(const HttpRequest& request, const HttpResponse& response) override;
  void onError(const HttpRequest& request, const HttpError& error) override;

 private:
  std::string uriOf(const HttpRequest& request) const;

  LoggingService& logging_;
  std::string base_url_;
};

// A body as its shape: a JSON object as {"key": kind, ...} with every
// string as string(<characters>), arrays as array(<items>), anything
// else as text(<bytes>); never a value. At most 1,000 characters.
std::string bodyShape(std::string_view body);

// One measured request.
struct NetworkTimingSample {
  std::int64_t latencyMs = 0;  // whole milliseconds, truncated
  std::string path;            // the request's path as its caller passed it
  std::chrono::steady_clock::time_point recordedAt;
};

// The recent requests' latencies: at most `capacity` samples, none older
// than `window`, oldest first.
class NetworkTimingInterceptor : public HttpInterceptor {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;

  NetworkTimingInterceptor(std::chrono::seconds window, std::size_t capacity, Clock clock)
      : window_(window), capacity_(capacity), clock_(std::move(clock)) {}

  void onRequest(HttpRequest& request) override;
  void onResponse(const HttpRequest& request, const HttpResponse& response) override;
  // A failed or timed-out request leaves a sample too: the time until the
  // failure.
  void onError(const HttpRequest& request, const HttpError& error) override;

  // One sample for a finished request; none when it carries no start.
  void recordTiming(const HttpRequest& request);
  void pruneExpired();
  // The window after pruning, oldest first; the copy is the caller's.
  std::vector<NetworkTimingSample> samples();

 private:
  std::chrono::seconds window_;
  std::size_t capacity_;
  Clock clock_;
  std::deque<NetworkTimingSample> samples_;
};

}  // namespace app
