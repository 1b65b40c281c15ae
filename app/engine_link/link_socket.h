#pragma once
// One WebSocket to the engine's UI link, as the client, the port probe and
// the shutdown sender use it. The socket goes to ws://localhost:<port> with
// `Authorization: Bearer <token>` when a link token is given and with no
// Origin header (the engine refuses a handshake that carries one). Events
// arrive on the event loop; none arrives after `abort` or destruction.
#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/secret.h"

class QByteArray;

namespace app {

struct LinkSocketEvents {
  std::function<void()> opened;
  std::function<void(const std::string& utf8)> text;
  std::function<void(const QByteArray& bytes)> binary;
  // `handshakeStatus` is the HTTP status of a refused upgrade, when known.
  std::function<void(const std::string& error, std::optional<int> handshakeStatus)> error;
  std::function<void(std::optional<int> code, const std::string& reason)> closed;
  // The peer answered a ping; `payload` is the ping's.
  std::function<void(const std::string& payload)> pong;
};

class LinkSocket {
 public:
  virtual ~LinkSocket() = default;
  virtual void setEvents(LinkSocketEvents events) = 0;
  virtual void open(int port, const std::optional<base::Secret>& token) = 0;
  // An error text when the frame could not be written.
  virtual std::optional<std::string> sendText(const std::string& utf8) = 0;
  virtual std::optional<std::string> sendBinary(const QByteArray& bytes) = 0;
  // Sends a ping frame carrying `payload` (at most 125 bytes); a live peer
  // answers with a pong frame carrying the same.
  virtual std::optional<std::string> ping(const std::string& payload) = 0;
  // Starts the closing handshake; `closed` follows.
  virtual void close() = 0;
  // Drops the connection at once, without further events.
  virtual void abort() = 0;
};

class LinkSocketFactory {
 public:
  virtual ~LinkSocketFactory() = default;
  virtual std::unique_ptr<LinkSocket> create() = 0;
};

// The program's sockets, over QWebSocket.
class QtLinkSocketFactory final : public LinkSocketFactory {
 public:
  std::unique_ptr<LinkSocket> create() override;
};

// "ws://localhost:<port>".
std::string linkUrl(int port);

}  // namespace app
