/*
 * Serves scripted HTTP or HTTPS replies on a loopback port, with one thread accepting and a
 * blocking thread for each connection. serve() reads a request, asks the script for a reply,
 * records the request and then writes the reply whole, cut short or byte by byte. Changes that
 * tests can wait for go through note(), which bumps `version` and wakes the waiters on `changed`.
 * The destructor sets `stopping`, breaks the blocking calls and then joins the threads.
 */
#include "corvane/tests/support/scripted_http_server.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <atomic>
#include <cctype>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

namespace corvane::test {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

// `mutex` guards the counters, `served`, `released`, `live_fds`, `version` and `threads`. `script`
// and `tls` are set before the accept thread starts and are read without it. The script runs on
// the connection threads, so with several connections it can be called concurrently.
struct ScriptedHttpServer::Impl {
  Script script;
  std::optional<ServerTls> tls;
  asio::io_context io;
  asio::ssl::context ssl{asio::ssl::context::tls_server};
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::address_v4::loopback(), 0)};
  std::uint16_t port = 0;
  std::thread accept_thread;
  std::vector<std::thread> threads;
  std::atomic<bool> stopping{false};
  mutable std::mutex mutex;
  mutable std::condition_variable changed;
  std::vector<ServedRequest> served;
  std::size_t accepted = 0;
  std::size_t closed = 0;
  bool released = false;
  std::set<int> live_fds;
  std::uint64_t version = 0;  // bumped on every change

  void note(const std::function<void()>& change) {
    {
      std::lock_guard lock(mutex);
      change();
      ++version;
    }
    changed.notify_all();
  }

  // Waits `span` or until the server stops; false when it stopped.
  bool pause(std::chrono::milliseconds span) {
    std::unique_lock lock(mutex);
    // wait_for returns the predicate's value, true only when stopping, hence the negation. Other
    // notifications wake this wait, but it goes back to sleep for the rest of the span.
    return !changed.wait_for(lock, span, [&] { return stopping.load(); });
  }

  template <class Stream>
  void serve(Stream& stream, std::size_t connection) {
    // Lives across requests, because a read may take in bytes of the next request that the
    // following turn needs.
    beast::flat_buffer buffer;
    for (;;) {
      http::request<http::string_body> request;
      beast::error_code ec;
      http::read(stream, buffer, request, ec);
      if (ec || stopping) return;
      ServedRequest seen;
      seen.method = std::string(request.method_string());
      seen.target = std::string(request.target());
      for (const auto& field : request) {
        std::string name(field.name_string());
        // Header names ignore case, so they are stored in lower case for lookup. If a name
        // repeats, the last value wins.
        for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        seen.headers[name] = std::string(field.value());
      }
      seen.body = std::move(request.body());
      seen.connection = connection;
      // Runs before the request is recorded, since recording moves `seen` away. The request is
      // visible to tests before any byte of its reply is sent, even while the reply is held.
      const ScriptedReply reply = script(seen);
      note([&] { served.push_back(std::move(seen)); });
      if (reply.hold) {
        std::unique_lock lock(mutex);
        // `released` is never reset, so after release_held() later replies marked `hold` pass
        // straight through.
        changed.wait(lock, [&] { return released || stopping.load(); });
      }
      if (reply.delay.count() > 0 && !pause(reply.delay)) return;
      std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Scripted\r\n";
      head += "Content-Type: " + reply.content_type + "\r\n";
      for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
      head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
      // The head announces the full body even when it is cut: with 100 bytes and `cut_after` 40,
      // the client is promised 100, gets 40 and then sees the connection end. A cut beyond the
      // body sends all of it but still closes.
      const std::size_t length = reply.cut_after ? std::min(*reply.cut_after, reply.body.size()) : reply.body.size();
      if (reply.trickle.count() == 0) {
        // Head and body in one write, so no delayed acknowledgement stalls it.
        asio::write(stream, asio::buffer(head + reply.body.substr(0, length)), ec);
        if (ec) return;
        if (reply.cut_after || reply.close_after) return;
        continue;
      }
      asio::write(stream, asio::buffer(head), ec);
      if (ec) return;
      for (std::size_t i = 0; i < length; ++i) {
        // The pause comes before each byte, so 10 bytes at 50 ms take at least half a second.
        if (!pause(reply.trickle)) return;
        asio::write(stream, asio::buffer(reply.body.data() + i, 1), ec);
        if (ec) return;
      }
      if (reply.cut_after || reply.close_after) return;
    }
  }

  void run_connection(tcp::socket socket, std::size_t connection) {
    const int fd = socket.native_handle();
    beast::error_code no_delay;
    socket.set_option(tcp::no_delay(true), no_delay);
    note([&] { live_fds.insert(fd); });
    if (tls) {
      // The stream only borrows the socket, so the shutdown and close below work on the same
      // descriptor with or without TLS. A failed handshake skips serving but still counts as a
      // closed connection.
      asio::ssl::stream<tcp::socket&> stream(socket, ssl);
      beast::error_code ec;
      stream.handshake(asio::ssl::stream_base::server, ec);
      if (!ec) serve(stream, connection);
    } else {
      serve(socket, connection);
    }
    // Counted closed once the peer has been told (the shutdown sends the
    // FIN): a test that waits for the close then finds it on its side. The
    // descriptor stays listed until then, so a stop never shuts a number
    // the system has given to another socket.
    beast::error_code ignored;
    socket.shutdown(tcp::socket::shutdown_both, ignored);
    note([&] {
      live_fds.erase(fd);
      ++closed;
    });
    socket.close(ignored);
  }

  void accept_loop() {
    for (;;) {
      tcp::socket socket(io);
      beast::error_code ec;
      acceptor.accept(socket, ec);
      if (ec || stopping) return;
      std::size_t connection = 0;
      // Connections are numbered from 1 in the order they are accepted.
      note([&] { connection = ++accepted; });
      std::lock_guard lock(mutex);
      threads.emplace_back([this, s = std::move(socket), connection]() mutable {
        run_connection(std::move(s), connection);
      });
    }
  }
};

ScriptedHttpServer::ScriptedHttpServer(Script script, std::optional<ServerTls> tls)
    : impl_(std::make_shared<Impl>()) {
  impl_->script = std::move(script);
  impl_->tls = std::move(tls);
  if (impl_->tls) {
    impl_->ssl.use_certificate_chain(asio::buffer(impl_->tls->cert_pem));
    impl_->ssl.use_private_key(asio::buffer(impl_->tls->key_pem), asio::ssl::context::pem);
    // Stops the server from sending TLS 1.3 session tickets after the handshake.
    SSL_CTX_set_num_tickets(impl_->ssl.native_handle(), 0);
  }
  impl_->port = impl_->acceptor.local_endpoint().port();
  // Started last, once the script, the TLS setup and the port are in place.
  impl_->accept_thread = std::thread([impl = impl_.get()] { impl->accept_loop(); });
}

ScriptedHttpServer::~ScriptedHttpServer() {
  impl_->stopping = true;
  {
    // `stopping` is set before this lock and the notify comes after it. A waiter that saw the old
    // value under the mutex is therefore already asleep when the notify arrives and cannot miss
    // it.
    std::lock_guard lock(impl_->mutex);
    for (const int fd : impl_->live_fds) ::shutdown(fd, SHUT_RDWR);
  }
  impl_->changed.notify_all();
  // Wakes the blocking accept.
  {
    beast::error_code ignored;
    tcp::socket wake(impl_->io);
    wake.connect(tcp::endpoint(asio::ip::address_v4::loopback(), impl_->port), ignored);
    // Joined before the list is taken below, so no further connection thread can be added.
    impl_->accept_thread.join();
  }
  std::vector<std::thread> threads;
  {
    std::lock_guard lock(impl_->mutex);
    // Moved out so that the joins run without the lock: a finishing connection needs the mutex in
    // note(), and holding it here would deadlock.
    threads.swap(impl_->threads);
  }
  for (std::thread& thread : threads) thread.join();
}

std::uint16_t ScriptedHttpServer::port() const { return impl_->port; }

std::string ScriptedHttpServer::url(const std::string& path, const std::string& host) const {
  return std::string(impl_->tls ? "https" : "http") + "://" + host + ":" + std::to_string(impl_->port) + path;
}

std::vector<ServedRequest> ScriptedHttpServer::requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->served;
}

std::size_t ScriptedHttpServer::connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->accepted;
}

std::size_t ScriptedHttpServer::closed_connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->closed;
}

bool ScriptedHttpServer::wait_until(const std::function<bool()>& done, std::chrono::milliseconds bound) const {
  // `done` reads through the public getters, which lock: it is tested
  // unlocked, and a change between the test and the wait is not missed.
  const auto deadline = std::chrono::steady_clock::now() + bound;
  for (;;) {
    std::uint64_t seen = 0;
    {
      std::lock_guard lock(impl_->mutex);
      // If `version` is 7 here and a change makes it 8 while `done` runs, the wait below returns
      // at once and `done` is tried again.
      seen = impl_->version;
    }
    if (done()) return true;
    std::unique_lock lock(impl_->mutex);
    if (!impl_->changed.wait_until(lock, deadline, [&] { return impl_->version != seen; })) {
      // Unlocked first, because the getters `done` may call take this same non-recursive mutex.
      // The last test catches a condition that came true right at the deadline.
      lock.unlock();
      return done();
    }
  }
}

void ScriptedHttpServer::release_held() {
  impl_->note([&] { impl_->released = true; });
}

}  // namespace corvane::test
