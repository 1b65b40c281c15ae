#include "app/account/auth/sso_login_service.h"

#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/shell/controls/url_launcher_service.h"
#include "app/store/db/world_end.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "uiruntime/plugins/url_launcher/fake_url_launcher.h"
#include "uiruntime/tests/support/event_wait.h"

namespace {

using app::CallbackHeadStatus;
using app::Outcome;
using uiruntime::testing::awaitTask;
using uiruntime::testing::waitUntil;

std::string request(const std::string& method, const std::string& target) {
  return method + " " + target + " HTTP/1.1\r\nHost: localhost\r\nAccept: text/html\r\n\r\n";
}

struct CallbackRow {
  const char* name;
  std::string bytes;
  int status;
  std::optional<std::string> token;  // the wait ends with it
  bool fails;                        // the wait ends with "Token not found..."
};

class CallbackRequestTable : public ::testing::TestWithParam<CallbackRow> {};

TEST_P(CallbackRequestTable, AnswersAndDecidesByPathMethodAndToken) {
  const CallbackRow& row = GetParam();
  const app::CallbackHeadParse parse = app::parseCallbackRequestHead(row.bytes);
  const app::CallbackAnswer answer = app::answerCallbackRequest(parse);
  EXPECT_EQ(answer.status, row.status);
  ASSERT_EQ(answer.token.has_value(), row.token.has_value());
  if (row.token) {
    EXPECT_EQ(answer.token->reveal(), *row.token);
  }
  ASSERT_EQ(answer.failure != nullptr, row.fails);
  if (row.fails) {
    EXPECT_EQ(answer.failure->code(), "sso_token_not_found");
    EXPECT_EQ(app::toUtf8(answer.failure->message()), "Token not found in SSO redirect URL");
    EXPECT_NE(answer.body.find("Token not found in callback"), std::string::npos);
    EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
  }
  if (row.token) {
    EXPECT_NE(answer.body.find("<title>Login Successful</title>"), std::string::npos);
    EXPECT_EQ(answer.contentType, "text/html; charset=utf-8");
  }
  if (row.status == 404) {
    EXPECT_EQ(answer.body, "Not found");
  }
}

const std::string kLong(16 * 1024, 'a');

INSTANTIATE_TEST_SUITE_P(
    Rows, CallbackRequestTable,
    ::testing::Values(
        CallbackRow{"callback", request("GET", "/callback?token=abc.DEF_1-2~+/="), 200, "abc.DEF_1-2~+/=", false},
        CallbackRow{"login_path", request("GET", "/login?state=x&token=eyJ.a.b"), 200, "eyJ.a.b", false},
        CallbackRow{"percent_decoded", request("GET", "/callback?token=a%2Bb%3D"), 200, "a+b=", false},
        CallbackRow{"long", request("GET", "/callback?token=" + kLong), 200, kLong, false},
        CallbackRow{"empty_token", request("GET", "/login?token="), 400, {}, true},
        CallbackRow{"no_query", request("GET", "/callback"), 400, {}, true},
        CallbackRow{"other_parameter", request("GET", "/callback?code=abc"), 400, {}, true},
        CallbackRow{"decoded_space", request("GET", "/callback?token=ab%20cd"), 400, {}, true},
        CallbackRow{"decoded_quote", request("GET", "/callback?token=ab%22%3Cscript"), 400, {}, true},
        CallbackRow{"decoded_nul", request("GET", "/callback?token=ab%00cd"), 400, {}, true},
        CallbackRow{"decoded_line_break", request("GET", "/callback?token=ab%0D%0Acd"), 400, {}, true},
        // The method is not looked at.
        CallbackRow{"post", request("POST", "/callback?token=abc"), 200, "abc", false},
        CallbackRow{"head", request("HEAD", "/login?token=abc"), 200, "abc", false},
        CallbackRow{"post_without_token", request("POST", "/callback"), 400, {}, true},
        CallbackRow{"site_icon", request("GET", "/favicon.ico"), 404, {}, false},
        CallbackRow{"callback_prefix", request("GET", "/callbacks?token=abc"), 404, {}, false},
        CallbackRow{"not_http", "hello there\r\n\r\n", 400, {}, false},
        CallbackRow{"other_version", "GET /callback?token=abc HTTP/2\r\n\r\n", 400, {}, false},
        CallbackRow{"head_over_limit_on_callback",
                    "GET /callback?token=abc HTTP/1.1\r\nX-Pad: " + std::string(app::kSsoRequestHeadLimit, 'p'), 400,
                    {}, true},
        CallbackRow{"line_over_limit_on_callback", "GET /callback?token=" + std::string(app::kSsoRequestHeadLimit, 'a'),
                    400, {}, true},
        CallbackRow{"head_over_limit_elsewhere", "GET /favicon.ico HTTP/1.1\r\nX: " + std::string(app::kSsoRequestHeadLimit, 'p'),
                    404, {}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CallbackRequestHead, WaitsForTheBlankLineAndKeepsTheQueryApart) {
  EXPECT_EQ(app::parseCallbackRequestHead("GET /callback?token=abc HTTP/1.1\r\nHost: x\r\n").status,
            CallbackHeadStatus::incomplete);
  EXPECT_EQ(app::parseCallbackRequestHead("GET /callb").status, CallbackHeadStatus::incomplete);
  const app::CallbackHeadParse parse = app::parseCallbackRequestHead(request("GET", "/callback?token=abc&x=1"));
  ASSERT_EQ(parse.status, CallbackHeadStatus::complete);
  EXPECT_EQ(parse.head.method, "GET");
  EXPECT_EQ(parse.head.path, "/callback");
  EXPECT_EQ(parse.head.query, "token=abc&x=1");
}

// A client of the listener: one request, the whole reply once the listener
// closes the connection.
struct Exchange {
  bool connected = false;
  std::string reply;
};

Exchange sendToListener(quint16 port, const std::string& bytes) {
  QTcpSocket socket;
  Exchange out;
  socket.connectToHost(QHostAddress(QHostAddress::LocalHost), port);
  bool failed = false;
  QObject::connect(&socket, &QTcpSocket::errorOccurred, &socket, [&](QAbstractSocket::SocketError error) {
    if (error != QAbstractSocket::RemoteHostClosedError) failed = true;
  });
  waitUntil([&] { return failed || socket.state() == QAbstractSocket::ConnectedState; });
  if (socket.state() != QAbstractSocket::ConnectedState) return out;
  out.connected = true;
  socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
  waitUntil([&] {
    out.reply += socket.readAll().toStdString();
    return socket.state() == QAbstractSocket::UnconnectedState;
  });
  out.reply += socket.readAll().toStdString();
  return out;
}

class SsoLoginTest : public ::testing::Test {
 protected:
  using Result = Outcome<base::Secret>;

  // Starts a login; the task runs until it waits for its callback.
  void start(const QString& url = QStringLiteral("https://idp.example.org/saml/start?org=clinic&RelayState=old")) {
    result_ = std::make_shared<std::optional<Result>>();
    auto result = result_;
    watchers_.push_back(service_->login(url).then([result](Result value) { *result = std::move(value); }));
  }
  std::optional<Result> outcome() {
    auto result = result_;
    waitUntil([&] { return result->has_value(); });
    return *result;
  }
  // The listener's port, as the browser address names it.
  quint16 relayPort() const {
    EXPECT_FALSE(launcher_.launched().empty());
    if (launcher_.launched().empty()) return 0;
    const QString relay = QUrlQuery(launcher_.launched().back()).queryItemValue("RelayState", QUrl::FullyDecoded);
    EXPECT_TRUE(relay.startsWith("hostname=localhost:")) << relay.toStdString();
    return static_cast<quint16>(relay.mid(19).toUInt());
  }
  bool logMentions(const std::string& text) { return logIndex(text) >= 0; }
  // The place of the first record that mentions `text`; -1 when none does.
  int logIndex(const std::string& text) {
    const auto& records = logging_.records();
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].message.find(text) != std::string::npos) return static_cast<int>(i);
    }
    return -1;
  }
  static std::string failureText(const std::optional<Result>& result) {
    if (!result || result->ok()) return "<none>";
    return std::string(result->failure().code()) + ": " + app::toUtf8(result->failure().message());
  }

  app::test::RecordedLogging logging_;
  uiruntime::FakeUrlLauncher launcher_;
  app::UrlLauncherService launch_{launcher_, logging_.service};
  app::test::FakeScheduler scheduler_;
  std::unique_ptr<app::SSOLoginService> service_ =
      std::make_unique<app::SSOLoginService>(launch_, logging_.service, scheduler_);
  std::shared_ptr<std::optional<Result>> result_;
  std::vector<QCoro::Task<>> watchers_;
};

TEST_F(SsoLoginTest, TheBrowserComesBackWithTheTokenAndTheListenerCloses) {
  start();
  const quint16 port = relayPort();
  ASSERT_NE(port, 0);
  const QUrl opened = launcher_.launched().back();
  EXPECT_EQ(opened.host(), "idp.example.org");
  EXPECT_EQ(opened.path(), "/saml/start");
  const QUrlQuery query(opened);
  EXPECT_EQ(query.queryItemValue("org"), "clinic");
  EXPECT_EQ(query.allQueryItemValues("RelayState").size(), 1);

  // The site icon the browser asks for gets 404 and the wait goes on.
  const Exchange icon = sendToListener(port, request("GET", "/favicon.ico"));
  ASSERT_TRUE(icon.connected);
  EXPECT_TRUE(icon.reply.starts_with("HTTP/1.1 404")) << icon.reply;
  EXPECT_TRUE(icon.reply.ends_with("\r\n\r\nNot found")) << icon.reply;
  EXPECT_TRUE(service_->waiting());

  const Exchange back = sendToListener(port, request("GET", "/callback?token=eyJhbGciOi.payload.sig"));
  EXPECT_TRUE(back.reply.starts_with("HTTP/1.1 200")) << back.reply;
  EXPECT_NE(back.reply.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(back.reply.find("You can close this tab and return to the application."), std::string::npos);
  const auto result = outcome();
  ASSERT_TRUE(result && result->ok()) << failureText(result);
  EXPECT_EQ(result->value().reveal(), "eyJhbGciOi.payload.sig");
  EXPECT_FALSE(service_->waiting());

  // Nothing answers on the port once the call is over.
  EXPECT_FALSE(sendToListener(port, request("GET", "/callback?token=later")).connected);
  EXPECT_TRUE(logMentions("Received callback: /callback"));
  EXPECT_TRUE(logMentions("Callback server closed"));
  // The token is reported obtained before the listener is closed.
  EXPECT_GE(logIndex("SSO login successful, token obtained"), 0);
  EXPECT_LT(logIndex("SSO login successful, token obtained"), logIndex("Callback server closed"));
  EXPECT_FALSE(logMentions("eyJhbGciOi")) << "the callback's query reached the log";
}

TEST_F(SsoLoginTest, ACallbackWithoutTokenEndsTheCallWithTheErrorPage) {
  start();
  const Exchange back = sendToListener(relayPort(), request("GET", "/login?token="));
  EXPECT_TRUE(back.reply.starts_with("HTTP/1.1 400")) << back.reply;
  EXPECT_NE(back.reply.find("<title>Login Error</title>"), std::string::npos);
  EXPECT_EQ(failureText(outcome()), "sso_token_not_found: Token not found in SSO redirect URL");
}

TEST_F(SsoLoginTest, RefusedAddressesStartNoListener) {
  for (const char* url : {"http://idp.example.org/start", "https:///start", "https://", "idp.example.org/start",
                          "https://idp exa mple.org/"}) {
    start(QString::fromUtf8(url));
    EXPECT_EQ(failureText(outcome()), std::string("sso_invalid_url: Invalid SSO URL: ") + url);
  }
  EXPECT_TRUE(launcher_.launched().empty());
  EXPECT_FALSE(logMentions("Started callback server"));
}

TEST_F(SsoLoginTest, ABrowserThatCannotOpenFailsTheCallAndClosesTheListener) {
  launcher_.fail_launches_of("https");
  start();
  EXPECT_EQ(failureText(outcome()), "sso_platform: SSO platform error: Failed to open browser for SSO");
  EXPECT_TRUE(logMentions("Callback server closed"));
}

TEST_F(SsoLoginTest, NoCallbackWithinFiveMinutesTimesOut) {
  start();
  const quint16 port = relayPort();
  scheduler_.advance(std::chrono::seconds(299));
  uiruntime::testing::drainEvents();
  EXPECT_TRUE(service_->waiting());
  scheduler_.advance(std::chrono::seconds(1));
  EXPECT_EQ(failureText(outcome()), "sso_platform: SSO platform error: SSO login timed out");
  EXPECT_FALSE(sendToListener(port, request("GET", "/callback?token=late")).connected);
}

// A second call while the first waits: each has its own listener, and the
// first still ends with its own callback.
TEST_F(SsoLoginTest, TwoCallsAtOnceDoNotInterfere) {
  start();
  const quint16 first = relayPort();
  auto firstResult = result_;
  start();
  const quint16 second = relayPort();
  EXPECT_NE(first, second);
  uiruntime::testing::drainEvents();
  EXPECT_FALSE(firstResult->has_value()) << "the second call ended the first";
  EXPECT_TRUE(sendToListener(first, request("GET", "/callback?token=first")).reply.starts_with("HTTP/1.1 200"));
  ASSERT_TRUE(waitUntil([&] { return firstResult->has_value(); }));
  ASSERT_TRUE((*firstResult)->ok()) << failureText(*firstResult);
  EXPECT_EQ((*firstResult)->value().reveal(), "first");
  EXPECT_TRUE(service_->waiting());
  EXPECT_TRUE(sendToListener(second, request("GET", "/callback?token=second")).reply.starts_with("HTTP/1.1 200"));
  const auto result = outcome();
  ASSERT_TRUE(result && result->ok()) << failureText(result);
  EXPECT_EQ(result->value().reveal(), "second");
  EXPECT_FALSE(service_->waiting());
}

TEST_F(SsoLoginTest, TheServicesEndClosesTheListenerAndEndsTheWait) {
  start();
  const quint16 port = relayPort();
  service_.reset();
  EXPECT_EQ(failureText(outcome()), "sso_platform: SSO platform error: SSO login service closed");
  EXPECT_FALSE(sendToListener(port, request("GET", "/callback?token=late")).connected);
}

TEST_F(SsoLoginTest, TheWorldsEndUnwindsTheWaitingCall) {
  app::WorldEnd end;
  service_ = std::make_unique<app::SSOLoginService>(launch_, logging_.service, scheduler_, &end);
  bool threw = false;
  auto task = service_->login(QStringLiteral("https://idp.example.org/start"));
  const quint16 port = relayPort();
  auto watcher = [](QCoro::Task<Result> inner, bool& flag) -> QCoro::Task<> {
    try {
      (void)co_await std::move(inner);
    } catch (const app::WorldEnded&) {
      flag = true;
    }
  }(std::move(task), threw);
  end.raise();
  waitUntil([&] { return threw; });
  EXPECT_TRUE(threw);
  EXPECT_FALSE(sendToListener(port, request("GET", "/callback?token=late")).connected);
}

}  // namespace
