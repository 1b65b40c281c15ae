#include "app/account/auth/sso_login_service.h"

#include <QHostAddress>
#include <QMetaObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/store/db/world_end.h"

namespace app {

namespace {

constexpr std::string_view kTag = "SSOLoginService";
constexpr std::string_view kTokenNotFound = "Token not found in SSO redirect URL";
constexpr std::string_view kHtml = "text/html; charset=utf-8";

constexpr std::string_view kSuccessPage = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Login Successful</title>
<style>
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;font-family:sans-serif;
background:linear-gradient(135deg,#667eea 0%,#764ba2 100%)}
.box{background:#fff;border-radius:12px;padding:40px 48px;text-align:center;box-shadow:0 10px 30px rgba(0,0,0,.2)}
h1{color:#4c3a8c;margin:0 0 12px}p{color:#444;margin:0}
</style></head>
<body><div class="box"><h1>&#x2713; Login Successful</h1>
<p>You can close this tab and return to the application.</p></div></body></html>
)";

constexpr std::string_view kErrorPage = R"(<!DOCTYPE html>
<html lang="en"><head><meta charset="utf-8"><title>Login Error</title>
<style>
body{margin:0;min-height:100vh;display:flex;align-items:center;justify-content:center;font-family:sans-serif;
background:#c0392b}
.box{background:#fff;border-radius:12px;padding:40px 48px;text-align:center;box-shadow:0 10px 30px rgba(0,0,0,.2)}
h1{color:#c0392b;margin:0 0 12px}p{color:#444;margin:4px 0}
</style></head>
<body><div class="box"><h1>&#x2715; Login Error</h1>
<p>Token not found in callback</p><p>Please close this tab and try again.</p></div></body></html>
)";

bool isCallbackPath(std::string_view path) { return path == "/callback" || path == "/login"; }

bool isTokenByte(char c) {
  const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  const bool digit = c >= '0' && c <= '9';
  return letter || digit || c == '.' || c == '_' || c == '~' || c == '+' || c == '/' || c == '=' || c == '-';
}

bool isMethodByte(char c) { return c >= 'A' && c <= 'Z'; }

CallbackAnswer errorPage(std::string refusal) {
  CallbackAnswer answer;
  answer.status = 400;
  answer.contentType = std::string(kHtml);
  answer.body = std::string(kErrorPage);
  answer.failure = makeFailure<SsoTokenNotFoundFailure>(kTokenNotFound);
  answer.refusal = std::move(refusal);
  return answer;
}

CallbackAnswer plainAnswer(int status, std::string_view body) {
  CallbackAnswer answer;
  answer.status = status;
  answer.contentType = "text/plain; charset=utf-8";
  answer.body = std::string(body);
  return answer;
}

std::string_view reasonPhrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    default:
      return "Not Found";
  }
}

// Scheme, host and path: what may be logged of a sign-on address.
std::string safeForm(const QUrl& url) {
  if (!url.isValid()) return "[invalid URL]";
  return (url.scheme() + "://" + url.host() + url.path()).toStdString();
}

// The sign-on address with `RelayState` naming the listener; its other
// parameters stay as they were.
QUrl withRelayState(const QUrl& url, const QString& relayState) {
  QUrlQuery query(url);
  query.removeAllQueryItems(QStringLiteral("RelayState"));
  QString text = query.query(QUrl::FullyEncoded);
  if (!text.isEmpty()) text += '&';
  text += QStringLiteral("RelayState=") + QString::fromLatin1(QUrl::toPercentEncoding(relayState));
  QUrl out(url);
  out.setQuery(text, QUrl::StrictMode);
  return out;
}

}  // namespace

CallbackHeadParse parseCallbackRequestHead(std::string_view bytes) {
  CallbackHeadParse parse;
  const std::size_t headEnd = bytes.find("\r\n\r\n");
  const std::size_t lineEnd = bytes.find("\r\n");
  const std::string_view line = bytes.substr(0, lineEnd);
  const std::size_t firstSpace = line.find(' ');
  if (firstSpace != std::string_view::npos) parse.head.method = std::string(line.substr(0, firstSpace));
  const std::string_view rest =
      firstSpace == std::string_view::npos ? std::string_view() : line.substr(firstSpace + 1);
  const std::size_t targetEnd = rest.find(' ');
  const std::string_view target = rest.substr(0, targetEnd);
  const std::size_t question = target.find('?');
  parse.head.path = std::string(target.substr(0, question));
  if (question != std::string_view::npos) parse.head.query = std::string(target.substr(question + 1));

  if (headEnd == std::string_view::npos || headEnd + 4 > kSsoRequestHeadLimit) {
    const bool over = headEnd != std::string_view::npos || bytes.size() > kSsoRequestHeadLimit;
    if (over) {
      parse.status = CallbackHeadStatus::tooLarge;
      parse.head.query.clear();
    }
    return parse;
  }
  const std::string_view version = targetEnd == std::string_view::npos ? std::string_view() : rest.substr(targetEnd + 1);
  const bool methodOk = !parse.head.method.empty() &&
                        std::all_of(parse.head.method.begin(), parse.head.method.end(), isMethodByte);
  const bool versionOk = version == "HTTP/1.1" || version == "HTTP/1.0";
  const bool targetOk = target.starts_with('/') && target.find_first_of(" \t") == std::string_view::npos;
  parse.status = methodOk && versionOk && targetOk ? CallbackHeadStatus::complete : CallbackHeadStatus::malformed;
  return parse;
}

CallbackAnswer answerCallbackRequest(const CallbackHeadParse& parse) {
  const CallbackRequestHead& head = parse.head;
  switch (parse.status) {
    case CallbackHeadStatus::incomplete:
    case CallbackHeadStatus::malformed:
      return plainAnswer(400, "Bad request");
    case CallbackHeadStatus::tooLarge:
      if (isCallbackPath(head.path)) return errorPage("request longer than the limit");
      return plainAnswer(404, "Not found");
    case CallbackHeadStatus::complete:
      break;
  }
  if (!isCallbackPath(head.path)) return plainAnswer(404, "Not found");
  const QUrlQuery query(QString::fromUtf8(head.query.data(), static_cast<qsizetype>(head.query.size())));
  if (!query.hasQueryItem(QStringLiteral("token"))) return errorPage("no token");
  const std::string token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toStdString();
  if (token.empty()) return errorPage("empty token");
  // The token goes into the Authorization header of every request: a line
  // break in it ("%0D%0A") would add headers of the caller's choosing.
  if (!std::all_of(token.begin(), token.end(), isTokenByte)) return errorPage("token with characters outside its alphabet");
  CallbackAnswer answer;
  answer.status = 200;
  answer.contentType = std::string(kHtml);
  answer.body = std::string(kSuccessPage);
  answer.token = base::Secret(token);
  return answer;
}

// One call's listener and outcome. The first of token, failure and
// time-out decides (or the service's end); the listener stops taking connections then, and the
// waiting call resumes on the next turn of the loop, never inside a socket's
// handler.
struct SSOLoginService::Attempt {
  explicit Attempt(WorldEnd* end) : wait(end), finish(wait.finisher()) {}

  void decide(Outcome<base::Secret> result) {
    if (outcome) return;
    outcome = std::move(result);
    server.close();
    QMetaObject::invokeMethod(&context, finish, Qt::QueuedConnection);
  }
  bool decided() const { return outcome.has_value(); }

  // Drops every connection still open that is not writing its reply.
  void close() {
    server.close();
    const QList<QTcpSocket*> open = server.findChildren<QTcpSocket*>(Qt::FindDirectChildrenOnly);
    for (QTcpSocket* socket : open) {
      socket->abort();
      socket->deleteLater();
    }
  }

  EndableWait wait;
  std::function<void()> finish;
  std::optional<Outcome<base::Secret>> outcome;
  QTcpServer server;
  // Owns the queued resumption: it goes with the attempt.
  QObject context;
};

namespace {

void serveConnection(QTcpSocket* socket, std::weak_ptr<SSOLoginService::Attempt> attempt, LoggingService& log,
                     QPointer<QObject> replying) {
  auto buffer = std::make_shared<std::string>();
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [socket, attempt, &log, replying, buffer] {
    const QByteArray data = socket->readAll();
    buffer->append(data.constData(), static_cast<std::size_t>(data.size()));
    const CallbackHeadParse parse = parseCallbackRequestHead(*buffer);
    if (parse.status == CallbackHeadStatus::incomplete) return;
    QObject::disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    buffer->clear();
    log.debug("Received callback: " + parse.head.path, kTag);
    const CallbackAnswer answer = answerCallbackRequest(parse);
    if (!answer.refusal.empty()) log.warning("Refused SSO callback: " + answer.refusal, kTag, {});
    std::string out = "HTTP/1.1 " + std::to_string(answer.status) + " ";
    out += reasonPhrase(answer.status);
    out += "\r\nContent-Type: " + answer.contentType;
    out += "\r\nContent-Length: " + std::to_string(answer.body.size());
    out += "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
    out += answer.body;
    if (replying.isNull()) {
      socket->abort();
    } else {
      // The reply outlives the listener's close: it is written in full, then
      // the connection closes itself.
      socket->setParent(replying.data());
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      socket->write(out.data(), static_cast<qint64>(out.size()));
      socket->disconnectFromHost();
    }
    const std::shared_ptr<SSOLoginService::Attempt> live = attempt.lock();
    if (!live || live->decided()) return;
    if (answer.token) {
      live->decide(*answer.token);
    } else if (answer.failure) {
      live->decide(answer.failure);
    }
  });
}

}  // namespace

SSOLoginService::SSOLoginService(UrlLauncherService& launcher, LoggingService& log, Scheduler& scheduler,
                                 WorldEnd* end, std::chrono::milliseconds callbackWait)
    : launcher_(launcher), log_(log), scheduler_(scheduler), end_(end), callbackWait_(callbackWait) {}

SSOLoginService::~SSOLoginService() {
  for (const std::weak_ptr<Attempt>& weak : attempts_) {
    if (const std::shared_ptr<Attempt> attempt = weak.lock()) {
      attempt->decide(makeFailure<SsoPlatformFailure>(kSsoServiceClosedMessage));
    }
  }
}

bool SSOLoginService::waiting() const {
  return std::any_of(attempts_.begin(), attempts_.end(), [](const std::weak_ptr<Attempt>& weak) {
    const std::shared_ptr<Attempt> attempt = weak.lock();
    return attempt && !attempt->decided();
  });
}

QCoro::Task<Outcome<base::Secret>> SSOLoginService::login(QString url) {
  // The frame keeps to these after its wait: the service may be gone by then.
  LoggingService& log = log_;
  const QUrl parsed(url, QUrl::StrictMode);
  log.info("Starting SSO login flow with URL: " + safeForm(parsed), kTag);
  if (!parsed.isValid() || parsed.scheme() != QStringLiteral("https") || parsed.host().isEmpty()) {
    co_return makeFailure<SsoInvalidUrlFailure>("Invalid SSO URL: " + url.toStdString());
  }
  auto attempt = std::make_shared<Attempt>(end_);
  std::erase_if(attempts_, [](const std::weak_ptr<Attempt>& weak) { return weak.expired(); });
  attempts_.push_back(attempt);
  try {
    if (!attempt->server.listen(QHostAddress(QHostAddress::LocalHost), 0)) {
      throw std::runtime_error("Could not start the callback server: " + attempt->server.errorString().toStdString());
    }
    const quint16 port = attempt->server.serverPort();
    log.info("Started callback server on port " + std::to_string(port), kTag);
    std::weak_ptr<Attempt> weak = attempt;
    QPointer<QObject> replying(&replying_);
    QTcpServer* server = &attempt->server;
    QObject::connect(server, &QTcpServer::newConnection, server, [server, weak, &log, replying] {
      while (QTcpSocket* socket = server->nextPendingConnection()) serveConnection(socket, weak, log, replying);
    });
    const QString relayState = QStringLiteral("hostname=localhost:") + QString::number(port);
    const QUrl browser = withRelayState(parsed, relayState);
    log.debug("RelayState value: " + relayState.toStdString(), kTag);
    log.debug("SSO URL with callback: " + browser.toString(QUrl::FullyEncoded).toStdString(), kTag);
    const UrlLaunchResult launched = launcher_.launch(browser.toString(QUrl::FullyEncoded));
    if (std::holds_alternative<UrlLaunchFailed>(launched)) {
      attempt->decide(makeFailure<SsoPlatformFailure>("SSO platform error: Failed to open browser for SSO"));
    } else {
      log.info("Opened SSO URL in browser, waiting for callback...", kTag);
      scheduler_.after(callbackWait_, [weak] {
        if (const auto live = weak.lock()) {
          live->decide(makeFailure<SsoPlatformFailure>("SSO platform error: SSO login timed out"));
        }
      });
    }
  } catch (const std::exception& error) {
    LogDetails details;
    details.error = std::current_exception();
    log.error("SSO login failed with unexpected error", kTag, std::move(details));
    attempt->decide(makeFailure<SsoPlatformFailure>(std::string("SSO platform error: ") + error.what()));
  }

  EndableWait::Awaiter awaiter = attempt->wait.awaiter();
  std::exception_ptr ended;
  try {
    co_await awaiter;
  } catch (...) {
    ended = std::current_exception();
  }
  if (!ended && attempt->outcome && attempt->outcome->ok()) log.info("SSO login successful, token obtained", kTag);
  attempt->close();
  log.debug("Callback server closed", kTag);
  if (ended) std::rethrow_exception(ended);
  if (!attempt->outcome) attempt->outcome.emplace(makeFailure<SsoPlatformFailure>(kSsoServiceClosedMessage));
  co_return std::move(*attempt->outcome);
}

}  // namespace app
