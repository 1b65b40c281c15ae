#include "app/tests/core/fakes/scripted_http_server.h"

#include <QTcpSocket>
#include <QTimer>

#include <strings.h>

namespace app::test {

const std::string* SeenRequest::header(const std::string& name) const {
  for (const auto& [key, value] : headers) {
    if (key.size() == name.size() && strcasecmp(key.c_str(), name.c_str()) == 0) return &value;
  }
  return nullptr;
}

ScriptedHttpServer::ScriptedHttpServer() {
  server_.listen(QHostAddress::LocalHost, 0);
  QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) serve(socket);
  });
}

ScriptedHttpServer::~ScriptedHttpServer() { server_.close(); }

std::string ScriptedHttpServer::baseUrl() const {
  return "http://127.0.0.1:" + std::to_string(server_.serverPort());
}

void ScriptedHttpServer::serve(QTcpSocket* socket) {
  auto buffer = std::make_shared<QByteArray>();
  QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
    *buffer += socket->readAll();
    const qsizetype head_end = buffer->indexOf("\r\n\r\n");
    if (head_end < 0) return;
    SeenRequest seen;
    const QList<QByteArray> lines = buffer->left(head_end).split('\n');
    const QList<QByteArray> request_line = lines.value(0).trimmed().split(' ');
    seen.method = request_line.value(0).toStdString();
    seen.path = request_line.value(1).toStdString();
    qsizetype length = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const qsizetype colon = lines[i].indexOf(':');
      if (colon < 0) continue;
      const std::string name = lines[i].left(colon).trimmed().toStdString();
      const std::string value = lines[i].mid(colon + 1).trimmed().toStdString();
      if (strcasecmp(name.c_str(), "Content-Length") == 0) length = std::stoll(value);
      seen.headers.emplace_back(name, value);
    }
    if (buffer->size() < head_end + 4 + length) return;
    seen.body = buffer->mid(head_end + 4, length).toStdString();
    buffer->clear();
    const auto found = replies_.find(seen.path);
    ScriptedReply reply;
    reply.status = 404;
    reply.body = R"({"detail":"no route"})";
    if (found != replies_.end()) reply = found->second;
    requests_.push_back(std::move(seen));
    auto respond = [socket, reply] {
      if (reply.closeWithoutReply) {
        socket->abort();
        return;
      }
      std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
      if (!reply.location.empty()) out += "Location: " + reply.location + "\r\n";
      for (const auto& [name, value] : reply.headers) out += name + ": " + value + "\r\n";
      out += "Content-Type: application/json\r\nContent-Length: " + std::to_string(reply.body.size()) +
             "\r\nConnection: close\r\n\r\n" + reply.body.substr(0, reply.cutAfter.value_or(reply.body.size()));
      socket->write(out.data(), static_cast<qint64>(out.size()));
      socket->disconnectFromHost();
    };
    if (reply.delayMs > 0) QTimer::singleShot(reply.delayMs, socket, respond);
    else respond();
  });
}

}  // namespace app::test
