// The program's link socket over a real loopback connection to a peer that
// accepts the upgrade and then stops reading: what the socket reports as
// waiting is what the phone audio cap relies on; and a peer that goes
// without a word, as a killed engine does.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include <QByteArray>

#include "app/engine_link/link_socket.h"
#include "app/engine_link/phone_audio_stream.h"
#include "app/tests/engine_link/fakes/stalled_peer.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app {
namespace {

using test::StalledPeer;

using namespace std::chrono_literals;
using uiruntime::testing::waitUntil;

TEST(QtLinkSocketBacklogTest, WhatAPeerDoesNotReadWaitsAndDrainsOnceItReads) {
  StalledPeer peer;
  QtLinkSocketFactory factory;
  std::unique_ptr<LinkSocket> socket = factory.create();
  bool opened = false;
  socket->setEvents(
      {.opened = [&] { opened = true; }, .text = {}, .binary = {}, .error = {}, .closed = {}, .pong = {}});
  socket->open(peer.port(), std::nullopt);
  ASSERT_TRUE(waitUntil([&] { return opened; }, 10s));
  EXPECT_EQ(socket->bytesWaiting(), 0u);

  // Far more than the loopback's buffers hold.
  const QByteArray frame(256 * 1024, '\x5a');
  constexpr int kFrames = 256;
  for (int i = 0; i < kFrames; ++i) ASSERT_FALSE(socket->sendBinary(frame));
  // The loop hands what the kernel takes; the rest keeps waiting.
  const std::size_t written = static_cast<std::size_t>(frame.size()) * kFrames;
  ASSERT_TRUE(waitUntil([&] { return socket->bytesWaiting() < written; }, 10s));
  EXPECT_GT(socket->bytesWaiting(), PhoneAudioStream::kMaxWaitingBytes);

  peer.startReading();
  ASSERT_TRUE(waitUntil([&] { return socket->bytesWaiting() == 0; }, 30s));
  ASSERT_TRUE(waitUntil([&] { return peer.received() >= static_cast<qint64>(written); }, 30s));
  socket->abort();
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
