/*
 * Runs one Beast WebSocket connection from blocking calls: each wait runs the io_context on the
 * calling thread until a condition holds or time is up. Sends go through a numbered outbox that is
 * written one frame at a time, and a self-renewing read moves text frames into an inbox. Read and
 * write handlers both report errors to one place, which marks the connection as ended and so
 * releases the waiters. The state is shared without locks, so the client and its loop belong on
 * one thread. Sending and closing do nothing until connect has succeeded.
 */
#include "corvane/tests/support/ws_test_client.h"

#include <deque>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/json.h"

namespace corvane::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Must be owned by a shared_ptr, because the read and write handlers hold shared_from_this(). That
// keeps the stream, the buffers and the queued frames alive until the last handler has run or been
// destroyed, even after the client is gone.
struct WsTestClient::Impl : std::enable_shared_from_this<Impl> {
  explicit Impl(asio::io_context& loop) : loop(loop), ws(loop) {}

  struct Outgoing {
    enum class Kind { text, binary, close } kind = Kind::text;
    std::string data;
    std::uint16_t code = 1000;
    std::uint64_t seq = 0;
  };

  asio::io_context& loop;
  websocket::stream<beast::tcp_stream> ws;
  beast::flat_buffer read_buffer;
  std::deque<std::string> inbox;
  std::deque<Outgoing> outbox;
  bool writing = false;
  // Numbers start at 1, so 0 in the two fields below means that no frame has been written or has
  // failed yet.
  std::uint64_t queued_seq = 0;
  std::uint64_t written_seq = 0;  // every frame up to this one is done with
  std::uint64_t failed_seq = 0;   // the last frame whose write failed
  bool open = false;
  bool ended = false;  // the connection is over, by either side
  bool reading = true;
  bool read_pending = false;
  std::optional<std::uint16_t> code;
  std::string reason;

  // Keeps at most one read outstanding, as Beast requires, so extra calls do nothing. Pausing
  // doesn't cancel a pending read: its frame still reaches the inbox, and the call at the end of
  // the handler then starts no new one.
  void start_read() {
    if (!open || ended || read_pending || !reading) return;
    read_pending = true;
    ws.async_read(read_buffer, [self = shared_from_this()](beast::error_code ec, std::size_t) {
      self->read_pending = false;
      if (ec) {
        self->finish(ec);
        return;
      }
      // Binary frames are read and dropped.
      if (self->ws.got_text()) self->inbox.push_back(beast::buffers_to_string(self->read_buffer.data()));
      // async_read appends to the buffer, so without this the next frame would come out with the
      // previous text in front of it.
      self->read_buffer.consume(self->read_buffer.size());
      self->start_read();
    });
  }

  // The first error, from either the read or the write side, ends the connection; later calls
  // return at once, so the code and reason are recorded once. They stay unset when the stream
  // holds no close code, as after a plain disconnect.
  void finish(beast::error_code ec) {
    if (ended) return;
    ended = true;
    open = false;
    if (ec == websocket::error::closed || ws.reason().code != websocket::close_code::none) {
      if (ws.reason().code != websocket::close_code::none) {
        code = static_cast<std::uint16_t>(ws.reason().code);
        reason = std::string(ws.reason().reason.c_str());
      }
    }
    beast::error_code ignored;
    beast::get_lowest_layer(ws).socket().close(ignored);
    if (!writing) outbox.clear();  // a write in flight still completes (aborted)
  }

  std::uint64_t enqueue(Outgoing item) {
    item.seq = ++queued_seq;
    // Kept aside because the item is moved away below; wait_written compares this number with
    // written_seq.
    const std::uint64_t seq = item.seq;
    outbox.push_back(std::move(item));
    pump();
    return seq;
  }

  // Starts the next write unless one is in flight, since Beast allows no overlapping writes. The
  // completion handler calls back here, which drains the queue in order.
  void pump() {
    if (writing || outbox.empty() || ended) return;
    writing = true;
    // The write buffer points into this item without copying it, so it stays at the front until
    // the handler pops it. Appending to a deque doesn't move existing elements, so frames can be
    // queued meanwhile.
    Outgoing& front = outbox.front();
    auto self = shared_from_this();
    // The default argument lets one handler serve both async_write, which also reports a byte
    // count, and async_close, which doesn't.
    auto done = [self](beast::error_code ec, std::size_t = 0) {
      self->writing = false;
      if (!self->outbox.empty()) {
        // Advances on failure too, so that a waiter wakes up; failed_seq then tells the two
        // outcomes apart.
        self->written_seq = self->outbox.front().seq;
        if (ec) self->failed_seq = self->written_seq;
        self->outbox.pop_front();
      }
      if (ec) {
        self->finish(ec);
        self->outbox.clear();
        return;
      }
      self->pump();
    };
    switch (front.kind) {
      case Outgoing::Kind::text:
        // The message type is a setting of the stream and persists, so it is set again for each
        // frame.
        ws.text(true);
        ws.async_write(asio::buffer(front.data), done);
        break;
      case Outgoing::Kind::binary:
        ws.binary(true);
        ws.async_write(asio::buffer(front.data), done);
        break;
      case Outgoing::Kind::close:
        ws.async_close(websocket::close_reason(front.code),
                       [done](beast::error_code ec) { done(ec); });
        break;
    }
  }
};

WsTestClient::WsTestClient()
    : own_loop_(std::make_unique<asio::io_context>()),
      impl_(std::make_shared<Impl>(*own_loop_)) {}

// The loop is borrowed and must outlive the client. The destructor doesn't run it, so aborted
// handlers wait until its owner does.
WsTestClient::WsTestClient(asio::io_context& loop) : impl_(std::make_shared<Impl>(loop)) {}

WsTestClient::~WsTestClient() {
  beast::error_code ignored;
  beast::get_lowest_layer(impl_->ws).socket().close(ignored);
  // Set before the loop runs again, so that the aborted handlers neither record a result nor start
  // another read or write.
  impl_->ended = true;
  if (own_loop_) {
    // Let the aborted operations finish so that nothing refers to the loop
    // when it goes.
    own_loop_->restart();
    own_loop_->run_for(std::chrono::seconds(1));
  }
  // Released while own_loop_ still exists, since the stream is bound to that loop.
  impl_.reset();
}

bool WsTestClient::run_until(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  return run_loop_until(impl_->loop, done, timeout);
}

// Tests `done` before running anything and again after each handler, so a condition that already
// holds wins over an expired deadline, and a zero time-out is a single check.
bool run_loop_until(asio::io_context& loop, const std::function<bool()>& done,
                    std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + timeout;
  while (!done()) {
    const auto now = Clock::now();
    if (now >= deadline) return false;
    // An io_context that ran out of work stays stopped and would run nothing until restarted.
    if (loop.stopped()) loop.restart();
    // Zero handlers can mean that time ran out or that no work is left; only the second leaves the
    // loop stopped.
    if (loop.run_one_for(deadline - now) == 0 && loop.stopped()) {
      // Nothing left to run at all: nothing can make `done` true.
      return done();
    }
  }
  return true;
}

bool WsTestClient::connect(int port, const std::vector<Header>& headers,
                           std::chrono::milliseconds timeout) {
  auto impl = impl_;
  bool finished = false;
  bool accepted = false;
  auto response = std::make_shared<websocket::response_type>();
  const tcp::endpoint endpoint(asio::ip::make_address_v4("127.0.0.1"),
                               static_cast<unsigned short>(port));
  auto& stream = beast::get_lowest_layer(impl->ws);
  // One deadline covers both the TCP connect and the handshake.
  stream.expires_after(timeout);
  // `set` replaces a field of the same name, so a name repeated in `headers` keeps its last value.
  impl->ws.set_option(websocket::stream_base::decorator([headers](websocket::request_type& req) {
    for (const auto& [name, value] : headers) req.set(name, value);
  }));
  const std::string host = "127.0.0.1:" + std::to_string(port);
  stream.async_connect(endpoint, [impl, response, host, &finished, &accepted](beast::error_code ec) {
    if (ec) {
      finished = true;
      return;
    }
    impl->ws.async_handshake(*response, host, "/",
                             [impl, response, &finished, &accepted](beast::error_code ec2) {
                               finished = true;
                               accepted = !ec2;
                             });
  });
  // Waits a little longer than the stream's own deadline: with 5000 ms the stream gives up first,
  // and its handler has until 5500 ms to report that.
  run_until([&] { return finished; }, timeout + std::chrono::milliseconds(500));
  if (!finished) {
    // The handlers refer to locals of this call: cut the connection and let
    // them run out before returning.
    beast::error_code ignored;
    stream.socket().close(ignored);
    run_until([&] { return finished; }, std::chrono::seconds(2));
    impl->ended = true;
    return false;
  }
  refused_status_ = accepted ? 0 : static_cast<int>(response->result_int());
  if (!accepted) {
    beast::error_code ignored;
    stream.socket().close(ignored);
    impl->ended = true;
    return false;
  }
  // Otherwise the connect deadline would still be running and would cut off later reads and
  // writes.
  stream.expires_never();
  beast::error_code ignored;
  stream.socket().set_option(tcp::no_delay(true), ignored);
  websocket::stream_base::timeout limits{};
  limits.handshake_timeout = std::chrono::seconds(10);
  // A silent server must not end the connection; the waits have their own time-outs.
  limits.idle_timeout = websocket::stream_base::none();
  limits.keep_alive_pings = false;
  impl->ws.set_option(limits);
  impl->ws.read_message_max(64 * 1024 * 1024);
  // Must come before start_read, which does nothing while `open` is false.
  impl->open = true;
  impl->start_read();
  return true;
}

int WsTestClient::refused_status() const { return refused_status_; }

namespace {

// Stops waiting when the frame is done with, or when the connection is over with no write in
// flight, as nothing can then advance the count. If frame 3 fails while 4 is queued, written_seq
// and failed_seq are both 3: the wait for 3 returns false by the second test, the one for 4 by the
// first. After a time-out the frame stays queued and may still go out.
bool wait_written(WsTestClient& client, WsTestClient::Impl& impl, std::uint64_t seq,
                  std::chrono::milliseconds timeout) {
  client.run_until([&] { return impl.written_seq >= seq || (impl.ended && !impl.writing); },
                   timeout);
  return impl.written_seq >= seq && impl.failed_seq != seq;
}

}  // namespace

bool WsTestClient::send_text(std::string_view text, std::chrono::milliseconds timeout) {
  if (!impl_->open) return false;
  Impl::Outgoing item;
  item.kind = Impl::Outgoing::Kind::text;
  // Copied because the frame can outlive the caller's view when the wait times out.
  item.data = std::string(text);
  return wait_written(*this, *impl_, impl_->enqueue(std::move(item)), timeout);
}

bool WsTestClient::send_binary(std::span<const std::uint8_t> bytes, std::chrono::milliseconds timeout) {
  if (!impl_->open) return false;
  Impl::Outgoing item;
  item.kind = Impl::Outgoing::Kind::binary;
  item.data.assign(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return wait_written(*this, *impl_, impl_->enqueue(std::move(item)), timeout);
}

std::optional<std::string> WsTestClient::read_text(std::chrono::milliseconds timeout) {
  // The inbox is checked before the end of the connection matters, so frames that arrived before a
  // close can still be read after it.
  run_until([&] { return !impl_->inbox.empty() || impl_->ended; }, timeout);
  if (impl_->inbox.empty()) return std::nullopt;
  std::string text = std::move(impl_->inbox.front());
  impl_->inbox.pop_front();
  return text;
}

std::optional<base::Json> WsTestClient::read_json(std::chrono::milliseconds timeout) {
  auto text = read_text(timeout);
  if (!text) return std::nullopt;
  // Text that doesn't parse comes back as a discarded value; its frame has already left the inbox.
  base::Json value = base::Json::parse(*text, nullptr, false);
  if (value.is_discarded()) return std::nullopt;
  return value;
}

std::size_t WsTestClient::pending_frames() const { return impl_->inbox.size(); }

// The close request waits its turn behind frames already queued, and it overrides an earlier
// pause_reading().
void WsTestClient::close(std::uint16_t code, std::chrono::milliseconds timeout) {
  if (!impl_->open) return;
  Impl::Outgoing item;
  item.kind = Impl::Outgoing::Kind::close;
  item.code = code;
  impl_->enqueue(std::move(item));
  // The close handshake ends when the pending read sees the server's reply.
  impl_->reading = true;
  impl_->start_read();
  wait_closed(timeout);
}

bool WsTestClient::wait_closed(std::chrono::milliseconds timeout) {
  return run_until([&] { return impl_->ended; }, timeout);
}

bool WsTestClient::closed() const { return impl_->ended; }

std::optional<std::uint16_t> WsTestClient::close_code() const { return impl_->code; }

std::string WsTestClient::close_reason() const { return impl_->reason; }

void WsTestClient::pause_reading() { impl_->reading = false; }

void WsTestClient::resume_reading() {
  impl_->reading = true;
  impl_->start_read();
}

}  // namespace corvane::test
