// The rejected-token rule as the interceptor applies it: only the token
// that is still active starts the session-expiry flow; an anonymous token
// is forgotten; a sign-in path's rejection is its caller's.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/core/http/interceptors.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

// A token source whose answers are plain fields the test sets. No field depends on another, so a
// row can pair any sent token with any active one.
class Tokens final : public TokenSource {
 public:
  std::optional<std::string> activeToken() override { return active; }
  std::optional<std::string> realAccountToken() override { return own; }
  QCoro::Task<Outcome<std::string>> anonymousToken() override {
    // The value is copied out, so the field still holds the token for later requests. An unset
    // field becomes a failure result, not an exception.
    if (anonymous) co_return std::string(*anonymous);
    co_return makeFailure<AnonymousTokenFailure>("Failed to create anonymous token: no key");
  }
  // Only the call is counted. The field stays as it was, so a test sees that the interceptor
  // asked, not what forgetting would do.
  void forgetAnonymousToken() override { ++forgotten; }

  std::optional<std::string> active;
  std::optional<std::string> own;
  std::optional<std::string> anonymous;
  int forgotten = 0;
};

// The error's own path is left blank; a row's path reaches the interceptor through the request
// alone.
HttpError rejected(int status, std::string body = "") {
  return HttpError(HttpErrorInfo{.method = "GET", .path = "", .status = status, .body = std::move(body),
                                 .type = TransportErrorType::badResponse, .message = "rejected"});
}

TEST(AuthInterceptorRejections, OnlyTheActiveTokenStartsTheFlow) {
  struct Case {
    const char* name;
    const char* path;
    std::optional<std::string> sent;
    std::optional<std::string> active;
    int status;
    std::vector<std::string> started;
    int forgotten;
  };
  // What counts is the token the request carried, compared with the one active when the rejection
  // lands. With "old" sent and "new" active, a late 401 must not end the new session. A wrong
  // password carries no token and starts nothing, even though "own" is active.
  const Case cases[] = {
      {"the active token", "/v1/tarvik/tarvik_user/user_info", "new", "new", 401, {"new"}, 0},
      {"a re-signed session's old token", "/v1/tarvik/tarvik_user/user_info", "old", "new", 401, {}, 0},
      {"an ended impersonation's token", "/v1/tarvik/macros", "imp", "own", 401, {}, 0},
      {"signed out meanwhile", "/v1/tarvik/macros", "own", std::nullopt, 401, {}, 0},
      {"sent without a token", "/v1/tarvik/macros", std::nullopt, "own", 401, {}, 0},
      {"a wrong password", "/v1/tarvik/authenticate_tarvik_user_with_pw", std::nullopt, "own", 401, {}, 0},
      {"the anonymous token", "/v1/tarvik/check_sso_availability", "anon", "own", 401, {}, 1},
      {"a 403 for an expired token", "/v1/tarvik/macros", "own", "own", 403, {"own"}, 0},
  };
  for (const Case& c : cases) {
    test::RecordedLogging logging;
    // New for each row, so the forgotten count starts at 0.
    Tokens tokens;
    tokens.active = c.active;
    std::vector<std::string> started;
    AuthInterceptor interceptor(tokens, logging.service, [&](const std::string& token) { started.push_back(token); });
    HttpRequest request{.method = "GET", .path = c.path, .headers = {}, .body = {}, .networkTimingStart = {}};
    if (c.sent) request.setHeader("Authorization", "Bearer " + *c.sent);
    // Each row gets the same body, so the differing results come from the path, the tokens and the
    // status.
    interceptor.onError(request, rejected(c.status, R"({"detail":"Token has EXPIRED"})"));
    EXPECT_EQ(started, c.started) << c.name;
    EXPECT_EQ(tokens.forgotten, c.forgotten) << c.name;
  }
}

TEST(AuthInterceptorRequests, EachPathGetsItsCredential) {
  test::RecordedLogging logging;
  Tokens tokens;
  tokens.active = "imp";
  tokens.own = "own";
  tokens.anonymous = "anon";
  AuthInterceptor interceptor(tokens, logging.service, {});
  const auto authorization = [&](const char* path) -> std::optional<std::string> {
    // The request starts with a stale header on purpose. A result of nullopt then proves that the
    // interceptor removed it, not merely that it added none.
    HttpRequest request{.method = "GET", .path = path, .headers = {{"Authorization", "Bearer stale"}}, .body = {},
                        .networkTimingStart = {}};
    // The coroutine reaches the request through the lambda's captures, so the lambda object has to
    // live until the task has ended.
    auto run = [&]() -> QCoro::Task<bool> {
      co_await interceptor.onRequestAsync(request);
      co_return true;
    };
    EXPECT_TRUE(uiruntime::testing::awaitTask(run()));
    const std::string* header = request.header("Authorization");
    return header ? std::optional<std::string>(*header) : std::nullopt;
  };
  // The impersonation token is requested with the user's own token even while "imp" is active, and
  // the query after the path does not hinder the match.
  EXPECT_EQ(authorization("/v1/openai/get_impersonation_token?email=x"), "Bearer own");
  EXPECT_EQ(authorization("/v1/tarvik/tarvik_user/user_info"), "Bearer imp");
  EXPECT_EQ(authorization("/v1/tarvik/check_sso_availability"), "Bearer anon");
  EXPECT_EQ(authorization("/v1/tarvik/authenticate_tarvik_user_with_pw"), std::nullopt);
  // With no token to be had, the request still goes out, only without the header: a failed
  // anonymous token does not stop it.
  tokens.anonymous.reset();
  tokens.active.reset();
  EXPECT_EQ(authorization("/v1/tarvik/check_sso_availability"), std::nullopt);
  EXPECT_EQ(authorization("/v1/tarvik/tarvik_user/user_info"), std::nullopt);
}

}  // namespace
}  // namespace app
