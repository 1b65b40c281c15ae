#pragma once
// The recognition client's socket to the proxy and its one writer. Internal
// to the base client's .cpp files (corvane/stt/base_stt_client.cpp and
// corvane/stt/base_client/): Beast stays out of every other file.
#include <algorithm>
#include <cstddef>
#include <deque>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/beast/core/error.hpp>

#include "base/task_group.h"
#include "corvane/stt/base_stt_client.h"
#include "corvane/stt/proxy_endpoint.h"

namespace corvane::stt_socket {

namespace asio = boost::asio;
namespace beast = boost::beast;

// Why a socket could not be opened or broke, as "<kind>: <text>" in the
// reconnect lines and the detail of an unreachable failure. Never holds the
// URL's query or the token.
struct SocketError : std::runtime_error {
  SocketError(std::string kind_, const std::string& text) : std::runtime_error(text), kind(std::move(kind_)) {}
  std::string kind;
};

// The reconnect lines' name of a socket error.
std::string error_kind(const beast::error_code& ec);

struct Message {
  bool text = false;
  std::string data;
};

// One WebSocket to the proxy, plain or over TLS. One read and one write may
// be outstanding at a time (the writer below owns the writes).
class ProxySocket {
 public:
  virtual ~ProxySocket() = default;
  // Throws SocketError; a refused handshake names its HTTP status only.
  virtual asio::awaitable<void> open(const ProxyEndpoint& endpoint, const std::string& authorization,
                                     const SttSocketLimits& limits) = 0;
  virtual asio::awaitable<beast::error_code> write(bool text, const std::string& bytes) = 0;
  virtual asio::awaitable<beast::error_code> read(Message& out) = 0;
  virtual asio::awaitable<void> close() = 0;
  // Closes the TCP socket: pending operations end with an error.
  virtual void abort() = 0;
};

// The one writer of a socket: every frame, the configuration frame, audio
// and control frames alike, waits in a bounded queue and goes out whole, in
// order. A write once started is never cancelled (a half-written frame
// would break the stream); closing the queue lets the queued frames finish
// and then ends the writer.
class FrameWriter {
 public:
  FrameWriter(ProxySocket& socket, std::size_t capacity) : socket_(socket), capacity_(std::max<std::size_t>(1, capacity)) {}

  // Queues one frame and waits until it is on the wire. False when the
  // socket failed or the queue was closed first. A cancelled wait leaves a
  // queued frame queued.
  asio::awaitable<bool> send(bool text, std::string bytes, base::CancelToken token) {
    while (queue_.size() >= capacity_ && !closed_) {
      room_.clear();
      co_await room_.wait(std::nullopt, token);
    }
    if (closed_) co_return false;
    auto done = std::make_shared<Done>();
    queue_.push_back({text, std::move(bytes), done});
    ready_.set();
    const base::AsyncEvent written = done->event;
    co_await written.wait(std::nullopt, token);
    co_return done->ok;
  }

  void close() {
    closed_ = true;
    ready_.set();
    room_.set();
  }
  bool failed() const { return failed_; }
  beast::error_code error() const { return error_; }

  asio::awaitable<void> run() {
    for (;;) {
      while (queue_.empty() && !closed_) {
        ready_.clear();
        co_await ready_.wait();
      }
      if (queue_.empty()) break;
      Pending frame = std::move(queue_.front());
      queue_.pop_front();
      room_.set();
      const beast::error_code ec = co_await socket_.write(frame.text, frame.bytes);
      frame.done->ok = !ec;
      frame.done->event.set();
      if (ec) {
        failed_ = true;
        error_ = ec;
        break;
      }
    }
    closed_ = true;
    for (Pending& left : queue_) left.done->event.set();
    queue_.clear();
    room_.set();
  }

 private:
  struct Done {
    base::AsyncEvent event;
    bool ok = false;
  };
  struct Pending {
    bool text = false;
    std::string bytes;
    std::shared_ptr<Done> done;
  };

  ProxySocket& socket_;
  std::size_t capacity_;
  std::deque<Pending> queue_;
  base::AsyncEvent ready_;
  base::AsyncEvent room_;
  bool closed_ = false;
  bool failed_ = false;
  beast::error_code error_;
};

// A socket for `endpoint`: plain, or over TLS with a fresh context from
// `services` (create_client_ssl_context() when it has none). Throws
// SocketError.
std::unique_ptr<ProxySocket> make_socket(const asio::any_io_executor& executor, const ProxyEndpoint& endpoint,
                                         const SttClientServices& services);

}  // namespace corvane::stt_socket
