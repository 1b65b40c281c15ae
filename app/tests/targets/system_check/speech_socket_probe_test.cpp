/*
 * Runs the speech socket prober against loopback listeners in the test process and checks how each
 * ending is judged. `ScriptedListener` plays the server, `upgrade` waits for the prober's task to
 * end, and `judgeSpeechSocket` turns the answer into the reachable and accepted flags and the
 * detail text that the tests compare. The listeners work through Qt signals on the test's own
 * thread, so they answer only while `upgrade` runs the event loop.
 */
#include "app/targets/system_check/speech_socket_probe.h"

#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>

#include <array>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "corvane/tests/support/test_certificates.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;

// A loopback listener that answers each upgrade request by its script:
// a reply text, or nothing but a close.
struct ScriptedListener {
  explicit ScriptedListener(std::optional<std::string> reply, QTcpServer* server = nullptr)
      : server_(server != nullptr ? server : &plain_) {
    QObject::connect(server_, &QTcpServer::pendingConnectionAvailable, server_, [this, reply] {
      while (QTcpSocket* socket = server_->nextPendingConnection()) {
        QObject::connect(socket, &QIODevice::readyRead, socket, [this, socket, reply] {
          request += socket->readAll().toStdString();
          // A request can arrive in pieces; nothing is answered until the blank line that ends the
          // HTTP headers is in `request`.
          if (request.find("\r\n\r\n") == std::string::npos) return;
          if (reply) socket->write(reply->data(), static_cast<qint64>(reply->size()));
          // Qt sends what is still buffered before it closes, so a written reply isn't cut off;
          // without a reply the client sees a bare close.
          socket->disconnectFromHost();
        });
      }
    });
    // No port is given, so the system picks a free one; `address` reads it back and gives a usable
    // URL only once this has run.
    server_->listen(QHostAddress::LocalHost);
  }
  std::string address(const char* scheme) const {
    return std::string(scheme) + "://127.0.0.1:" + std::to_string(server_->serverPort()) +
           "/v1/tarvik/dareduziv/ws/stt";
  }

  QTcpServer plain_;
  QTcpServer* server_;
  std::string request;
};

SpeechSocketAnswer upgrade(const std::string& address, std::chrono::milliseconds limit = 5000ms) {
  QtSpeechSocketProber prober;
  auto got = uiruntime::testing::awaitTask(prober.upgrade(address, limit));
  // An empty result means that the wait gave up; the throw fails the test instead of dereferencing
  // nothing.
  if (!got) throw std::runtime_error("the probe did not end");
  return *got;
}

TEST(SpeechSocketProbeTest, TheReplysStatusLineDecides) {
  struct Case {
    const char* name;
    std::optional<std::string> reply;
    bool reachable;
    bool accepted;
    const char* detail;
  };
  // A 401 or 403 proves that the host answers, so it counts as reachable though not accepted,
  // while a 500 counts as neither. Details are compared as prefixes because an entry such as
  // "Closed before a reply: " is only the fixed start of its message.
  const std::array cases{
      Case{"accepted", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n", true, true,
           "Speech cloud WebSocket handshake accepted."},
      Case{"refused without credentials", "HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n", true, false,
           "Speech cloud host reachable (auth handshake pending)."},
      Case{"forbidden", "HTTP/1.1 403 Forbidden\r\n\r\n", true, false,
           "Speech cloud host reachable (auth handshake pending)."},
      Case{"a server error", "HTTP/1.1 500 Internal Server Error\r\n\r\n", false, false,
           "Speech cloud answered HTTP/1.1 500 Internal Server Error"},
      Case{"not HTTP", "SSH-2.0-OpenSSH\r\n", false, false, "No HTTP status line in the reply"},
      Case{"closed at once", std::nullopt, false, false, "Closed before a reply: "},
  };
  for (const Case& c : cases) {
    ScriptedListener listener(c.reply);
    const auto judged = judgeSpeechSocket(upgrade(listener.address("ws")));
    EXPECT_EQ(judged->reachable, c.reachable) << c.name;
    EXPECT_EQ(judged->handshakeAccepted, c.accepted) << c.name;
    EXPECT_TRUE(toUtf8(judged->detailMessage).starts_with(c.detail)) << c.name << ": " << toUtf8(judged->detailMessage);
    // The upgrade carries no credentials.
    EXPECT_NE(listener.request.find("GET /v1/tarvik/dareduziv/ws/stt HTTP/1.1\r\n"), std::string::npos) << c.name;
    EXPECT_NE(listener.request.find("Upgrade: websocket"), std::string::npos) << c.name;
    EXPECT_EQ(listener.request.find("Authorization"), std::string::npos) << c.name;
  }
}

TEST(SpeechSocketProbeTest, AnUntrustedCertificateARefusedPortAndSilenceAreUnreachable) {
  // A TLS listener whose certificate nobody trusts: a rejected handshake
  // never reads as a reachable host.
  const corvane::test::Issued self = corvane::test::issue("127.0.0.1", nullptr, false, "IP:127.0.0.1");
  QSslServer tls;
  QSslConfiguration config = QSslConfiguration::defaultConfiguration();
  config.setLocalCertificate(QSslCertificate(QByteArray::fromStdString(corvane::test::pem_of(self.cert.get()))));
  config.setPrivateKey(QSslKey(QByteArray::fromStdString(corvane::test::key_pem_of(self.key.get())), QSsl::Ec));
  tls.setSslConfiguration(config);
  // Over plain `ws` the scripted 401 reads as reachable, so the unreachable verdict here has to
  // come from the TLS step, before any HTTP is exchanged.
  ScriptedListener untrusted("HTTP/1.1 401 Unauthorized\r\n\r\n", &tls);
  const auto rejected = judgeSpeechSocket(upgrade(untrusted.address("wss")));
  EXPECT_FALSE(rejected->reachable);
  EXPECT_TRUE(toUtf8(rejected->detailMessage).starts_with("TLS handshake failed: ")) << toUtf8(rejected->detailMessage);
  EXPECT_TRUE(untrusted.request.empty());

  QTcpServer closed;
  closed.listen(QHostAddress::LocalHost);
  // The port must be read while the server still listens, since `serverPort` gives 0 after
  // `close`; a connection to the closed port is then refused.
  const std::string refused_at = "ws://127.0.0.1:" + std::to_string(closed.serverPort()) + "/x";
  closed.close();
  EXPECT_TRUE(toUtf8(judgeSpeechSocket(upgrade(refused_at))->detailMessage).starts_with("Connection refused: "));

  QTcpServer silent;
  silent.listen(QHostAddress::LocalHost);
  // This listener has no handler that replies, so the 200 ms limit is what ends the probe, and the
  // message repeats that limit.
  const auto timedOut =
      judgeSpeechSocket(upgrade("ws://127.0.0.1:" + std::to_string(silent.serverPort()) + "/x", 200ms));
  EXPECT_FALSE(timedOut->reachable);
  EXPECT_EQ(toUtf8(timedOut->detailMessage), "No answer within 200 ms");
  EXPECT_TRUE(toUtf8(judgeSpeechSocket(upgrade("https://x/y"))->detailMessage).starts_with("Not a WebSocket address"));
}

}  // namespace
}  // namespace app
