#pragma once
// The MEDITECH test page (tests/support/meditech_page/) served on loopback
// to every request, each answered once and closed. The page's origin is
// "http://127.0.0.1:" + port(); it opens its link to the desktop program
// at the port given as ?ws=.
#include <QByteArray>
#include <QFile>
#include <QHostAddress>
#include <QObject>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

#include <string>

namespace runner::testing {

class MeditechPageServer {
 public:
  MeditechPageServer() {
    QFile file(QStringLiteral(RUNNER_MEDITECH_PAGE));
    if (file.open(QIODevice::ReadOnly)) page_ = file.readAll();
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      while (QTcpSocket* socket = server_.nextPendingConnection()) {
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
          if (!socket->peek(8192).contains("\r\n\r\n")) return;
          socket->readAll();
          socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                        "Content-Length: " + QByteArray::number(page_.size()) + "\r\n\r\n" + page_);
          socket->disconnectFromHost();
        });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      }
    });
  }
  int port() const { return server_.serverPort(); }
  bool loaded() const { return !page_.isEmpty() && server_.isListening(); }
  std::string origin() const { return "http://127.0.0.1:" + std::to_string(port()); }
  // The page, its link to the desktop program's port `ws_port`.
  QUrl url(int ws_port) const { return QUrl(QStringLiteral("http://127.0.0.1:%1/?ws=%2").arg(port()).arg(ws_port)); }

 private:
  QByteArray page_;
  QTcpServer server_;
};

}  // namespace runner::testing
