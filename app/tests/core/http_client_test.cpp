#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <array>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/environment/environment.h"
#include "app/core/http/dio_client.h"
#include "app/core/http/requests_in_flight.h"
#include "app/core/time/scheduler.h"
#include "app/macros/personal_dictionary_api.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using app::LogLevel;
using app::test::ScriptedReply;
using uiruntime::testing::awaitTask;

class FakeTokens : public app::TokenSource {
 public:
  std::optional<std::string> activeToken() override { return "active-secret"; }
  std::optional<std::string> realAccountToken() override { return "real-secret"; }
  QCoro::Task<app::Outcome<std::string>> anonymousToken() override { co_return std::string("anon-secret"); }
  void forgetAnonymousToken() override { ++anonymous_forgotten; }
  int anonymous_forgotten = 0;
};

ScriptedReply reply(int status, std::string body = "", int delay_ms = 0, bool close = false) {
  ScriptedReply out;
  out.status = status;
  out.body = std::move(body);
  out.delayMs = delay_ms;
  out.closeWithoutReply = close;
  return out;
}

class DictionaryOverLoopbackTest : public ::testing::Test {
 protected:
  DictionaryOverLoopbackTest()
      : environment({.environmentName = "LOCAL", .backendBaseUrlOverride = server.baseUrl(), .version = "0.6.82",
                     .updateManifestUrl = "", .productionBackendBaseUrl = "", .stagingBackendBaseUrl = ""}),
        dio(environment, network, logging.service, tokens, [this](const std::string&) { ++session_expired; },
            [] { return std::chrono::steady_clock::now(); }) {}

  std::optional<app::Outcome<app::Unit>> deleteEntry(std::int64_t id) {
    return awaitTask(api.deleteDictionaryEntry(id).run());
  }
  const app::LogRecord* line(std::string_view logger, LogLevel level) {
    for (const auto& record : logging.records()) {
      if (record.loggerName == logger && record.level == level) return &record;
    }
    return nullptr;
  }

  app::test::ScriptedHttpServer server;
  QNetworkAccessManager network;
  app::test::RecordedLogging logging;
  FakeTokens tokens;
  int session_expired = 0;
  app::AppEnvironment environment;
  app::DioClient dio;
  app::ErrorMapper mapper{logging.service};
  app::ApiRunner runner{mapper, logging.service};
  app::PersonalDictionaryApi api{dio.client(), runner};
};

TEST_F(DictionaryOverLoopbackTest, TheServerSeesTheDefaultHeadersAndTheLogMasksTheToken) {
  server.script("/v1/tarvik/personal_dictionary/7", reply(204));
  const auto outcome = deleteEntry(7);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->ok());
  ASSERT_EQ(server.requests().size(), 1u);
  const auto& seen = server.requests()[0];
  EXPECT_EQ(seen.method, "DELETE");
  EXPECT_EQ(*seen.header("Authorization"), "Bearer active-secret");
  EXPECT_EQ(*seen.header("Content-Type"), "application/json");
  EXPECT_EQ(*seen.header("Accept"), "application/json");
  EXPECT_EQ(*seen.header("X-Product-Name"), "ovelin-dictation");
  EXPECT_TRUE(seen.body.empty());

  const app::LogRecord* headers = line("HTTP", LogLevel::fine);
  ASSERT_NE(headers, nullptr);
  EXPECT_TRUE(headers->message.starts_with("Headers: ")) << headers->message;
  EXPECT_NE(headers->message.find("Authorization: Bearer ***"), std::string::npos) << headers->message;
  for (const auto& record : logging.records()) EXPECT_EQ(record.message.find("active-secret"), std::string::npos);
  EXPECT_NE(line("ApiRunner", LogLevel::info), nullptr);
  ASSERT_EQ(dio.client().findInterceptor<app::NetworkTimingInterceptor>()->samples().size(), 1u);
}

TEST_F(DictionaryOverLoopbackTest, ErrorRepliesGiveTheirFailuresLevelsAndCodes) {
  struct Case {
    ScriptedReply scripted;
    std::string_view kind;
    std::string_view message;
    LogLevel level;
    std::string_view code;
  };
  const std::array cases{
      Case{reply(404, R"({"detail":"Entry not found"})"), "NotFoundFailure", "Entry not found", LogLevel::info, ""},
      Case{reply(422, R"({"detail":[{"msg":"id too big"},{"msg":"id odd"}]})"), "ValidationFailure",
           "id too big; id odd", LogLevel::info, ""},
      Case{reply(401, R"({"detail":"expired"})"), "UnauthorizedFailure", "Unauthorized", LogLevel::severe,
           "auth_unauthorized"},
      Case{reply(429), "RateLimitFailure", "Too many requests. Please try again later.", LogLevel::severe,
           "api_rate_limited"},
      Case{reply(503), "ServerFailure", "Server error", LogLevel::severe, "api_server_error"},
      Case{reply(200, "", 0, true), "NetworkFailure", "Network error. Please check your connection.",
           LogLevel::severe, "api_network_failed"},
  };
  std::int64_t id = 100;
  for (const Case& c : cases) {
    logging.records().clear();
    server.script("/v1/tarvik/personal_dictionary/" + std::to_string(id), c.scripted);
    const auto outcome = deleteEntry(id++);
    ASSERT_TRUE(outcome) << c.kind;
    ASSERT_FALSE(outcome->ok()) << c.kind;
    EXPECT_EQ(outcome->failure().kindName(), c.kind);
    EXPECT_EQ(app::toUtf8(outcome->failure().message()), c.message);
    const app::LogRecord* mapped = line("ErrorMapper", c.level);
    ASSERT_NE(mapped, nullptr) << c.kind;
    if (c.level == LogLevel::severe) {
      EXPECT_EQ(mapped->object->code, std::string(c.code));
    }
  }
  EXPECT_EQ(session_expired, 1);
}

TEST_F(DictionaryOverLoopbackTest, ASlowReplyPastTheReceiveTimeoutIsATimeout) {
  app::HttpClientSettings settings = app::mainClientSettings(environment);
  settings.receiveTimeout = std::chrono::milliseconds(200);
  app::HttpClient client(settings, network);
  app::PersonalDictionaryApi quick(client, runner);
  server.script("/v1/tarvik/personal_dictionary/9", reply(204, "", 60000));
  const auto outcome = awaitTask(quick.deleteDictionaryEntry(9).run());
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(outcome->ok());
  EXPECT_EQ(outcome->failure().kindName(), "NetworkFailure");
  const app::LogRecord* mapped = line("ErrorMapper", LogLevel::severe);
  ASSERT_NE(mapped, nullptr);
  EXPECT_EQ(mapped->object->context[1].second, "timeout");
}

// The transport error of a GET of `url`; none when it succeeded.
QCoro::Task<std::optional<app::TransportErrorType>> failureOf(app::HttpClient& client, std::string url) {
  // Named before the co_await: g++ 12 destroys a temporary made in the
  // awaited call twice.
  app::HttpRequest request{"GET", std::move(url), {}, {}, {}};
  QCoro::Task<app::HttpResponse> sending = client.send(std::move(request));
  try {
    co_await sending;
  } catch (const app::HttpError& error) {
    co_return error.info().type;
  }
  co_return std::nullopt;
}

// An encrypted connection that never comes up (a listener that takes the
// connection and never answers its handshake) fails with the connect
// time-out, however long the receive time-out allows.
TEST(HttpClientTimeoutsTest, AHandshakeThatNeverEndsIsAConnectTimeout) {
  QTcpServer silent;
  ASSERT_TRUE(silent.listen(QHostAddress::LocalHost, 0));
  QNetworkAccessManager network;
  app::HttpClientSettings settings;
  settings.connectTimeout = std::chrono::milliseconds(200);
  settings.receiveTimeout = std::chrono::seconds(60);
  app::HttpClient client(settings, network);
  const std::string url = "https://127.0.0.1:" + std::to_string(silent.serverPort()) + "/x";
  const std::optional<std::optional<app::TransportErrorType>> failed =
      awaitTask(failureOf(client, url), std::chrono::seconds(20));
  ASSERT_TRUE(failed.has_value()) << "the request never ended";
  EXPECT_EQ(*failed, std::optional(app::TransportErrorType::connectionTimeout));
}

// The update client's time-outs: 30 s to connect and to send, 60 s of
// silence while the reply is awaited; the main client's are 30 s each.
TEST(HttpClientTimeoutsTest, TheUpdateClientWaitsLongerForItsReplyOnly) {
  const app::HttpClientSettings updates = app::updateClientSettings();
  EXPECT_EQ(updates.connectTimeout, std::chrono::seconds(30));
  EXPECT_EQ(updates.sendTimeout, std::chrono::seconds(30));
  EXPECT_EQ(updates.receiveTimeout, std::chrono::seconds(60));
  const app::AppEnvironment environment({.environmentName = "LOCAL", .backendBaseUrlOverride = "http://127.0.0.1:1",
                                         .version = "0.6.82", .updateManifestUrl = "", .productionBackendBaseUrl = "",
                                         .stagingBackendBaseUrl = ""});
  const app::HttpClientSettings main = app::mainClientSettings(environment);
  EXPECT_EQ(main.connectTimeout, std::chrono::seconds(30));
  EXPECT_EQ(main.sendTimeout, std::chrono::seconds(30));
  EXPECT_EQ(main.receiveTimeout, std::chrono::seconds(30));
}

TEST_F(DictionaryOverLoopbackTest, LargeRepliesAreReadWholeAndPlainHttpElsewhereFails) {
  app::HttpClient client(app::mainClientSettings(environment), network);
  const std::string body(9 * 1024 * 1024, 'x');
  server.script("/big", reply(200, body));
  const auto big = awaitTask(app::ApiRunner(mapper, logging.service)
                                 .run<app::HttpResponse>([&] { return client.send({"GET", "/big", {}, {}, {}}); })
                                 .run());
  ASSERT_TRUE(big);
  ASSERT_TRUE(big->ok());
  EXPECT_EQ(big->value().body.size(), body.size());

  EXPECT_TRUE(app::allowedUrl("http://127.0.0.1:8000/x"));
  EXPECT_TRUE(app::allowedUrl("http://[::1]:8000/x"));
  EXPECT_TRUE(app::allowedUrl("https://example.org/x"));
  EXPECT_FALSE(app::allowedUrl("http://example.org/x"));
  EXPECT_FALSE(app::allowedUrl("http://127.0.0.1.example.org/x"));
}

TEST_F(DictionaryOverLoopbackTest, ARedirectToAnotherOriginDropsTheToken) {
  app::test::ScriptedHttpServer other;
  other.script("/landing", reply(200, "{}"));
  ScriptedReply moved = reply(307);
  moved.location = other.baseUrl() + "/landing";
  server.script("/moved", moved);
  const auto outcome =
      awaitTask(app::ApiRunner(mapper, logging.service)
                    .run<app::HttpResponse>([&] { return dio.client().send({"GET", "/moved", {}, {}, {}}); })
                    .run());
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->ok());
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0].header("Authorization") != nullptr, true);
  EXPECT_EQ(other.requests()[0].header("Authorization"), nullptr);
}

TEST(AuthorizationRuleTest, PathsPickTheirToken) {
  struct Case {
    std::string_view path;
    app::AuthorizationRule rule;
  };
  const std::array cases{
      Case{"/check_sso_availability", app::AuthorizationRule::anonymous},
      Case{"/v1/track/tarvik_event", app::AuthorizationRule::anonymous},
      Case{"/authenticate_tarvik_user_with_pw", app::AuthorizationRule::none},
      Case{"/create_tarvik_account_with_otp?x=1", app::AuthorizationRule::none},
      Case{"/get_impersonation_token", app::AuthorizationRule::realAccount},
      Case{"/user_info", app::AuthorizationRule::active},
  };
  for (const Case& c : cases) EXPECT_EQ(app::authorizationRuleFor(c.path), c.rule) << c.path;
}

// The quit's end of the network: a request that answers within the bound
// ends as it would have; one still waiting then is aborted, and what awaited
// it resumes with a cancellation instead of staying suspended for good.
TEST_F(DictionaryOverLoopbackTest, TheQuitLetsQuickRequestsEndAndAbortsTheRest) {
  app::HttpClient client(app::mainClientSettings(environment), network);
  server.script("/quick", reply(200, "{}", 100));
  server.script("/slow", reply(200, "{}", 60000));
  std::optional<int> quick;
  std::optional<app::TransportErrorType> slow;
  bool ended = false;
  auto sendQuick = [&]() -> QCoro::Task<> {
    const app::HttpRequest request{"GET", "/quick", {}, {}, {}};
    const app::HttpResponse response = co_await client.send(request);
    quick = response.status;
  };
  auto sendSlow = [&]() -> QCoro::Task<> {
    const app::HttpRequest request{"GET", "/slow", {}, {}, {}};
    try {
      co_await client.send(request);
    } catch (const app::HttpError& error) {
      slow = error.info().type;
    }
  };
  app::QtScheduler scheduler;
  auto end = [&]() -> QCoro::Task<> {
    co_await app::endRequestsInFlight(network, scheduler, std::chrono::milliseconds(3000));
    ended = true;
  };
  QCoro::Task<> quickTask = sendQuick();
  QCoro::Task<> slowTask = sendSlow();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return server.requests().size() == 2; }));
  QCoro::Task<> endTask = end();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return ended && slow.has_value(); }));
  EXPECT_EQ(quick, 200);
  EXPECT_EQ(slow, app::TransportErrorType::cancelled);
}

// A client closed while its request waits for a slow reply: the request
// ends at once, cancelled (not at its own time-out), and what is sent
// later never leaves; another client on the same network is untouched.
TEST_F(DictionaryOverLoopbackTest, AClosedClientAbortsItsRequestInFlightAndRefusesLaterOnes) {
  app::HttpClient client(app::mainClientSettings(environment), network);
  app::HttpClient other(app::mainClientSettings(environment), network);
  server.script("/slow", reply(200, "{}", 60000));
  server.script("/quick", reply(200, "{}"));
  std::vector<app::TransportErrorType> failed;
  std::optional<int> otherStatus;
  auto send = [&](app::HttpClient& through, const char* path) -> QCoro::Task<> {
    const app::HttpRequest request{"GET", path, {}, {}, {}};
    try {
      const app::HttpResponse response = co_await through.send(request);
      if (&through == &other) otherStatus = response.status;
    } catch (const app::HttpError& error) {
      failed.push_back(error.info().type);
    }
  };
  QCoro::Task<> slowTask = send(client, "/slow");
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return server.requests().size() == 1; }));
  client.close();
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return failed.size() == 1; }));
  EXPECT_EQ(failed[0], app::TransportErrorType::cancelled);
  QCoro::Task<> laterTask = send(client, "/quick");
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return failed.size() == 2; }));
  EXPECT_EQ(failed[1], app::TransportErrorType::cancelled);
  QCoro::Task<> otherTask = send(other, "/quick");
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return otherStatus.has_value(); }));
  EXPECT_EQ(otherStatus, 200);
  EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
