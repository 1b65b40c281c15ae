#include "app/targets/system_check/speech_socket_probe.h"

#include <QObject>
#include <QPointer>
#include <QRandomGenerator>
#include <QSslSocket>
#include <QTimer>
#include <QUrl>

#include <memory>

#include "app/engine_link/one_shot.h"

namespace app {
namespace {

// One upgrade attempt: its socket's events end it once; the end sets
// `done` from the event loop's next turn, out of the socket's own signal.
class SpeechSocketAttempt final : public QObject {
 public:
  SpeechSocketAttempt(const QUrl& url, std::chrono::milliseconds limit) : url_(url) {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, this,
                     [this, limit] { end(std::nullopt, "No answer within " + std::to_string(limit.count()) + " ms"); });
    QObject::connect(&socket_, &QAbstractSocket::connected, this, [this] {
      if (url_.scheme() != "wss") sendUpgrade();
    });
    QObject::connect(&socket_, &QSslSocket::encrypted, this, [this] { sendUpgrade(); });
    QObject::connect(&socket_, &QSslSocket::sslErrors, this, [this](const QList<QSslError>& errors) {
      if (!errors.isEmpty()) tlsError_ = errors.first().errorString().toStdString();
    });
    QObject::connect(&socket_, &QAbstractSocket::errorOccurred, this, [this](QAbstractSocket::SocketError error) {
      std::string what;
      switch (error) {
        case QAbstractSocket::HostNotFoundError:
          what = "Host not found: ";
          break;
        case QAbstractSocket::ConnectionRefusedError:
          what = "Connection refused: ";
          break;
        case QAbstractSocket::SslHandshakeFailedError:
          what = "TLS handshake failed: ";
          break;
        case QAbstractSocket::RemoteHostClosedError:
          what = "Closed before a reply: ";
          break;
        default:
          what = "Socket error: ";
          break;
      }
      what += tlsError_.empty() ? socket_.errorString().toStdString() : tlsError_;
      end(std::nullopt, what);
    });
    QObject::connect(&socket_, &QIODevice::readyRead, this, [this] {
      received_ += socket_.readAll().toStdString();
      const std::size_t line_end = received_.find("\r\n");
      if (line_end == std::string::npos) {
        // A status line is short: more than this is no HTTP reply.
        if (received_.size() > 4096) end(std::nullopt, "No HTTP status line in the reply");
        return;
      }
      const std::string line = received_.substr(0, line_end);
      int status = 0;
      const std::size_t blank = line.find(' ');
      if (!line.starts_with("HTTP/") || blank == std::string::npos ||
          (status = std::atoi(line.c_str() + blank + 1)) < 100 || status > 599) {
        end(std::nullopt, "No HTTP status line in the reply");
        return;
      }
      end(status, line);
    });
  }

  void start(std::chrono::milliseconds limit) {
    timer_.start(limit);
    const QString host = url_.host();
    const bool secure = url_.scheme() == "wss";
    const quint16 port = static_cast<quint16>(url_.port(secure ? 443 : 80));
    if (secure) {
      socket_.connectToHostEncrypted(host, port);
    } else {
      socket_.connectToHost(host, port);
    }
  }

  bool ended() const { return ended_; }
  SpeechSocketAnswer answer() const { return answer_; }
  const OneShot<bool>& done() const { return done_; }

 private:
  void sendUpgrade() {
    QByteArray nonce(16, '\0');
    for (char& c : nonce) c = static_cast<char>(QRandomGenerator::global()->bounded(256));
    QString target = url_.path(QUrl::FullyEncoded);
    if (target.isEmpty()) target = "/";
    if (url_.hasQuery()) target += "?" + url_.query(QUrl::FullyEncoded);
    const QByteArray request =
        "GET " + target.toUtf8() + " HTTP/1.1\r\nHost: " + url_.authority().toUtf8() +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Key: " + nonce.toBase64() +
        "\r\nSec-WebSocket-Version: 13\r\n\r\n";
    socket_.write(request);
  }

  void end(std::optional<int> status, std::string detail) {
    if (ended_) return;
    ended_ = true;
    timer_.stop();
    answer_ = SpeechSocketAnswer{status, std::move(detail)};
    socket_.abort();
    QTimer::singleShot(0, this, [done = done_] { done.set(true); });
  }

  QUrl url_;
  QSslSocket socket_;
  QTimer timer_;
  OneShot<bool> done_;
  std::string received_;
  std::string tlsError_;
  bool ended_ = false;
  SpeechSocketAnswer answer_;
};

struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

QCoro::Task<SpeechSocketAnswer> QtSpeechSocketProber::upgrade(std::string address, std::chrono::milliseconds limit) {
  const QUrl url(QString::fromStdString(address));
  if (!url.isValid() || (url.scheme() != "ws" && url.scheme() != "wss") || url.host().isEmpty()) {
    co_return SpeechSocketAnswer{std::nullopt, "Not a WebSocket address: " + address};
  }
  // Deleted from the event loop: the attempt resumes this coroutine from
  // inside its own callback.
  const std::unique_ptr<SpeechSocketAttempt, DeleteLater> attempt(new SpeechSocketAttempt(url, limit));
  // Named first: g++ 12 and awaiters built in the co_await expression.
  auto finished = attempt->done().wait();
  attempt->start(limit);
  co_await std::move(finished);
  co_return attempt->answer();
}

DiagnosticVestrelWsProbeResult judgeSpeechSocket(const SpeechSocketAnswer& answer) {
  if (answer.status == 101) {
    return DiagnosticVestrelWsProbeResult(
        {.reachable = true, .handshakeAccepted = true, .detailMessage = U"Speech cloud WebSocket handshake accepted."});
  }
  if (answer.status == 400 || answer.status == 401 || answer.status == 403) {
    return DiagnosticVestrelWsProbeResult({.reachable = true,
                                           .handshakeAccepted = false,
                                           .detailMessage = U"Speech cloud host reachable (auth handshake pending)."});
  }
  const std::string detail = answer.status ? "Speech cloud answered " + answer.detail : answer.detail;
  return DiagnosticVestrelWsProbeResult(
      {.reachable = false, .handshakeAccepted = false, .detailMessage = toText(detail)});
}

}  // namespace app
