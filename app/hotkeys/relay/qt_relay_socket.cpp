#include "app/hotkeys/relay/qt_relay_socket.h"

#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QWebSocket>

#include "app/core/logging/logging_service.h"

namespace app {

namespace {

constexpr int kProtocolPingMs = 20000;
constexpr int kCloseLimitMs = 2000;

class QtRelaySocket final : public RelaySocket, public std::enable_shared_from_this<QtRelaySocket> {
 public:
  QtRelaySocket(QWebSocket* socket, LoggingService& logging) : socket_(socket), logging_(logging) {
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString& text) {
      if (handlers_.text) handlers_.text(text);
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this](const QByteArray& bytes) {
      if (handlers_.binary) handlers_.binary(bytes);
    });
    QObject::connect(socket, &QWebSocket::pong, socket, [this](quint64, const QByteArray&) { awaitingPong_ = false; });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
      pingTimer_.stop();
      if (handlers_.closed) {
        auto closed = handlers_.closed;
        handlers_ = {};
        closed(static_cast<int>(socket->closeCode()), socket->closeReason());
      }
    });
    pingTimer_.setInterval(kProtocolPingMs);
    QObject::connect(&pingTimer_, &QTimer::timeout, socket, [this, socket] {
      if (awaitingPong_) {
        socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("Ping timed out"));
        return;
      }
      awaitingPong_ = true;
      socket->ping();
    });
    pingTimer_.start();
  }

  ~QtRelaySocket() override {
    if (!socket_) return;
    QObject::disconnect(socket_, nullptr, nullptr, nullptr);
    socket_->abort();
    socket_->deleteLater();
  }

  void listen(Handlers handlers) override { handlers_ = std::move(handlers); }
  void cancelListening() override { handlers_ = {}; }

  std::optional<std::string> sendText(const QString& text) override {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return "socket is not open";
    if (socket_->sendTextMessage(text) < 0) return socket_->errorString().toStdString();
    return std::nullopt;
  }

  void close(int code, const QString& reason) override {
    if (!socket_) return;
    pingTimer_.stop();
    QWebSocket* socket = socket_;
    socket_ = nullptr;
    handlers_ = {};
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    // The QWebSocket outlives this handle until its close completes or the
    // limit passes.
    QObject::connect(socket, &QWebSocket::disconnected, socket, &QObject::deleteLater);
    LoggingService* logging = &logging_;
    QPointer<QWebSocket> guarded(socket);
    QTimer::singleShot(kCloseLimitMs, socket, [guarded, logging] {
      if (!guarded || guarded->state() == QAbstractSocket::UnconnectedState) return;
      logging->warning("Relay socket close timed out after 2s — abandoning", "RemoteControlServer", {});
      guarded->abort();
      guarded->deleteLater();
    });
    socket->close(static_cast<QWebSocketProtocol::CloseCode>(code), reason);
  }

 private:
  QPointer<QWebSocket> socket_;
  LoggingService& logging_;
  Handlers handlers_;
  QTimer pingTimer_;
  bool awaitingPong_ = false;
};

}  // namespace

void QtRelayDialer::dial(const QUrl& url, const QByteArray& authorization, std::function<void(Result)> done) {
  auto* socket = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest);
  auto finished = std::make_shared<bool>(false);
  auto pending = std::make_shared<std::function<void(Result)>>(std::move(done));
  LoggingService* logging = &logging_;
  QObject::connect(socket, &QWebSocket::connected, socket, [socket, finished, pending, logging] {
    if (std::exchange(*finished, true)) return;
    QObject::disconnect(socket, nullptr, nullptr, nullptr);
    (*pending)(Result{std::make_shared<QtRelaySocket>(socket, *logging), {}});
  });
  QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                   [socket, finished, pending](QAbstractSocket::SocketError) {
                     if (std::exchange(*finished, true)) return;
                     const std::string error = socket->errorString().toStdString();
                     QObject::disconnect(socket, nullptr, nullptr, nullptr);
                     socket->abort();
                     socket->deleteLater();
                     (*pending)(Result{nullptr, error});
                   });
  QNetworkRequest request(url);
  request.setRawHeader("Authorization", authorization);
  socket->open(request);
}

}  // namespace app
