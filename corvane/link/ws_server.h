#pragma once
// The engine's end of the UI link: a loopback WebSocket server for the app.
//
// Each accepted connection is registered on the EventBus (a newer client
// replaces an older one), receives the last `session.created` first, and is
// then read frame by frame:
//   - binary frames (phone-microphone PCM) go to `on_audio_bytes` at once,
//     inside the read loop;
//   - "inject.ack" and "inject.turn_reconcile.ack" go to the bus at once;
//   - every other text frame is a command, queued on the connection's mailbox
//     and run by its one worker strictly in arrival order, except the
//     post-edit commands, which run detached alongside later ones.
// The response map a command's hook gives back is sent on the same
// connection.
//
// Safety of the link: the server binds the IPv4 loopback address only,
// refuses every opening handshake that carries an `Origin` header (a browser
// page) with HTTP 403 and, when a link token is configured, every handshake
// without `Authorization: Bearer <token>` with HTTP 401, before anything is
// registered. Each connection has a bounded send queue with one write in
// flight and a send time-out; a client that stops reading is dropped.
//
// Everything runs on the engine's single event loop; Asio and Beast stay in
// the .cpp file.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/json_fwd.h"
#include "base/secret.h"
#include "corvane/link/ws_connection.h"

namespace boost::asio {
class io_context;
}

namespace corvane {

class EventBus;

inline constexpr std::string_view DEFAULT_HOST = "localhost";
inline constexpr int DEFAULT_PORT = 8765;
inline constexpr std::string_view LINK_TOKEN_ENV = "CORVANE_LINK_TOKEN";
// Command types that run as detached tasks instead of on the worker.
inline constexpr std::string_view CONCURRENT_COMMAND_TYPES[] = {"document.post_edit",
                                                                 "macro.post_edit"};
bool is_concurrent_command_type(std::string_view type);

// Frames whose arrays and objects nest deeper than this are refused before
// anything walks them: the limit of all outside JSON
// (base::OUTSIDE_JSON_MAX_DEPTH).
inline constexpr std::size_t MAX_FRAME_DEPTH = 64;

// Reads one text frame from a client: true with its `type` and whole map in
// `message`; false, with a warning that never quotes the frame, when the
// frame is not a JSON object or is nested deeper than MAX_FRAME_DEPTH. A
// `type` that is not a text is given as its text form (which names no
// command); an absent one as the empty text.
bool read_client_frame(std::string_view text, std::string& type, base::Json& message);

// Limits of the server. The defaults are the link's; tests shorten the
// waits.
struct WsServerOptions {
  std::string host = std::string(DEFAULT_HOST);  // "localhost" or a loopback address
  int port = DEFAULT_PORT;                       // 0: any free port
  // Looks up an environment variable (absent: not set). Read once, for
  // LINK_TOKEN_ENV, when the server is built; the process environment when
  // empty.
  std::function<std::optional<std::string>(std::string_view name)> getenv = {};

  std::size_t max_message_bytes = 1024 * 1024;
  std::chrono::milliseconds keepalive_interval{20'000};  // ping after this much silence
  std::chrono::milliseconds keepalive_timeout{20'000};   // then close without a pong
  std::chrono::milliseconds handshake_timeout{10'000};   // opening and closing handshakes
  bool offer_compression = true;                         // permessage-deflate
  std::chrono::milliseconds send_timeout{10'000};  // one frame's write; then the client is dropped
  std::size_t max_queued_bytes = 32 * 1024 * 1024;  // per connection; beyond it the client is dropped
  std::chrono::milliseconds close_timeout{1'500};   // stop: wait for handlers
  std::chrono::milliseconds worker_drain_timeout{2'000};  // stop: wait for command work
  // Once the link has had no frame for this long after traffic, the memory
  // the traffic left free in the heap goes back to the system
  // (`release_heap`, platform::memory::release_free_heap when empty); a
  // frame of over 64 KiB also gives its read buffer back when it is done.
  std::chrono::milliseconds heap_release_quiet{5'000};
  std::function<void()> release_heap = {};
};

class DareduzivWebSocketServer {
 public:
  // Completes one command: a failure (`error` set: logged, nothing sent), a
  // response map to send, or nothing (nothing sent). Callable from any
  // thread, once; later calls are ignored. Its signature is the completion
  // signature of co_spawn for an awaitable<std::optional<base::Json>>, so a
  // coroutine hook is installed as
  //   [&](ConnectionRef c, std::string t, base::Json m, CommandReply reply) {
  //     co_spawn(executor, router.handle(c, t, m), std::move(reply));
  //   }
  // A hook that drops every copy of `reply` without calling it counts as a
  // failure.
  using CommandReply = std::function<void(std::exception_ptr error, std::optional<base::Json> response)>;
  using CommandHook = std::function<void(ConnectionRef connection, std::string type,
                                         base::Json command, CommandReply reply)>;
  // Called on the loop with the bytes of one binary frame; must return
  // quickly. An exception is logged and the frame is lost.
  using AudioHook = std::function<void(std::span<const std::uint8_t> bytes)>;

  DareduzivWebSocketServer(boost::asio::io_context& loop, EventBus& event_bus,
                           WsServerOptions options = {}, CommandHook on_command = {},
                           AudioHook on_audio_bytes = {});
  // Closes whatever is still open without waiting; call `stop` first for an
  // orderly end.
  ~DareduzivWebSocketServer();
  DareduzivWebSocketServer(const DareduzivWebSocketServer&) = delete;
  DareduzivWebSocketServer& operator=(const DareduzivWebSocketServer&) = delete;

  // Public hooks; may be set after construction (on the loop).
  CommandHook on_command;
  AudioHook on_audio_bytes;

  // The port; after `start` with port 0, the one the system assigned.
  int port() const;
  const std::string& host() const;
  bool link_token_required() const;

  // Binds and starts accepting. Throws when binding fails or when the host is
  // not a loopback name or address.
  void start();

  // Stops accepting, closes every connection with 1001 and waits for their
  // handlers (bounded by close_timeout; lingering ones are then cut off),
  // then waits for command work (bounded by worker_drain_timeout; what is
  // still running is cancelled: its result is dropped and its worker ends).
  // `done` runs on the loop when all of this is over. Safe without `start`.
  void stop(std::function<void()> done = {});

  // Number of command workers and detached command tasks still running.
  std::size_t running_command_tasks() const;

  struct Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace corvane
