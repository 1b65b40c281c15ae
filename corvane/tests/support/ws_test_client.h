#pragma once
// A small loopback WebSocket client for tests and benchmarks of the engine's
// UI link. Every wait is bounded by a time-out; nothing sleeps.
//
// Two ways to drive it:
//   - WsTestClient client;            // owns its loop; the server runs on
//                                     // another thread
//   - WsTestClient client(loop);      // shares the server's loop; every wait
//                                     // runs that loop on the calling thread,
//                                     // so server and client make progress
//                                     // together without threads.
// Frames are read continuously in the background (while the loop runs) into
// an inbox; read_text/read_json take the oldest one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/json_fwd.h"

namespace boost::asio {
class io_context;
}

namespace corvane::test {

using Header = std::pair<std::string, std::string>;
inline constexpr std::chrono::milliseconds kClientTimeout{5000};

// Runs `loop` on the calling thread until `done` holds or `timeout` has
// passed; returns `done()`. Returns early, false, when the loop has no work
// left that could change anything.
bool run_loop_until(boost::asio::io_context& loop, const std::function<bool()>& done,
                    std::chrono::milliseconds timeout = kClientTimeout);

class WsTestClient {
 public:
  WsTestClient();
  explicit WsTestClient(boost::asio::io_context& loop);
  ~WsTestClient();
  WsTestClient(const WsTestClient&) = delete;
  WsTestClient& operator=(const WsTestClient&) = delete;

  // Connects to 127.0.0.1:`port` and runs the opening handshake with
  // `headers` added to the request. True when the server accepted the
  // upgrade; otherwise refused_status() is the HTTP status of the refusal
  // (0 when the server sent none).
  bool connect(int port, const std::vector<Header>& headers = {},
               std::chrono::milliseconds timeout = kClientTimeout);
  int refused_status() const;

  // Queue one frame and wait until it is written. False on time-out or when
  // the connection is gone.
  bool send_text(std::string_view text, std::chrono::milliseconds timeout = kClientTimeout);
  bool send_binary(std::span<const std::uint8_t> bytes,
                   std::chrono::milliseconds timeout = kClientTimeout);

  // The oldest unread text frame; nothing on time-out or when the connection
  // closed with no frame left.
  std::optional<std::string> read_text(std::chrono::milliseconds timeout = kClientTimeout);
  // Same, parsed; nothing also when the frame is not JSON.
  std::optional<base::Json> read_json(std::chrono::milliseconds timeout = kClientTimeout);
  // Frames received and not read yet.
  std::size_t pending_frames() const;

  // Client-side close handshake; waits for it to finish.
  void close(std::uint16_t code = 1000, std::chrono::milliseconds timeout = kClientTimeout);
  // Waits until the connection has ended (by either side).
  bool wait_closed(std::chrono::milliseconds timeout = kClientTimeout);
  bool closed() const;
  // The code and reason of the server's close frame, when it sent one.
  std::optional<std::uint16_t> close_code() const;
  std::string close_reason() const;

  // Stop reading after the frame being read now: a client that stalls. The
  // server's frames then pile up in the socket buffers.
  void pause_reading();
  void resume_reading();

  // Runs the loop until `done` holds or `timeout` has passed; returns `done()`.
  bool run_until(const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = kClientTimeout);

  struct Impl;

 private:
  std::unique_ptr<boost::asio::io_context> own_loop_;
  std::shared_ptr<Impl> impl_;
  int refused_status_ = 0;
};

}  // namespace corvane::test
