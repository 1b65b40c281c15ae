#include "corvane/link/ws_server.h"

#include <algorithm>
#include <atomic>
#include <deque>
#include <exception>
#include <set>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/failure.h"
#include "base/json.h"
#include "base/log.h"
#include "base/task_group.h"
#include "base/text_forms.h"
#include "corvane/link/deep_frame_refusal.h"
#include "corvane/link/event_bus.h"
#include "corvane/link/ws_log.h"
#include "corvane/records/command_values.h"
#include "platform/env/environment.h"
#include "platform/memory/heap_release.h"

namespace corvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;

bool is_concurrent_command_type(std::string_view type) {
  return std::find(std::begin(CONCURRENT_COMMAND_TYPES), std::end(CONCURRENT_COMMAND_TYPES), type) !=
         std::end(CONCURRENT_COMMAND_TYPES);
}

namespace {

using ws_log::logger;

double in_seconds(std::chrono::milliseconds ms) { return std::chrono::duration<double>(ms).count(); }

// How long cancelled command work may take to end at shut-down. Its every
// wait ends on cancellation, so this is only a bound against a hook that
// keeps it busy.
constexpr auto kCommandCancelGrace = std::chrono::seconds(1);

// Errors that mean the connection is simply gone, not that something failed.
bool is_closed_error(const beast::error_code& ec) {
  return ec == websocket::error::closed || ec == asio::error::operation_aborted ||
         ec == asio::error::broken_pipe || ec == asio::error::connection_reset ||
         ec == asio::error::not_connected || ec == asio::error::bad_descriptor ||
         ec == asio::error::eof || ec == beast::error::timeout;
}

// `Authorization: Bearer <token>` carrying the configured token. The scheme
// is case-insensitive; the token is compared in constant time.
bool bearer_matches(std::string_view header, const base::Secret& token) {
  constexpr std::string_view scheme = "bearer";
  if (header.size() <= scheme.size() || header[scheme.size()] != ' ') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    const char c = header[i];
    if (static_cast<char>(c | 0x20) != scheme[i]) return false;
  }
  std::string_view value = header.substr(scheme.size());
  while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  return !value.empty() && token.matches(value);
}

std::string commit_id_text(const base::Json& frame) {
  auto it = frame.find("commit_id");
  if (it == frame.end()) return std::string(base::kNoneText);
  return base::log_clip(it->is_string() ? it->get<std::string>() : it->dump());
}

// How much a client may still send, and for how long, after the server has
// sent its close frame and shut its side. A client that writes a whole
// message before it reads anything only sees the close (1009 for a message
// over the limit) once its write is through, so the bytes it still owes are
// read and dropped: a message of many times the limit (64 MiB and more) must
// fit, and the time is the closing handshake's.
constexpr std::size_t kTeardownDrainBytes = 256 * 1024 * 1024;
constexpr auto kTeardownDrainTime = std::chrono::seconds(10);
constexpr std::size_t kTeardownDrainChunk = 64 * 1024;

}  // namespace

// The link's TCP stream. Its WebSocket teardown (below) reads what the
// client still sends until the client closes, instead of Beast's, which reads
// one chunk and closes: a socket closed with bytes unread makes the kernel
// reset the connection, and a client still writing (a message over the size
// limit) then loses the close frame that says why.
class LinkStream : public beast::tcp_stream {
 public:
  using beast::tcp_stream::tcp_stream;
};

namespace {

// Drains the client's bytes after the server shut its side, bounded in bytes
// and time, then closes the socket.
awaitable<beast::error_code> drain_and_close(beast::role_type role, LinkStream& stream) {
  auto& socket = stream.socket();
  beast::error_code ec;
  if (role == beast::role_type::server) socket.shutdown(tcp::socket::shutdown_send, ec);
  if (!ec) {
    std::vector<char> chunk(kTeardownDrainChunk);
    std::size_t drained = 0;
    stream.expires_after(kTeardownDrainTime);
    while (!ec && drained < kTeardownDrainBytes) {
      drained += co_await stream.async_read_some(asio::buffer(chunk), asio::redirect_error(use_awaitable, ec));
    }
    stream.expires_never();
    // The client's end of stream is the normal end; a client that sends on
    // past either bound is cut off.
    if (ec == asio::error::eof || ec == beast::error::timeout || !ec) ec = {};
  }
  if (role == beast::role_type::client && !ec) socket.shutdown(tcp::socket::shutdown_send, ec);
  beast::error_code ignored;
  socket.close(ignored);
  co_return ec;
}

}  // namespace

// Found by argument-dependent lookup from Beast's closing code.
template <class TeardownHandler>
void async_teardown(beast::role_type role, LinkStream& stream, TeardownHandler&& handler) {
  asio::co_spawn(stream.get_executor(), drain_and_close(role, stream),
                 [handler = std::forward<TeardownHandler>(handler)](std::exception_ptr error,
                                                                    beast::error_code ec) mutable {
                   if (error && !ec) ec = asio::error::operation_aborted;
                   handler(ec);
                 });
}

// ---------------------------------------------------------------------------
// Core state shared by the server object and its coroutines

struct Connection;

struct DareduzivWebSocketServer::Impl : std::enable_shared_from_this<Impl> {
  Impl(asio::io_context& loop, EventBus& bus, WsServerOptions opts)
      : loop(loop),
        bus(&bus),
        options(std::move(opts)),
        acceptor(loop),
        connection_tasks(loop.get_executor(), "connection", logger().name()),
        command_tasks(loop.get_executor(), "command", logger().name()) {}

  asio::io_context& loop;
  EventBus* bus;                       // null once the server object is gone
  DareduzivWebSocketServer* owner = nullptr;  // likewise
  WsServerOptions options;
  std::optional<base::Secret> link_token;
  std::string host;
  int port = 0;
  tcp::acceptor acceptor;
  bool started = false;
  bool stopping = false;
  std::uint64_t next_connection_id = 0;

  std::set<std::shared_ptr<Connection>> connections;  // every accepted one until its handler ends
  // The heap's free memory goes back once the link is quiet after traffic.
  asio::steady_timer quiet_timer{loop};
  bool heap_release_armed = false;
  void note_traffic();
  // The accept loop and every connection's handler: stop waits for them.
  base::TaskGroup connection_tasks;
  // Every connection's command worker and the detached commands: stop
  // drains them, then cancels what is left.
  base::TaskGroup command_tasks;

  asio::any_io_executor executor() { return loop.get_executor(); }

  void start();
  awaitable<void> accept_loop();
  awaitable<void> stop(std::function<void()> done);
  void detach();
};

// ---------------------------------------------------------------------------
// One client connection

struct Connection final : WsConnection, std::enable_shared_from_this<Connection> {
  using Impl = DareduzivWebSocketServer::Impl;
  enum class Phase { handshake, open, closing, closed };

  Connection(tcp::socket socket, std::shared_ptr<Impl> core, std::uint64_t id)
      : core(std::move(core)), ws(std::move(socket)), send_timer(ws.get_executor()), id_(id) {}

  std::shared_ptr<Impl> core;
  websocket::stream<LinkStream> ws;
  Phase phase = Phase::handshake;

  // Send queue: one write in flight, bounded by bytes and by time.
  struct Outgoing {
    std::shared_ptr<const std::string> text;  // null: the close frame
    std::uint16_t code = CLOSE_NORMAL;
    std::string reason;
    SendDone done;
  };
  std::deque<Outgoing> outgoing;
  std::size_t queued_bytes = 0;
  bool writing = false;
  std::uint64_t write_generation = 0;
  asio::steady_timer send_timer;
  std::optional<std::string> drop_reason;  // why the server cut the connection

  // Commands waiting for the worker; an absent item ends the worker.
  struct Mail {
    std::string type;
    base::Json command;
    // A refused command's response, sent in its turn instead of a dispatch.
    bool refused = false;
  };
  std::deque<std::optional<Mail>> mailbox;
  base::AsyncEvent mail;  // set when the mailbox gets an item
  base::TaskHandle worker;
  std::exception_ptr worker_error;  // a failure that ended the worker

  std::uint64_t id() const override { return id_; }

  void complete(SendDone done, SendResult result) {
    if (!done) return;
    asio::post(ws.get_executor(), [done = std::move(done), result = std::move(result)] { done(result); });
  }

  SendResult failure_for(const beast::error_code& ec) const {
    if (drop_reason) return {SendResult::Status::failed, *drop_reason};
    if (is_closed_error(ec)) return {SendResult::Status::closed, {}};
    return {SendResult::Status::failed, ec.message()};
  }

  void send_text(std::shared_ptr<const std::string> text, SendDone done) override {
    if (phase != Phase::open || !text) {
      complete(std::move(done), {SendResult::Status::closed, {}});
      return;
    }
    if (queued_bytes + text->size() > core->options.max_queued_bytes) {
      complete(std::move(done),
               {SendResult::Status::failed,
                "send queue full (" + std::to_string(queued_bytes) + " bytes waiting)"});
      drop("send queue full");
      return;
    }
    queued_bytes += text->size();
    outgoing.push_back({std::move(text), CLOSE_NORMAL, {}, std::move(done)});
    pump();
  }

  void close(std::uint16_t code, std::string_view reason) override {
    if (phase != Phase::open) return;
    phase = Phase::closing;
    outgoing.push_back({nullptr, code, std::string(reason), {}});
    pump();
  }

  void pump() {
    if (writing || outgoing.empty() || phase == Phase::closed) return;
    writing = true;
    Outgoing& front = outgoing.front();
    auto self = shared_from_this();
    if (!front.text) {
      // Beast bounds the closing handshake by the handshake time-out.
      ws.async_close(websocket::close_reason(static_cast<websocket::close_code>(front.code), front.reason),
                     [self](beast::error_code ec) { self->written(ec); });
      return;
    }
    const std::uint64_t generation = ++write_generation;
    send_timer.expires_after(core->options.send_timeout);
    send_timer.async_wait([self, generation](beast::error_code ec) {
      if (ec || !self->writing || self->write_generation != generation) return;
      self->drop(fmt::format("send timed out after {:.1f}s", in_seconds(self->core->options.send_timeout)));
    });
    ws.text(true);
    ws.async_write(asio::buffer(*front.text),
                   [self](beast::error_code ec, std::size_t) { self->written(ec); });
  }

  void written(const beast::error_code& ec) {
    writing = false;
    send_timer.cancel();
    if (outgoing.empty()) return;
    Outgoing item = std::move(outgoing.front());
    outgoing.pop_front();
    if (item.text) queued_bytes -= item.text->size();
    if (ec) {
      complete(std::move(item.done), failure_for(ec));
      shut();
      return;
    }
    complete(std::move(item.done), {SendResult::Status::sent, {}});
    pump();
  }

  // The server gives up on the client: its socket is closed at once; the
  // pending read and write fail and the handler ends.
  void drop(std::string reason) {
    if (phase == Phase::closed) return;
    if (!drop_reason) drop_reason = std::move(reason);
    shut();
  }

  // The connection is over: close the socket and fail what is still queued
  // (a write in flight completes with its own error).
  void shut() {
    phase = Phase::closed;
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().close(ignored);
    const std::size_t keep = writing ? 1 : 0;
    while (outgoing.size() > keep) {
      Outgoing item = std::move(outgoing.back());
      outgoing.pop_back();
      if (item.text) queued_bytes -= item.text->size();
      complete(std::move(item.done), drop_reason ? SendResult{SendResult::Status::failed, *drop_reason}
                                                 : SendResult{SendResult::Status::closed, {}});
    }
  }

  void enqueue_command(std::string type, base::Json command) {
    mailbox.emplace_back(Mail{std::move(type), std::move(command)});
    mail.set();
  }
  // `response` leaves behind the responses of the commands queued before it.
  void enqueue_refusal(base::Json response) {
    mailbox.emplace_back(Mail{{}, std::move(response), true});
    mail.set();
  }

 private:
  std::uint64_t id_;
};

namespace {

using Impl = DareduzivWebSocketServer::Impl;

// --- Command replies ---------------------------------------------------------

// Where a dispatch waits for its hook's reply.
struct ReplySlot {
  bool done = false;
  std::exception_ptr error;
  std::optional<base::Json> response;
  base::AsyncEvent replied;
};

// Shared by every copy of the CommandReply handed to the hook: delivers the
// first call to the loop, and a reply that was never made as a failure.
struct ReplyGuard {
  ReplyGuard(asio::any_io_executor ex, std::weak_ptr<ReplySlot> slot) : ex(std::move(ex)), slot(std::move(slot)) {}
  ~ReplyGuard() {
    if (!called.exchange(true)) {
      deliver(std::make_exception_ptr(std::runtime_error("the command hook dropped its reply")),
              std::nullopt);
    }
  }
  void reply(std::exception_ptr error, std::optional<base::Json> response) {
    if (called.exchange(true)) return;
    deliver(std::move(error), std::move(response));
  }
  void deliver(std::exception_ptr error, std::optional<base::Json> response) {
    asio::post(ex, [slot = slot, error = std::move(error), response = std::move(response)]() mutable {
      auto target = slot.lock();
      if (!target || target->done) return;
      target->done = true;
      target->error = std::move(error);
      target->response = std::move(response);
      target->replied.set();
    });
  }

  asio::any_io_executor ex;
  std::weak_ptr<ReplySlot> slot;
  std::atomic<bool> called{false};
};

// Runs one command through the hook and sends its response on the same
// connection. Cancelled at shut-down, it stops waiting and a late reply is
// dropped.
awaitable<void> dispatch_command(std::shared_ptr<Connection> connection, std::string type,
                                 base::Json command, base::CancelToken token) {
  auto core = connection->core;
  if (!core->owner || !core->owner->on_command) co_return;
  DareduzivWebSocketServer::CommandHook hook = core->owner->on_command;

  auto slot = std::make_shared<ReplySlot>();
  auto guard = std::make_shared<ReplyGuard>(core->executor(), slot);
  DareduzivWebSocketServer::CommandReply reply =
      [guard](std::exception_ptr error, std::optional<base::Json> response) {
        guard->reply(std::move(error), std::move(response));
      };
  guard.reset();
  try {
    hook(connection, type, std::move(command), std::move(reply));
  } catch (...) {
    slot->done = true;
    slot->error = std::current_exception();
  }
  if (!slot->done) co_await slot->replied.wait(std::nullopt, token);
  if (slot->error) {
    logger().log_failure(base::log::Level::warning, slot->error, "Command handler failed for {}: {}",
                         base::log_clip(type), base::failure_message(slot->error));
    co_return;
  }
  if (!slot->response) co_return;
  std::string text;
  try {
    text = slot->response->dump();
  } catch (...) {
    // The worker goes on with the next command; the app's request times out.
    logger().warning("Failed to encode the response to {}: {}", base::log_clip(type),
                     base::failure_message(std::current_exception()));
    co_return;
  }
  connection->send_text(std::make_shared<const std::string>(std::move(text)), {});
}

// The connection's one worker: commands in arrival order, one at a time,
// except the concurrent types, which are started and left running.
awaitable<void> command_worker(std::shared_ptr<Connection> connection, base::CancelToken token) {
  auto core = connection->core;
  try {
    for (;;) {
      token.throw_if_cancelled();
      while (connection->mailbox.empty()) {
        connection->mail.clear();
        co_await connection->mail.wait(std::nullopt, token);
      }
      auto item = std::move(connection->mailbox.front());
      connection->mailbox.pop_front();
      if (!item) break;  // the handler's shutdown marker
      auto& [type, command, refused] = *item;
      if (refused) {
        connection->send_text(std::make_shared<const std::string>(command.dump()), {});
      } else if (is_concurrent_command_type(type)) {
        std::string name = type;
        auto run = [connection, type = std::move(type), command = std::move(command)](base::CancelToken t) mutable {
          return dispatch_command(connection, std::move(type), std::move(command), std::move(t));
        };
        core->command_tasks.spawn(std::move(name), std::move(run));
      } else {
        co_await dispatch_command(connection, std::move(type), std::move(command), token);
      }
      // One turn of the loop, so that work the command scheduled takes its
      // first step before the next command is handled.
      co_await asio::post(core->executor(), use_awaitable);
    }
  } catch (...) {
    // A cancellation ends the worker quietly; the handler logs a failure.
    if (base::is_cancellation(std::current_exception())) throw;
    connection->worker_error = std::current_exception();
  }
}

// --- Opening handshake ---------------------------------------------------------

awaitable<void> refuse(Connection& connection, http::status status, unsigned version) {
  http::response<http::string_body> response{status, version};
  response.set(http::field::content_type, "text/plain");
  if (status == http::status::unauthorized) response.set(http::field::www_authenticate, "Bearer");
  response.keep_alive(false);
  response.body() = std::string(http::obsolete_reason(status)) + "\n";
  response.prepare_payload();
  auto& stream = beast::get_lowest_layer(connection.ws);
  stream.expires_after(connection.core->options.handshake_timeout);
  beast::error_code ec;
  co_await http::async_write(stream, response, asio::redirect_error(use_awaitable, ec));
  stream.socket().shutdown(tcp::socket::shutdown_send, ec);
  stream.close();
}

// Reads and checks the upgrade request and completes the WebSocket
// handshake. False when the connection was refused or failed.
awaitable<bool> open_connection(std::shared_ptr<Connection> connection) {
  auto core = connection->core;
  auto& stream = beast::get_lowest_layer(connection->ws);
  beast::flat_buffer buffer;
  http::request_parser<http::string_body> parser;
  parser.header_limit(16 * 1024);
  parser.body_limit(4 * 1024);
  beast::error_code ec;
  if (core->stopping) {
    co_await refuse(*connection, http::status::service_unavailable, 11);
    co_return false;
  }
  stream.expires_after(core->options.handshake_timeout);
  co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
  if (core->stopping) {
    co_await refuse(*connection, http::status::service_unavailable, 11);
    co_return false;
  }
  if (ec) {
    stream.close();
    co_return false;
  }
  http::request<http::string_body> request = parser.release();
  if (request.find(http::field::origin) != request.end()) {
    logger().warning("Refused a WebSocket handshake that carries an Origin header");
    co_await refuse(*connection, http::status::forbidden, request.version());
    co_return false;
  }
  const auto authorization = request[http::field::authorization];
  if (core->link_token &&
      !bearer_matches(std::string_view(authorization.data(), authorization.size()), *core->link_token)) {
    logger().warning("Refused a WebSocket handshake without the link token");
    co_await refuse(*connection, http::status::unauthorized, request.version());
    co_return false;
  }

  stream.expires_never();
  websocket::stream_base::timeout limits{};
  limits.handshake_timeout = core->options.handshake_timeout;
  // Beast pings after half the idle time without traffic and gives up after
  // the whole of it.
  limits.idle_timeout = core->options.keepalive_interval + core->options.keepalive_timeout;
  limits.keep_alive_pings = true;
  connection->ws.set_option(limits);
  connection->ws.read_message_max(core->options.max_message_bytes);
  websocket::permessage_deflate deflate;
  deflate.server_enable = core->options.offer_compression;
  connection->ws.set_option(deflate);
  co_await connection->ws.async_accept(request, asio::redirect_error(use_awaitable, ec));
  if (ec) {
    stream.close();
    co_return false;
  }
  if (core->stopping) {
    connection->phase = Connection::Phase::closing;
    co_await connection->ws.async_close(websocket::close_reason(CLOSE_GOING_AWAY),
                                        asio::redirect_error(use_awaitable, ec));
    stream.close();
    co_return false;
  }
  connection->phase = Connection::Phase::open;
  co_return true;
}

// --- Frames ----------------------------------------------------------------------

void handle_text_frame(Connection& connection, std::string_view text) {
  const auto& core = connection.core;
  std::string type;
  base::Json message;
  if (!read_client_frame(text, type, message)) {
    // Only a frame refused for its depth can carry a readable request.
    if (core->owner && core->owner->on_command) {
      if (std::optional<base::Json> refusal = refusal_for_deep_frame(text)) {
        connection.enqueue_refusal(std::move(*refusal));
      }
    }
    return;
  }
  try {
    if (type == "inject.ack") {
      if (logger().enabled(base::log::Level::debug)) {
        logger().debug("Received inject ack: {}", commit_id_text(message));
      }
      if (core->bus) core->bus->notify_inject_ack(message);
    } else if (type == "inject.turn_reconcile.ack") {
      if (core->bus) core->bus->notify_turn_reconcile_ack(message);
    } else if (core->owner && core->owner->on_command) {
      connection.enqueue_command(std::move(type), std::move(message));
    } else {
      logger().debug("Received unknown message type: {}", base::log_clip(type));
    }
  } catch (...) {
    logger().warning("Failed to parse client message: {}", base::failure_message(std::current_exception()));
  }
}

void handle_binary_frame(Connection& connection, const beast::flat_buffer& buffer) {
  const auto& core = connection.core;
  if (!core->owner || !core->owner->on_audio_bytes) return;
  const auto data = buffer.data();
  try {
    core->owner->on_audio_bytes(
        std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()), data.size()));
  } catch (...) {
    logger().warning("Failed to handle audio bytes: {}", base::failure_message(std::current_exception()));
  }
}

// A read buffer grown past this by one frame is given back after it.
constexpr std::size_t kKeptReadBufferBytes = 64 * 1024;

// The whole life of one accepted connection.
awaitable<void> connection_handler(std::shared_ptr<Connection> connection) {
  auto core = connection->core;
  try {
    if (co_await open_connection(connection) && core->bus) {
      core->bus->add_client(connection);
      core->bus->send_session_created(connection);

      connection->worker = core->command_tasks.spawn("ws_command_worker", [connection](base::CancelToken token) {
        return command_worker(connection, std::move(token));
      });

      beast::flat_buffer buffer;
      for (;;) {
        beast::error_code ec;
        co_await connection->ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
        if (ec) break;  // a normal or an error close: the same end
        if (connection->ws.got_binary()) {
          handle_binary_frame(*connection, buffer);
        } else {
          const auto data = buffer.data();
          handle_text_frame(*connection,
                            std::string_view(static_cast<const char*>(data.data()), data.size()));
          core->note_traffic();
        }
        buffer.consume(buffer.size());
        // One large frame must not keep its buffer for the connection's life.
        if (buffer.capacity() > kKeptReadBufferBytes) buffer.shrink_to_fit();
      }
      connection->shut();

      // Commands queued before the end still run, in order.
      connection->mailbox.emplace_back(std::nullopt);
      connection->mail.set();
      co_await connection->worker.wait();
      if (connection->worker_error) {
        logger().debug("Command worker raised during shutdown\n{}", base::failure_message(connection->worker_error));
      }
      if (core->bus) core->bus->remove_client(connection);
    }
  } catch (...) {
    logger().debug("Connection handler failed\n{}", base::failure_message(std::current_exception()));
  }
  connection->shut();
  core->connections.erase(connection);
}

}  // namespace

// ---------------------------------------------------------------------------
// Frames

static_assert(MAX_FRAME_DEPTH == base::OUTSIDE_JSON_MAX_DEPTH);

bool read_client_frame(std::string_view text, std::string& type, base::Json& message) {
  base::JsonParseError error;
  try {
    message = base::parse_outside_json(text, error);
  } catch (...) {
    logger().warning("Failed to parse client message: invalid JSON");
    return false;
  }
  // The offset and the kind only: the frame may carry dictated text.
  if (message.is_discarded()) {
    if (error.kind == base::JsonParseError::Kind::too_deep) {
      logger().warning("Failed to parse client message: nested deeper than {} levels at byte {}",
                       MAX_FRAME_DEPTH, error.byte);
    } else {
      logger().warning("Failed to parse client message: invalid JSON at byte {}", error.byte);
    }
    return false;
  }
  if (!message.is_object()) {
    logger().warning("Failed to parse client message: a JSON {} is not an object", message.type_name());
    return false;
  }
  type.clear();
  if (auto it = message.find("type"); it != message.end()) {
    type = it->is_string() ? it->get<std::string>() : command_values::text_form(*it);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Server

// Every text frame moves the release to a quiet period after it: the burst
// is over only when no frame came for that long. Audio frames, steady while
// the phone dictates, neither arm nor move it.
void Impl::note_traffic() {
  if (stopping || options.heap_release_quiet.count() <= 0) return;
  heap_release_armed = true;
  quiet_timer.expires_after(options.heap_release_quiet);
  quiet_timer.async_wait([weak = weak_from_this()](const beast::error_code& ec) {
    auto self = weak.lock();
    if (ec || !self || !self->heap_release_armed || self->stopping) return;
    self->heap_release_armed = false;
    if (self->options.release_heap) {
      self->options.release_heap();
    } else if (platform::memory::release_free_heap()) {
      logger().debug("Link quiet: freed heap memory returned to the system");
    }
  });
}

void Impl::start() {
  if (port < 0 || port > 65535) throw std::invalid_argument("WebSocket server port out of range");
  asio::ip::address address;
  if (host == "localhost") {
    address = asio::ip::address_v4::loopback();
  } else {
    beast::error_code ec;
    address = asio::ip::make_address(host, ec);
    if (ec || !address.is_loopback()) {
      throw std::invalid_argument("the WebSocket server binds only a loopback address");
    }
  }
  const tcp::endpoint endpoint(address, static_cast<unsigned short>(port));
  acceptor.open(endpoint.protocol());
  acceptor.set_option(asio::socket_base::reuse_address(true));
  acceptor.bind(endpoint);
  acceptor.listen(asio::socket_base::max_listen_connections);
  started = true;
  if (port == 0) {
    beast::error_code ec;
    const tcp::endpoint bound = acceptor.local_endpoint(ec);
    if (ec || bound.port() == 0) {
      throw std::runtime_error("WebSocket server requested port 0 but no sockets were bound");
    }
    port = bound.port();
  }
  logger().info("WebSocket server listening on ws://{}:{}", host, port);
  connection_tasks.spawn("accept_loop",
                         [self = shared_from_this()](base::CancelToken) { return self->accept_loop(); });
}

awaitable<void> Impl::accept_loop() {
  auto self = shared_from_this();
  while (acceptor.is_open()) {
    beast::error_code ec;
    tcp::socket socket = co_await acceptor.async_accept(asio::redirect_error(use_awaitable, ec));
    if (ec) {
      if (!acceptor.is_open() || ec == asio::error::operation_aborted) break;
      // Out of descriptors or a peer that gave up: pause instead of spinning.
      logger().debug("Failed to accept a client connection: {}", ec.message());
      co_await base::sleep_for(std::chrono::milliseconds(50));
      continue;
    }
    if (stopping || !owner) break;
    // Frames are small and latency-bound: no Nagle delay on the link.
    socket.set_option(tcp::no_delay(true), ec);
    auto connection = std::make_shared<Connection>(std::move(socket), self, ++next_connection_id);
    connections.insert(connection);
    connection_tasks.spawn("connection", [connection](base::CancelToken) { return connection_handler(connection); });
  }
}

awaitable<void> Impl::stop(std::function<void()> done) {
  auto self = shared_from_this();
  heap_release_armed = false;
  quiet_timer.cancel();
  if (started) {
    stopping = true;
    beast::error_code ignored;
    acceptor.close(ignored);
    for (const auto& connection : std::vector(connections.begin(), connections.end())) {
      if (connection->phase == Connection::Phase::handshake) {
        // The pending request read ends and the handshake is refused with 503.
        beast::get_lowest_layer(connection->ws).cancel();
      } else {
        connection->close(CLOSE_GOING_AWAY, "");
      }
    }
    if (co_await connection_tasks.wait_idle(options.close_timeout)) {
      logger().info("WebSocket server stopped");
    } else {
      logger().warning(
          "WebSocket server did not drain within {:.1f}s -- abandoning lingering client connections",
          in_seconds(options.close_timeout));
      for (const auto& connection : std::vector(connections.begin(), connections.end())) {
        connection->shut();
      }
    }
  }
  co_await command_tasks.drain(options.worker_drain_timeout, kCommandCancelGrace);
  if (done) done();
}

void Impl::detach() {
  owner = nullptr;
  bus = nullptr;
  stopping = true;
  heap_release_armed = false;
  quiet_timer.cancel();
  beast::error_code ignored;
  acceptor.close(ignored);
  for (const auto& connection : std::vector(connections.begin(), connections.end())) {
    connection->shut();
  }
  // Each connection holds the core: let go of them here, or a loop that never
  // runs again would keep both alive.
  connections.clear();
  command_tasks.cancel_all();
}

DareduzivWebSocketServer::DareduzivWebSocketServer(asio::io_context& loop, EventBus& event_bus,
                                                   WsServerOptions options, CommandHook on_command,
                                                   AudioHook on_audio_bytes)
    : on_command(std::move(on_command)), on_audio_bytes(std::move(on_audio_bytes)) {
  auto getenv = options.getenv ? options.getenv
                                : [](std::string_view name) { return platform::env::get(name); };
  impl_ = std::make_shared<Impl>(loop, event_bus, std::move(options));
  impl_->owner = this;
  impl_->host = impl_->options.host;
  impl_->port = impl_->options.port;
  // Read once: a token set later does not apply to this server. An empty
  // value counts as no token.
  if (auto token = getenv(LINK_TOKEN_ENV); token && !token->empty()) {
    impl_->link_token.emplace(std::move(*token));
  }
}

DareduzivWebSocketServer::~DareduzivWebSocketServer() { impl_->detach(); }

int DareduzivWebSocketServer::port() const { return impl_->port; }
const std::string& DareduzivWebSocketServer::host() const { return impl_->host; }
bool DareduzivWebSocketServer::link_token_required() const { return impl_->link_token.has_value(); }

void DareduzivWebSocketServer::start() { impl_->start(); }

void DareduzivWebSocketServer::stop(std::function<void()> done) {
  // Not in a group of the server: the stop waits for those.
  base::spawn_task(impl_->executor(), "ws_server_stop", [impl = impl_, done = std::move(done)](base::CancelToken) {
    return impl->stop(done);
  });
}

std::size_t DareduzivWebSocketServer::running_command_tasks() const { return impl_->command_tasks.size(); }

}  // namespace corvane
