#pragma once
// A loopback WebSocket peer that answers one upgrade by hand and then reads
// only when told to: nothing it is sent is taken, and no ping is answered,
// as with an engine that is stopped.
#include <QByteArray>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace app::test {

// Answers one WebSocket upgrade by hand, then reads only when told to.
class StalledPeer {
 public:
  StalledPeer() {
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
      peer_ = server_.nextPendingConnection();
      QObject::connect(peer_, &QTcpSocket::readyRead, peer_, [this] { onReadable(); });
    });
  }
  int port() const { return server_.serverPort(); }
  bool upgraded() const { return upgraded_; }
  // The connection ends as the process holding it dies: no close frame.
  void vanish() {
    if (peer_) peer_->abort();
  }
  qint64 received() const { return received_; }
  void startReading() {
    reading_ = true;
    onReadable();
  }

 private:
  void onReadable() {
    if (!upgraded_) {
      request_ += peer_->readAll();
      if (!request_.contains("\r\n\r\n")) return;
      upgrade();
      return;
    }
    // Not reading leaves the bytes in the kernel's buffers, which fill and
    // hold the sender back.
    if (reading_) received_ += peer_->readAll().size();
  }
  void upgrade() {
    QByteArray key;
    for (const QByteArray& line : request_.split('\n')) {
      if (line.toLower().startsWith("sec-websocket-key:")) key = line.mid(line.indexOf(':') + 1).trimmed();
    }
    const QByteArray accept =
        QCryptographicHash::hash(key + "258EAFA5-E914-47DA-95CA-C5AB0DC85B11", QCryptographicHash::Sha1).toBase64();
    peer_->setReadBufferSize(64 * 1024);
    peer_->write("HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                 "Sec-WebSocket-Accept: " +
                 accept + "\r\n\r\n");
    upgraded_ = true;
  }

  QTcpServer server_;
  QPointer<QTcpSocket> peer_;
  QByteArray request_;
  bool upgraded_ = false;
  bool reading_ = false;
  qint64 received_ = 0;
};

}  // namespace app::test
