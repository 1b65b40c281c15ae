// The relay client over real WebSockets on this machine: a local server
// plays the relay (registration, phone audio, an oversized frame, a close)
// and a plain listener refuses the upgrade.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include "app/core/logging/logging_service.h"
#include "app/hotkeys/relay/qt_relay_socket.h"
#include "app/hotkeys/relay/relay_remote_control_server.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

class QtRelaySocketTest : public ::testing::Test {
 protected:
  QtRelaySocketTest() {
    flags.mobileMicEnabled = true;
    EXPECT_TRUE(server.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server, &QWebSocketServer::newConnection, [this] {
      QWebSocket* socket = server.nextPendingConnection();
      peer = socket;
      QObject::connect(socket, &QWebSocket::textMessageReceived, [this](const QString& t) { received.push_back(t); });
      QObject::connect(socket, &QWebSocket::disconnected, [this, socket] {
        peerCloseCode = static_cast<int>(socket->closeCode());
        peerCloseReason = socket->closeReason();
      });
    });
  }
  ~QtRelaySocketTest() override {
    if (client_) runTask(client_->stop());
    client_.reset();
    // The sockets go with the test: the server's end now, the client's
    // once its deferred deletion runs.
    delete peer.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }

  RelayRemoteControlServer& client(std::string base) {
    baseUrl = std::move(base);
    client_ = std::make_unique<RelayRemoteControlServer>(RelayClientDeps{
        .logging = logging.service,
        .scheduler = scheduler,
        .dialer = dialer,
        .onHIDButtonEvent = {},
        .activeToken = [] { return std::optional<std::string>("token-a"); },
        .impersonating = [] { return false; },
        .currentFlags = [this] { return FeatureFlag(flags); },
        .listenToFlags = [](std::function<void(const FeatureFlag&)>) { return uiruntime::ListenerId{1}; },
        .stopListeningToFlags = [](uiruntime::ListenerId) {},
        .socketBaseUrl = [this] { return baseUrl; },
        .hostName = [] { return std::optional<std::string>("ward-pc"); },
        .random = [](std::uint32_t) { return 0u; },
    });
    return *client_;
  }
  std::string localBase() const { return "ws://127.0.0.1:" + std::to_string(server.serverPort()); }
  bool logged(const std::string& prefix) {
    for (const LogRecord& record : logging.records()) {
      if (record.message.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  RecordedLogging logging;
  FakeScheduler scheduler;
  QtRelayDialer dialer{logging.service};
  FeatureFlagFields flags;
  std::string baseUrl;
  QWebSocketServer server{QStringLiteral("relay"), QWebSocketServer::NonSecureMode};
  QPointer<QWebSocket> peer;
  std::vector<QString> received;
  std::optional<int> peerCloseCode;
  QString peerCloseReason;
  std::unique_ptr<RelayRemoteControlServer> client_;
};

TEST_F(QtRelaySocketTest, RegistersStreamsAudioAndClosesOnStop) {
  RelayRemoteControlServer& relay = client(localBase());
  runTask(relay.start());
  ASSERT_TRUE(waitUntil([this] { return logged("Relay socket open, awaiting relay_ready"); }));
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->requestUrl().query().toStdString(), "role=desktop&device_name=ward-pc");
  peer->sendTextMessage(R"({"type":"relay_ready","session_id":"s-9"})");
  peer->sendTextMessage(R"({"type":"audio_start"})");
  ASSERT_TRUE(waitUntil([&] { return relay.phoneAudioStream().has_value(); }));
  std::vector<QByteArray> heard;
  relay.phoneAudioStream()->listen({.chunk = [&](const QByteArray& b) { heard.push_back(b); }, .error = {}, .end = {}});
  peer->sendBinaryMessage(QByteArray(640, '\x01'));
  ASSERT_TRUE(waitUntil([&] { return heard.size() == 1; }));
  EXPECT_EQ(heard[0].size(), 640);
  EXPECT_EQ(received, (std::vector<QString>{
                          R"({"type":"connected","appName":"Ovelin Dareduziv","version":"1.0"})",
                          R"({"type":"status","dictating":false})"}));
  runTask(relay.stop());
  ASSERT_TRUE(waitUntil([this] { return peerCloseCode.has_value(); }));
  EXPECT_EQ(*peerCloseCode, 1001);
  EXPECT_EQ(peerCloseReason, "Desktop shutting down");
}

TEST_F(QtRelaySocketTest, ALargeAudioMessageIsHandedOnWhole) {
  RelayRemoteControlServer& relay = client(localBase());
  runTask(relay.start());
  ASSERT_TRUE(waitUntil([this] { return static_cast<bool>(peer); }));
  ASSERT_TRUE(waitUntil([this] { return logged("Relay socket open"); }));
  peer->sendTextMessage(R"({"type":"relay_ready"})");
  ASSERT_TRUE(waitUntil([&] { return relay.registered(); }));
  peer->sendTextMessage(R"({"type":"audio_start"})");
  ASSERT_TRUE(waitUntil([&] { return static_cast<bool>(relay.phoneAudioStream()); }));
  qsizetype received = 0;
  relay.phoneAudioStream()->listen(
      {.chunk = [&](const QByteArray& chunk) { received += chunk.size(); }, .error = {}, .end = {}});
  peer->sendBinaryMessage(QByteArray((qsizetype{1} << 20) + 1, '\0'));
  ASSERT_TRUE(waitUntil([&] { return received == (qsizetype{1} << 20) + 1; }));
  EXPECT_TRUE(relay.registered());
  EXPECT_EQ(relay.attempt(), 0);
}

TEST_F(QtRelaySocketTest, ARefusedUpgradeIsAConnectFailureAndRetried) {
  QTcpServer refusing;
  ASSERT_TRUE(refusing.listen(QHostAddress::LocalHost, 0));
  QObject::connect(&refusing, &QTcpServer::newConnection, [&refusing] {
    QTcpSocket* socket = refusing.nextPendingConnection();
    QObject::connect(socket, &QTcpSocket::readyRead, [socket] {
      socket->readAll();
      socket->write("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      socket->disconnectFromHost();
    });
  });
  RelayRemoteControlServer& relay = client("ws://127.0.0.1:" + std::to_string(refusing.serverPort()));
  runTask(relay.start());
  ASSERT_TRUE(waitUntil([this] { return logged("Relay connect failed: "); }));
  EXPECT_EQ(relay.attempt(), 1);
  EXPECT_FALSE(relay.registered());
}

}  // namespace
}  // namespace app::test
