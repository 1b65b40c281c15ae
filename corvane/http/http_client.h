#pragma once
// The engine's HTTP/1.1 client for the backend proxy: one pool of kept-alive
// connections per client, each request bounded as a whole (connecting,
// sending, waiting and reading the reply), no redirects followed, reply
// bodies bounded. https is always verified through a ClientTlsContext;
// plain http goes only to a loopback host.
//
// Two forms share the exchange: AsyncHttpClient is awaited on the caller's
// event loop and does its I/O there; BlockingHttpClient may be called from
// any thread at once and does its I/O on an I/O thread of its own, never on
// the engine's loop. A connection goes back to the pool only when its
// exchange completed; a timed-out, cancelled or broken one is closed, so no
// late reply can reach the next request.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>

#include "corvane/http/http_errors.h"

namespace boost::asio {
class io_context;
}

namespace base {
struct UrlParts;
}

namespace corvane {

class ClientTlsContext;

inline constexpr std::size_t kDefaultReplyBodyLimit = 256 * 1024;

struct HttpRequest {
  std::string method = "POST";
  std::string url = {};
  // Sent in this order after Host; Content-Length is added.
  std::vector<std::pair<std::string, std::string>> headers = {};
  std::string body = {};
  // The whole exchange's limit, or with `timeout_per_phase` the limit of
  // each phase on its own: resolving, connecting, the TLS handshake,
  // sending the request, reading the reply.
  double timeout_s = 30.0;
  bool timeout_per_phase = false;
  // A longer reply body fails the exchange.
  std::size_t body_limit = kDefaultReplyBodyLimit;
};

struct HttpResponse {
  int status = 0;
  std::string body = {};
  std::string content_type = {};
  // Every reply header as received, in order.
  std::vector<std::pair<std::string, std::string>> headers = {};

  // The first header of that name (any letter case), "" when none.
  std::string header(std::string_view name) const;
};

struct HttpClientOptions {
  // An idle connection older than this is not reused.
  std::chrono::milliseconds idle_expiry{5000};
  // Idle connections kept per host.
  std::size_t max_idle_per_host = 8;
  // The TLS context, taken once at the first https request;
  // create_client_ssl_context when empty.
  std::function<std::unique_ptr<ClientTlsContext>()> tls_factory = {};
};

// Counters of a client's connections, for tests and benchmarks.
struct HttpPoolCounts {
  std::size_t connections_opened = 0;
  std::size_t reused = 0;
  std::size_t idle = 0;
};

class HttpPool;

// Awaited on the loop given at construction; every method on that loop.
class AsyncHttpClient {
 public:
  explicit AsyncHttpClient(boost::asio::io_context& loop, HttpClientOptions options = {});
  ~AsyncHttpClient();
  AsyncHttpClient(const AsyncHttpClient&) = delete;
  AsyncHttpClient& operator=(const AsyncHttpClient&) = delete;

  // Throws HttpTimeoutError or HttpTransportError; any status is a reply.
  boost::asio::awaitable<HttpResponse> send(HttpRequest request);
  // Drops the idle connections; later requests fail with
  // HttpTransportError. Requests under way finish and close theirs.
  void close();
  bool closed() const;
  HttpPoolCounts counts() const;

 private:
  std::shared_ptr<HttpPool> pool_;
};

// Blocking, from any thread but its own I/O thread.
class BlockingHttpClient {
 public:
  explicit BlockingHttpClient(HttpClientOptions options = {});
  // Closes, then stops and joins the I/O thread. Call only once no send can
  // still be running (callers share the client by shared ownership).
  ~BlockingHttpClient();
  BlockingHttpClient(const BlockingHttpClient&) = delete;
  BlockingHttpClient& operator=(const BlockingHttpClient&) = delete;

  // Throws HttpTimeoutError or HttpTransportError; any status is a reply.
  HttpResponse send(HttpRequest request);
  void close();
  bool closed() const;
  HttpPoolCounts counts() const;

 private:
  struct Io;
  std::unique_ptr<Io> io_;
  std::shared_ptr<HttpPool> pool_;
};

// A multipart/form-data body. A part views the caller's bytes, which need
// only outlive the call: each is copied once, into the finished body.
struct MultipartPart {
  std::string_view name = {};
  std::string_view filename = {};  // none when empty
  std::string_view content_type = {};  // none when empty
  std::string_view data = {};
};
struct MultipartBody {
  std::string content_type = {};  // "multipart/form-data; boundary=…"
  std::string body = {};
};
MultipartBody multipart_body(const std::vector<MultipartPart>& parts);

// The Host header's value: the host (an IPv6 literal in brackets) and the
// port when it is not the scheme's default.
std::string host_header_value(const base::UrlParts& url);

// The URL may be requested: https to any host, http only to loopback.
// Throws HttpTransportError naming the refusal otherwise.
void check_request_url(const base::UrlParts& url);

}  // namespace corvane
