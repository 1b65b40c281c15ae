#pragma once
// Serves the MEDITECH test page (tests/support/meditech_page/index.html) on
// loopback at a free port: every request gets the page, then the
// connection closes. The page's origin is http://127.0.0.1:<port>.
#include <QByteArray>
#include <QString>
#include <QTcpServer>

namespace runner::testing {

class MeditechPageServer {
 public:
  // `page`: the page file.
  explicit MeditechPageServer(const QString& page);
  int port() const { return server_.serverPort(); }
  bool loaded() const { return !page_.isEmpty(); }
  QString origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(port()); }
  // The page's address, speaking to the desktop program's server on
  // `ws_port`.
  QString address(int ws_port) const { return origin() + QStringLiteral("/?ws=%1").arg(ws_port); }

 private:
  QByteArray page_;
  QTcpServer server_;
};

}  // namespace runner::testing
