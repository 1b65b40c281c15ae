#pragma once
// One client connection of the engine's UI link, as the event bus and the
// command router see it: a place to queue text frames and a way to close it.
// The WebSocket server implements it; tests use fakes. No Asio or Beast here.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace corvane {

// Close reason sent to an older client when a newer one registers.
inline constexpr std::string_view EVICTION_CLOSE_REASON = "Replaced by new client";

// WebSocket close codes the link uses (RFC 6455).
inline constexpr std::uint16_t CLOSE_NORMAL = 1000;
inline constexpr std::uint16_t CLOSE_GOING_AWAY = 1001;
inline constexpr std::uint16_t CLOSE_MESSAGE_TOO_BIG = 1009;

// How one queued frame ended.
struct SendResult {
  enum class Status {
    sent,    // the WebSocket layer accepted the whole frame
    closed,  // the connection was closed (normally or not) before or while sending
    failed,  // any other failure: a send time-out, a full send queue, a socket error
  };
  Status status = Status::sent;
  std::string error;  // the failure's text for `failed`; never frame content

  bool ok() const { return status == Status::sent; }
  bool operator==(const SendResult&) const = default;
};

class WsConnection {
 public:
  using SendDone = std::function<void(const SendResult&)>;

  virtual ~WsConnection() = default;

  // Process-unique number of the connection, for logs and tests.
  virtual std::uint64_t id() const = 0;

  // Queues one text frame behind every frame queued before it and returns at
  // once. `done`, when given, runs later on the event loop, never inside this
  // call, with the frame's outcome. The same text may be shared by several
  // connections.
  virtual void send_text(std::shared_ptr<const std::string> text,
                         SendDone done = {}) = 0;

  // Starts the closing handshake with `code` and `reason` after the frames
  // already queued, and returns at once. Frames queued later fail as closed.
  virtual void close(std::uint16_t code, std::string_view reason) = 0;
};

using ConnectionRef = std::shared_ptr<WsConnection>;

}  // namespace corvane
