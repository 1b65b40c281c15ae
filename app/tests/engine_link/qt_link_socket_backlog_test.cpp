// The program's link socket over a real loopback connection to a peer that
// is slow to read, and to one that goes without a word, as a killed engine
// does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "app/engine_link/corvane_client.h"
#include "app/engine_link/link_socket.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/engine_link/fakes/scripted_relay.h"
#include "app/tests/engine_link/fakes/stalled_peer.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using test::StalledPeer;

using namespace std::chrono_literals;
using uiruntime::testing::waitUntil;

// An engine that does not read for a while (a loaded machine) holds
// megabytes of phone audio back on the link: every chunk is still written
// and reaches it, in full, once it reads again.
TEST(QtLinkSocketBacklogTest, AnEngineSlowToReadGetsEveryPhoneChunkOnceItReads) {
  StalledPeer peer;
  QtEngineClock clock;
  QtLinkSocketFactory sockets;
  test::RecordedLogging logs;
  CorvaneClient client(clock, sockets, logs.service);
  client.onEngineProcessState(EngineProcessState(
      {.status = EngineProcessStatus::running, .restartCount = 0, .pid = {}, .errorMessage = {}, .wsPort = peer.port()}));
  ASSERT_TRUE(waitUntil([&] { return client.state()->connection == EngineConnectionState::connected; }, 10s));

  test::ScriptedRelay relay;
  relay.audioStart();
  client.startRemoteAudioForwarding(*relay.phoneAudioStream());
  // 64 MiB, far more than the loopback's buffers hold.
  const QByteArray chunk(256 * 1024, '\x5a');
  constexpr int kChunks = 256;
  for (int i = 0; i < kChunks; ++i) relay.binary(chunk);
  EXPECT_EQ(client.forwardedPhoneChunks(), kChunks);

  peer.startReading();
  const qint64 payload = static_cast<qint64>(chunk.size()) * kChunks;
  EXPECT_TRUE(waitUntil([&] { return peer.received() >= payload; }, 30s)) << peer.received() << " of " << payload;
  client.dispose();
}

// A peer that ends the connection without a close frame ends the link's
// stream: one close, and no error event with a text of its own, so that a
// dictation the engine's death ended says "Engine disconnected".
TEST(QtLinkSocketBacklogTest, APeerThatVanishesClosesTheLinkWithoutAnError) {
  StalledPeer peer;
  QtLinkSocketFactory factory;
  std::unique_ptr<LinkSocket> socket = factory.create();
  bool opened = false;
  int closes = 0;
  std::vector<std::string> errors;
  socket->setEvents({.opened = [&] { opened = true; },
                     .text = {},
                     .binary = {},
                     .error = [&](const std::string& error, std::optional<int>) { errors.push_back(error); },
                     .closed = [&](std::optional<int>, const std::string&) { ++closes; },
                     .pong = {}});
  socket->open(peer.port(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return opened; }, 10s));
  peer.vanish();
  ASSERT_TRUE(waitUntil([&] { return closes > 0; }, 10s));
  uiruntime::testing::drainEvents();
  EXPECT_EQ(closes, 1);
  EXPECT_TRUE(errors.empty()) << errors.front();
  socket->abort();
}

}  // namespace
}  // namespace app
