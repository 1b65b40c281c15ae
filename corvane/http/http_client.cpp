/*
 * Sends HTTP/1.1 requests over plain or TLS connections and keeps finished ones for reuse, grouped
 * by scheme, host and port. Both clients are thin fronts over HttpPool: the async one runs on the
 * caller's io_context, the blocking one on a thread of its own. HttpPool::exchange validates the
 * URL, takes an idle connection or opens one, runs round_trip and returns the connection if the
 * reply left it in step. Failed network steps go through fail, which turns error codes into
 * exceptions. One mutex guards the pool's shared state and is not held while a coroutine is
 * suspended.
 */
#include "corvane/http/http_client.h"

#include <openssl/ssl.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/use_future.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "corvane/config/tls.h"
#include "base/url_parts.h"

namespace corvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Longest limit a request may ask for; a larger one would overflow the
// clock's arithmetic.
constexpr double kLongestRequestS = 24.0 * 3600.0;

// An absent port counts as default, so a false result guarantees that url.port holds a value;
// host_header_value relies on this.
bool default_port(const base::UrlParts& url) {
  if (!url.port) return true;
  return url.scheme == "https" ? *url.port == 443 : *url.port == 80;
}

std::uint16_t port_of(const base::UrlParts& url) { return url.port.value_or(url.scheme == "https" ? 443 : 80); }

// The time limit of an exchange: one deadline for the whole, or one for
// each phase, taken when the phase begins.
class Deadline {
 public:
  // limit_s must be finite and within the clock's range; exchange clamps it first. With 30 s per
  // phase, resolving, connecting, handshake, sending and reading may each take 30 s; otherwise all
  // of them share one 30 s deadline fixed here.
  Deadline(double limit_s, bool per_phase)
      : limit_(std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(limit_s))),
        per_phase_(per_phase),
        whole_(Clock::now() + limit_) {}
  // The deadline of the phase beginning now.
  Clock::time_point phase() const { return per_phase_ ? Clock::now() + limit_ : whole_; }

 private:
  Clock::duration limit_;
  bool per_phase_;
  Clock::time_point whole_;
};

// `deadline` must be the one the failed step ran under, because it tells a timeout from a
// cancellation. body_limit only feeds the message for an oversized reply, so steps that read no
// body pass 0.
[[noreturn]] void fail(const beast::error_code& ec, std::string_view step, double limit_s, std::size_t body_limit,
                       Clock::time_point deadline) {
  // The resolver's timer cancels the lookup, which then reports operation_aborted and not Beast's
  // timeout; an abort at or past the deadline is therefore counted as a timeout.
  if (ec == beast::error::timeout || (ec == asio::error::operation_aborted && Clock::now() >= deadline)) {
    throw HttpTimeoutError("HTTP request timed out after " + std::to_string(limit_s) + " s while " +
                           std::string(step));
  }
  // A cancelled exchange stays a cancellation for its awaiting caller.
  if (ec == asio::error::operation_aborted) throw boost::system::system_error(ec);
  if (ec == http::error::body_limit) {
    throw HttpTransportError("reply body longer than " + std::to_string(body_limit) + " bytes");
  }
  if (ec == http::error::partial_message || ec == http::error::end_of_stream || ec == asio::error::eof) {
    throw HttpTransportError("reply cut off while " + std::string(step));
  }
  throw HttpTransportError(std::string(step) + " failed: " + ec.message());
}

}  // namespace

// One kept-alive connection, plain or TLS.
struct HttpConnection {
  std::string key;
  // Exactly one of `plain` and `tls` is set, by connect; lowest() depends on that.
  std::unique_ptr<beast::tcp_stream> plain;
  std::unique_ptr<beast::ssl_stream<beast::tcp_stream>> tls;
  // Set by release and meaningful only while the connection lies in the idle list.
  Clock::time_point idle_since{};

  beast::tcp_stream& lowest() { return tls ? beast::get_lowest_layer(*tls) : *plain; }

  // Neither a byte nor the peer's close waits on the socket: an idle
  // connection the server closed (or wrote to) is not reused.
  bool looks_reusable() {
    if (!lowest().socket().is_open()) return false;
    // Bytes already decrypted inside the TLS object no longer show on the socket, so the peek
    // below would miss them.
    if (tls && SSL_pending(tls->native_handle()) > 0) return false;
    char byte = 0;
    // Peeks without consuming or blocking. 0 means the peer closed, 1 means unexpected data, and
    // -1 with EAGAIN means an open and quiet socket, the only result that allows reuse.
    const ssize_t got = ::recv(lowest().socket().native_handle(), &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
  }
};

class HttpPool {
 public:
  HttpPool(asio::any_io_executor executor, HttpClientOptions options)
      : executor_(std::move(executor)), options_(std::move(options)) {}

  asio::awaitable<HttpResponse> exchange(HttpRequest request);

  void close() {
    // Declared before the lock so that it is destroyed after it: the sockets close once the mutex
    // is free again.
    std::map<std::string, std::vector<std::unique_ptr<HttpConnection>>> dropped;
    std::lock_guard lock(mutex_);
    // Exchanges under way are not interrupted; when they finish, release sees the flag and drops
    // their connections.
    closed_ = true;
    dropped.swap(idle_);
  }
  bool closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
  }
  HttpPoolCounts counts() const {
    std::lock_guard lock(mutex_);
    // The stored counts carry only running totals; the idle number is summed from the lists into
    // this copy.
    HttpPoolCounts counts = counts_;
    for (const auto& [key, list] : idle_) counts.idle += list.size();
    return counts;
  }

 private:
  std::unique_ptr<HttpConnection> take_idle(const std::string& key);
  void release(std::unique_ptr<HttpConnection> connection);
  asio::awaitable<std::unique_ptr<HttpConnection>> connect(const base::UrlParts& url, const std::string& key,
                                                          const Deadline& limits, double limit_s);
  std::pair<ClientTlsContext*, asio::ssl::context*> tls_context();

  asio::any_io_executor executor_;
  HttpClientOptions options_;
  // Guards the closed flag, the idle lists, the counts and the lazy creation of the TLS context.
  mutable std::mutex mutex_;
  bool closed_ = false;
  std::map<std::string, std::vector<std::unique_ptr<HttpConnection>>> idle_;
  std::unique_ptr<ClientTlsContext> tls_;
  std::unique_ptr<asio::ssl::context> ssl_;
  HttpPoolCounts counts_;
};

// Tries the most recently released connection first. Expired or unusable ones are destroyed on the
// way, so the search either finds a usable connection or empties the list. The caller owns the
// result; null means it has to connect.
std::unique_ptr<HttpConnection> HttpPool::take_idle(const std::string& key) {
  std::lock_guard lock(mutex_);
  const auto found = idle_.find(key);
  if (found == idle_.end()) return nullptr;
  auto& list = found->second;
  const Clock::time_point now = Clock::now();
  while (!list.empty()) {
    std::unique_ptr<HttpConnection> connection = std::move(list.back());
    list.pop_back();
    if (now - connection->idle_since > options_.idle_expiry || !connection->looks_reusable()) continue;
    ++counts_.reused;
    return connection;
  }
  return nullptr;
}

// Takes ownership in every case; a connection that is not stored is closed when the parameter is
// destroyed.
void HttpPool::release(std::unique_ptr<HttpConnection> connection) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  const Clock::time_point now = Clock::now();
  // Sweeps all hosts, not just this one, because a host that is never asked again would otherwise
  // keep its expired connections.
  for (auto& [key, list] : idle_) {
    std::erase_if(list, [&](const auto& idle) { return now - idle->idle_since > options_.idle_expiry; });
  }
  auto& list = idle_[connection->key];
  // At the limit the newcomer is dropped and the stored ones stay.
  if (list.size() >= options_.max_idle_per_host) return;
  connection->idle_since = now;
  list.push_back(std::move(connection));
}

// Creates the TLS context on the first https connection, under the mutex so that concurrent
// callers share one. It is not replaced afterwards, so the returned pointers stay valid as long as
// the pool.
std::pair<ClientTlsContext*, asio::ssl::context*> HttpPool::tls_context() {
  std::lock_guard lock(mutex_);
  if (!ssl_) {
    tls_ = options_.tls_factory ? options_.tls_factory() : create_client_ssl_context();
    // asio's context keeps a reference of its own on the shared SSL_CTX.
    SSL_CTX_up_ref(tls_->native_handle());
    ssl_ = std::make_unique<asio::ssl::context>(tls_->native_handle());
  }
  return {tls_.get(), ssl_.get()};
}

// Opens a new connection that belongs to the caller until release. limits.phase() is read again
// before each step, so a per-phase limit restarts while a whole-exchange limit stays where it was.
asio::awaitable<std::unique_ptr<HttpConnection>> HttpPool::connect(const base::UrlParts& url, const std::string& key,
                                                                  const Deadline& limits, double limit_s) {
  beast::error_code ec;
  Clock::time_point deadline = limits.phase();
  std::vector<tcp::endpoint> endpoints;
  // A literal IP address skips the resolver; a parse error here only means that the host is a
  // name.
  const auto address = asio::ip::make_address(url.host, ec);
  if (!ec) {
    endpoints.emplace_back(address, port_of(url));
  } else {
    tcp::resolver resolver(executor_);
    // The resolver has no time limit of its own.
    asio::steady_timer resolve_deadline(executor_, deadline);
    resolve_deadline.async_wait([&resolver](const beast::error_code& timer_ec) {
      // An error code means that the timer itself was cancelled because the lookup ended first.
      if (!timer_ec) resolver.cancel();
    });
    const auto results = co_await resolver.async_resolve(url.host, std::to_string(port_of(url)),
                                                         asio::redirect_error(asio::use_awaitable, ec));
    resolve_deadline.cancel();
    if (ec) fail(ec, "resolving the host", limit_s, 0, deadline);
    for (const auto& entry : results) endpoints.push_back(entry.endpoint());
  }

  auto connection = std::make_unique<HttpConnection>();
  connection->key = key;
  if (url.scheme == "https") {
    const auto [tls, ssl] = tls_context();
    connection->tls = std::make_unique<beast::ssl_stream<beast::tcp_stream>>(executor_, *ssl);
    // Has to happen before the handshake, while the TLS object can still be configured for this
    // host.
    tls->prepare_connection(connection->tls->native_handle(), url.host);
  } else {
    connection->plain = std::make_unique<beast::tcp_stream>(executor_);
  }
  beast::tcp_stream& stream = connection->lowest();
  deadline = limits.phase();
  stream.expires_at(deadline);
  // Given the whole list, the connect tries the endpoints in turn, all under the same deadline.
  co_await stream.async_connect(endpoints, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) fail(ec, "connecting", limit_s, 0, deadline);
  // The result is deliberately unread: without the option small writes may be delayed, but the
  // connection still works.
  stream.socket().set_option(tcp::no_delay(true), ec);
  if (connection->tls) {
    deadline = limits.phase();
    stream.expires_at(deadline);
    co_await connection->tls->async_handshake(asio::ssl::stream_base::client,
                                              asio::redirect_error(asio::use_awaitable, ec));
    if (ec) fail(ec, "the TLS handshake", limit_s, 0, deadline);
  }
  {
    // Counted only after the handshake, so failed attempts do not appear. The block releases the
    // lock before the coroutine returns.
    std::lock_guard lock(mutex_);
    ++counts_.connections_opened;
  }
  co_return connection;
}

namespace {

struct RoundTrip {
  HttpResponse response;
  bool reusable = false;
};

// Works for both stream types: data goes through `stream`, while timeouts are set on `lowest`, the
// TCP layer beneath it. It throws through fail when writing or reading goes wrong, and the caller
// then discards the connection.
template <class Stream>
asio::awaitable<RoundTrip> round_trip(Stream& stream, beast::tcp_stream& lowest,
                                      const http::request<http::string_body>& request, std::size_t body_limit,
                                      const Deadline& limits, double limit_s) {
  beast::error_code ec;
  Clock::time_point deadline = limits.phase();
  lowest.expires_at(deadline);
  co_await http::async_write(stream, request, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) fail(ec, "sending the request", limit_s, body_limit, deadline);
  beast::flat_buffer buffer;
  http::response_parser<http::string_body> parser;
  // Replaces the parser's built-in limit; a longer body ends the read with body_limit, which fail
  // reports with this number.
  parser.body_limit(body_limit);
  deadline = limits.phase();
  lowest.expires_at(deadline);
  co_await http::async_read(stream, buffer, parser, asio::redirect_error(asio::use_awaitable, ec));
  if (ec) fail(ec, "reading the reply", limit_s, body_limit, deadline);
  // Clears the deadline so that it does not stay on a connection that goes back to the pool.
  lowest.expires_never();
  RoundTrip trip;
  http::response<http::string_body>& reply = parser.get();
  trip.response.status = static_cast<int>(reply.result_int());
  trip.response.content_type = std::string(reply[http::field::content_type]);
  for (const auto& field : reply) trip.response.headers.emplace_back(field.name_string(), field.value());
  // Bytes beyond the reply mean the peer is out of step: never reuse.
  trip.reusable = parser.is_done() && parser.keep_alive() && buffer.size() == 0;
  trip.response.body = std::move(reply.body());
  co_return trip;
}

}  // namespace

// Nothing is retried: a failure on a reused connection reaches the caller just like one on a new
// connection. If any step throws, the owning pointer closes the connection during unwinding.
asio::awaitable<HttpResponse> HttpPool::exchange(HttpRequest request) {
  if (closed()) throw HttpTransportError("the HTTP client is closed");
  const std::optional<base::UrlParts> url = base::parse_url_parts(request.url);
  if (!url) throw HttpTransportError("not an absolute URL");
  check_request_url(*url);
  // NaN needs its own test because clamp would let it through. Negative limits become 0, which is
  // a deadline already reached, and infinity becomes 86400 s.
  const double limit_s = std::isnan(request.timeout_s) ? 0.0 : std::clamp(request.timeout_s, 0.0, kLongestRequestS);
  const Deadline deadline(limit_s, request.timeout_per_phase);
  const std::string host = host_header_value(*url);
  // Built from the host header value, so a URL with the explicit default port shares connections
  // with one that omits it.
  const std::string key = url->scheme + "://" + host;

  http::request<http::string_body> message{http::string_to_verb(request.method), url->target, 11};
  if (message.method() == http::verb::unknown) throw HttpTransportError("unknown method " + request.method);
  message.set(http::field::host, host);
  // `set` replaces an existing field, so a caller's Host header overrides the one above, and of a
  // repeated name only the last value is sent.
  for (const auto& [name, value] : request.headers) message.set(name, value);
  message.body() = std::move(request.body);
  message.keep_alive(true);
  // Must follow the body assignment, since it derives the length header from the body.
  message.prepare_payload();

  std::unique_ptr<HttpConnection> connection = take_idle(key);
  if (!connection) connection = co_await connect(*url, key, deadline, limit_s);
  // Each branch awaits on its own statement: g++ 12 mishandles a co_await
  // inside a conditional expression.
  RoundTrip trip;
  if (connection->tls) {
    trip = co_await round_trip(*connection->tls, connection->lowest(), message, request.body_limit, deadline,
                               limit_s);
  } else {
    trip = co_await round_trip(*connection->plain, connection->lowest(), message, request.body_limit, deadline,
                               limit_s);
  }
  // Without release the connection is closed when this coroutine's frame goes away.
  if (trip.reusable) release(std::move(connection));
  // The explicit move is needed because a member of a local is not moved automatically on return.
  co_return std::move(trip.response);
}

// -- AsyncHttpClient -----------------------------------------------------------------

AsyncHttpClient::AsyncHttpClient(asio::io_context& loop, HttpClientOptions options)
    : pool_(std::make_shared<HttpPool>(loop.get_executor(), std::move(options))) {}

// Does not call close(); idle connections go with the last pointer to the pool, which a running
// send may still hold.
AsyncHttpClient::~AsyncHttpClient() = default;

asio::awaitable<HttpResponse> AsyncHttpClient::send(HttpRequest request) {
  // The pool outlives this client while the request is under way.
  const std::shared_ptr<HttpPool> pool = pool_;
  co_return co_await pool->exchange(std::move(request));
}

void AsyncHttpClient::close() { pool_->close(); }
bool AsyncHttpClient::closed() const { return pool_->closed(); }
HttpPoolCounts AsyncHttpClient::counts() const { return pool_->counts(); }

// -- BlockingHttpClient --------------------------------------------------------------

struct BlockingHttpClient::Io {
  // The hint of 1 tells asio that a single thread runs this context.
  asio::io_context context{1};
  // Keeps run() from returning while no request is pending; without it the thread would end at
  // once.
  asio::executor_work_guard<asio::io_context::executor_type> guard{context.get_executor()};
  std::thread thread;
};

BlockingHttpClient::BlockingHttpClient(HttpClientOptions options) : io_(std::make_unique<Io>()) {
  pool_ = std::make_shared<HttpPool>(io_->context.get_executor(), std::move(options));
  // The raw pointer stays valid because the destructor joins the thread before io_ is freed.
  io_->thread = std::thread([io = io_.get()] { io->context.run(); });
}

// Order matters: the guard goes and the context stops so that run() returns, and the thread is
// joined before the pool is released, because coroutines on that thread use the pool.
BlockingHttpClient::~BlockingHttpClient() {
  pool_->close();
  io_->guard.reset();
  io_->context.stop();
  io_->thread.join();
  pool_.reset();
}

// Ignores case and returns the first match. An absent header and an empty one both give an empty
// string.
std::string HttpResponse::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (beast::iequals(key, name)) return value;
  }
  return {};
}

// Runs the exchange on the client's own thread and waits; get() rethrows whatever the exchange
// threw. Calling it from that thread would wait forever, since nothing else could run the
// coroutine.
HttpResponse BlockingHttpClient::send(HttpRequest request) {
  std::future<HttpResponse> reply =
      asio::co_spawn(io_->context, pool_->exchange(std::move(request)), asio::use_future);
  return reply.get();
}

void BlockingHttpClient::close() { pool_->close(); }
bool BlockingHttpClient::closed() const { return pool_->closed(); }
HttpPoolCounts BlockingHttpClient::counts() const { return pool_->counts(); }

// -- Helpers -------------------------------------------------------------------------

std::string host_header_value(const base::UrlParts& url) {
  // A colon inside the host marks an IPv6 literal, which needs brackets to keep it apart from a
  // port. Over http, "localhost" with port 8080 gives "localhost:8080" and with port 80 just
  // "localhost".
  std::string host = url.host.find(':') != std::string::npos ? "[" + url.host + "]" : url.host;
  if (!default_port(url)) host += ":" + std::to_string(*url.port);
  return host;
}

// Accepts https to any host and http to loopback only; otherwise it throws, before exchange has
// opened a connection.
void check_request_url(const base::UrlParts& url) {
  if (url.scheme == "https") return;
  if (url.scheme != "http") throw HttpTransportError("unsupported URL scheme \"" + url.scheme + "\"");
  if (!base::is_loopback_host(url.host)) {
    throw HttpTransportError("plain http is refused to a host that is not loopback");
  }
}

// Works in two passes: it picks a boundary that no part contains, then computes the exact size so
// that the body is built in one allocation. Both passes must change together, or the reserve no
// longer fits.
MultipartBody multipart_body(const std::vector<MultipartPart>& parts) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::random_device random;
  std::string boundary;
  const auto occurs = [&](const std::string& candidate) {
    return std::any_of(parts.begin(), parts.end(), [&](const MultipartPart& part) {
      return part.data.find(candidate) != std::string_view::npos;
    });
  };
  // A boundary found inside a part's data would end that part early, so a new one is drawn until
  // none contains it. Without parts the first draw is kept.
  do {
    boundary = "corvane-";
    for (int i = 0; i < 24; ++i) boundary += kHex[random() % 16];
  } while (occurs(boundary));
  static constexpr std::string_view kDisposition = "\r\nContent-Disposition: form-data; name=\"";
  static constexpr std::string_view kFilename = "; filename=\"";
  static constexpr std::string_view kContentType = "Content-Type: ";
  // The 6 covers the closing line: two dashes before the boundary, two after it and the line
  // break.
  std::size_t size = boundary.size() + 6;
  for (const MultipartPart& part : parts) {
    // 2 for the leading dashes, 3 for the closing quote and the line break.
    size += 2 + boundary.size() + kDisposition.size() + part.name.size() + 3;
    if (!part.filename.empty()) size += kFilename.size() + part.filename.size() + 1;
    if (!part.content_type.empty()) size += kContentType.size() + part.content_type.size() + 2;
    // The first 2 is the blank line that ends the part's headers, the last 2 the line break after
    // the data.
    size += 2 + part.data.size() + 2;
  }
  MultipartBody out;
  out.content_type = "multipart/form-data; boundary=" + boundary;
  std::string& body = out.body;
  body.reserve(size);
  for (const MultipartPart& part : parts) {
    body.append("--").append(boundary).append(kDisposition).append(part.name).append("\"");
    if (!part.filename.empty()) body.append(kFilename).append(part.filename).append("\"");
    body.append("\r\n");
    if (!part.content_type.empty()) body.append(kContentType).append(part.content_type).append("\r\n");
    body.append("\r\n").append(part.data).append("\r\n");
  }
  body.append("--").append(boundary).append("--\r\n");
  return out;
}

}  // namespace corvane
