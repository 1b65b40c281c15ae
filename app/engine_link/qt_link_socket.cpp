#include <algorithm>

#include <QNetworkRequest>
#include <QObject>
#include <QPointer>
#include <QRegularExpression>
#include <QUrl>
#include <QWebSocket>

#include "app/engine_link/link_socket.h"

namespace app {

std::string linkUrl(int port) { return "ws://localhost:" + std::to_string(port); }

namespace {

// Qt reports a refused upgrade only in its error text ("... status code:
// 401 ...").
std::optional<int> handshakeStatusIn(const QString& error) {
  static const QRegularExpression pattern(QStringLiteral("status code:?\\s*(\\d{3})"),
                                          QRegularExpression::CaseInsensitiveOption);
  const QRegularExpressionMatch match = pattern.match(error);
  if (!match.hasMatch()) return std::nullopt;
  return match.captured(1).toInt();
}

class QtLinkSocket final : public LinkSocket {
 public:
  QtLinkSocket() : socket_(new QWebSocket(QString(), QWebSocketProtocol::VersionLatest)) {}
  ~QtLinkSocket() override { release(); }

  void setEvents(LinkSocketEvents events) override { events_ = std::move(events); }

  void open(int port, const std::optional<base::Secret>& token) override {
    QWebSocket* socket = socket_;
    QObject::connect(socket, &QWebSocket::connected, socket, [this] {
      opened_ = true;
      if (events_.opened) events_.opened();
    });
    QObject::connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString& message) {
      if (events_.text) events_.text(message.toStdString());
    });
    QObject::connect(socket, &QWebSocket::binaryMessageReceived, socket, [this](const QByteArray& message) {
      if (events_.binary) events_.binary(message);
    });
    QObject::connect(socket, &QWebSocket::pong, socket, [this](quint64, const QByteArray& payload) {
      if (events_.pong) events_.pong(payload.toStdString());
    });
    QObject::connect(socket, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), socket,
                     [this, socket](QAbstractSocket::SocketError error) {
      // An open link whose peer went without a close frame (a killed
      // engine) has ended, not failed: its close follows and says so.
      if (opened_ && error == QAbstractSocket::RemoteHostClosedError) return;
      const QString text = socket->errorString();
      if (events_.error) events_.error(text.toStdString(), handshakeStatusIn(text));
    });
    QObject::connect(socket, &QWebSocket::disconnected, socket, [this, socket] {
      if (!opened_) return;
      opened_ = false;
      const int code = static_cast<int>(socket->closeCode());
      const std::string reason = socket->closeReason().toStdString();
      if (events_.closed) events_.closed(code, reason);
    });
    QNetworkRequest request(QUrl(QString::fromStdString(linkUrl(port))));
    if (token && !token->empty()) {
      request.setRawHeader("Authorization", QByteArray("Bearer ") + QByteArray::fromStdString(token->reveal()));
    }
    socket->open(request);
  }

  std::optional<std::string> sendText(const std::string& utf8) override {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return "socket is not open";
    if (socket_->sendTextMessage(QString::fromStdString(utf8)) < 0) return socket_->errorString().toStdString();
    return std::nullopt;
  }

  std::optional<std::string> sendBinary(const QByteArray& bytes) override {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return "socket is not open";
    if (socket_->sendBinaryMessage(bytes) < 0) return socket_->errorString().toStdString();
    return std::nullopt;
  }

  std::optional<std::string> ping(const std::string& payload) override {
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState) return "socket is not open";
    socket_->ping(QByteArray::fromStdString(payload));
    return std::nullopt;
  }

  void close() override {
    if (socket_) socket_->close();
  }

  void abort() override { release(); }

 private:
  // Events stop at once; the QWebSocket itself goes on the next turn of the
  // loop, since it may be emitting the signal that led here.
  void release() {
    if (!socket_) return;
    QWebSocket* socket = socket_;
    socket_ = nullptr;
    QObject::disconnect(socket, nullptr, socket, nullptr);
    socket->abort();
    socket->deleteLater();
    events_ = {};
  }

  QPointer<QWebSocket> socket_;
  LinkSocketEvents events_;
  bool opened_ = false;
};

}  // namespace

std::unique_ptr<LinkSocket> QtLinkSocketFactory::create() { return std::make_unique<QtLinkSocket>(); }

}  // namespace app
