/*
 * Answers HTTP requests on loopback with one page read into memory at construction, whatever path
 * is asked for. Each connection has its own handlers, which run from the Qt event loop, so the
 * owner's thread must keep that loop running.
 */
#include "runner/tests/support/meditech_page_server.h"

#include <QFile>
#include <QHostAddress>
#include <QTcpSocket>

namespace runner::testing {

MeditechPageServer::MeditechPageServer(const QString& page) {
  QFile file(page);
  if (file.open(QIODevice::ReadOnly)) page_ = file.readAll();
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        // Peeking leaves a partial request buffered until the blank line that ends its headers
        // arrives.
        if (!socket->peek(8192).contains("\r\n\r\n")) return;
        socket->readAll();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nConnection: close\r\n"
                      "Content-Length: " +
                      QByteArray::number(page_.size()) + "\r\n\r\n" + page_);
        socket->disconnectFromHost();
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
  });
}

}  // namespace runner::testing
