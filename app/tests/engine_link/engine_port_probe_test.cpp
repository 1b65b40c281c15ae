// The engine port probe over real loopback WebSockets: while the module's
// own link is up it asks the engine through a ping on that link (a second
// handshake would evict the link), and an engine whose connection stays
// open but which answers nothing — stopped, hung — counts as silent once
// the limit runs out on the clock. Without the link the probe opens its
// own socket.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <QHostAddress>
#include <QWebSocket>
#include <QWebSocketServer>

#include "app/engine_link/corvane_client.h"
#include "app/engine_link/engine_port_probe.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/fake_link.h"
#include "app/tests/engine_link/fakes/stalled_peer.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using namespace std::chrono_literals;
using uiruntime::testing::waitUntil;

// An engine's WebSocket server that answers pings, as every live one does.
class AnsweringEngine {
 public:
  AnsweringEngine() {
    EXPECT_TRUE(server_.listen(QHostAddress::LocalHost, 0));
    QObject::connect(&server_, &QWebSocketServer::newConnection, &server_, [this] {
      while (QWebSocket* peer = server_.nextPendingConnection()) peers_.emplace_back(peer);
    });
  }
  int port() const { return server_.serverPort(); }
  std::size_t connections() const { return peers_.size(); }
  bool connected(std::size_t i) const { return peers_.at(i)->state() == QAbstractSocket::ConnectedState; }

 private:
  QWebSocketServer server_{QStringLiteral("engine"), QWebSocketServer::NonSecureMode};
  std::vector<std::unique_ptr<QWebSocket>> peers_;
};

EngineProcessState runningOn(int port) {
  return EngineProcessState(
      {.status = EngineProcessStatus::running, .restartCount = 0, .pid = {}, .errorMessage = {}, .wsPort = port});
}

TEST(EnginePortProbeTest, ALinkedEngineAnswersThroughAPingAndAnUnlinkedOneThroughAHandshake) {
  enum class Engine { answering, stopped };
  struct Case {
    const char* name;
    Engine engine;
    bool linked;
    ProbeAnswer expected;
  };
  const Case cases[] = {
      {"linked, the pong comes in time", Engine::answering, true, ProbeAnswer::upgraded},
      {"linked, the engine answers nothing", Engine::stopped, true, ProbeAnswer::silent},
      {"no link, the probe's own handshake", Engine::answering, false, ProbeAnswer::upgraded},
  };
  constexpr std::chrono::milliseconds kLimit{2000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::FakeEngineClock clock;
    QtLinkSocketFactory sockets;
    test::RecordedLogging logs;
    AnsweringEngine answering;
    test::StalledPeer stopped;
    const int port = c.engine == Engine::answering ? answering.port() : stopped.port();
    CorvaneClient client{clock, sockets, logs.service};
    EnginePortProbe probe{clock, sockets, [&] { return &client; }, {}};
    if (c.linked) {
      client.onEngineProcessState(runningOn(port));
      ASSERT_TRUE(waitUntil([&] { return client.connectedPort() == port; }));
    }

    std::optional<ProbeAnswer> answer;
    auto asking = probe.answer(port, kLimit);
    auto watching = asking.then([&](ProbeAnswer a) { answer = a; });
    if (c.engine == Engine::stopped) {
      // Nothing comes back before the limit, however long the loop runs.
      uiruntime::testing::drainEvents();
      EXPECT_FALSE(answer);
      clock.advance(kLimit);
    }
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(*answer, c.expected);

    if (c.linked) {
      // The link is the only client the engine ever had, and it stays up.
      EXPECT_EQ(client.connectedPort(), std::optional<int>(port));
      if (c.engine == Engine::answering) {
        EXPECT_EQ(answering.connections(), 1u);
        EXPECT_TRUE(answering.connected(0));
      }
    } else {
      // The probe's own socket, closed again.
      ASSERT_EQ(answering.connections(), 1u);
      EXPECT_TRUE(waitUntil([&] { return !answering.connected(0); }));
    }
    client.dispose();
    clock.advance(60s);
    uiruntime::testing::drainEvents();
  }
}

}  // namespace
}  // namespace app
