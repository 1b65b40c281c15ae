/*
 * Opens and drives one WebSocket to the proxy with Boost.Beast, plain or over TLS. The factory
 * picks the stream type from the endpoint; open() then resolves the name, connects, does the TLS
 * handshake where needed and upgrades to WebSocket, and must finish before frames are read or
 * written. Failures on the way up are thrown as SocketError, while reads and writes hand their
 * error code back to the caller. Both routes use the same short error kinds.
 */
#include "corvane/stt/base_client/proxy_socket.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include <openssl/ssl.h>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "corvane/config/tls.h"

namespace corvane::stt_socket {

namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

[[noreturn]] void throw_socket_error(const beast::error_code& ec, std::string_view during) {
  throw SocketError(error_kind(ec), std::string(during) + ": " + ec.message());
}

// A TLS socket's contexts outlive its stream: they are built first.
struct TlsContexts {
  std::unique_ptr<ClientTlsContext> context;
  std::unique_ptr<asio::ssl::context> ssl;
};

// One body serves both transports: Next is the layer under the WebSocket, kTls follows from it,
// and the requires clauses leave each instantiation with the one constructor that fits.
template <class Next>
class BeastSocket final : public ProxySocket {
  static constexpr bool kTls = !std::is_same_v<Next, beast::tcp_stream>;

 public:
  explicit BeastSocket(const asio::any_io_executor& executor) requires(!kTls)
      : resolver_(executor), ws_(executor) {}
  // Relies on the member order: tls_ is built first with an empty ssl pointer, which shared_ssl()
  // fills while ws_ is being constructed. With ws_ declared before tls_, it would use contexts
  // that do not exist yet.
  BeastSocket(const asio::any_io_executor& executor, std::unique_ptr<ClientTlsContext> context) requires(kTls)
      : tls_{std::move(context), nullptr}, resolver_(executor), ws_(executor, shared_ssl(tls_)) {}

  asio::awaitable<void> open(const ProxyEndpoint& endpoint, const std::string& authorization,
                             const SttSocketLimits& limits) override {
    const auto deadline = std::chrono::steady_clock::now() + limits.open_timeout;
    auto& lowest = beast::get_lowest_layer(ws_);
    beast::error_code ec;
    lowest.expires_after(limits.open_timeout);
    const auto results = co_await resolver_.async_resolve(endpoint.host, endpoint.port,
                                                          asio::redirect_error(asio::use_awaitable, ec));
    if (ec) throw_socket_error(ec, "cannot resolve the proxy host");
    co_await lowest.async_connect(results, asio::redirect_error(asio::use_awaitable, ec));
    if (ec) throw_socket_error(ec, "cannot connect to the proxy");
    // Audio leaves as a stream of small frames, each right behind the one
    // before (a press's segment_start, then its first audio): with Nagle's
    // algorithm a frame would wait for the proxy's delayed ack of the last.
    // Only the latency depends on it, so a refusal is no failure.
    beast::error_code no_delay_ignored;
    lowest.socket().set_option(asio::ip::tcp::no_delay(true), no_delay_ignored);
    if constexpr (kTls) {
      try {
        // Must precede the handshake, which runs on the handle prepared here. Its exceptions are
        // turned into SocketError so that callers see one error type with the kind "tls_error".
        tls_.context->prepare_connection(ws_.next_layer().native_handle(), endpoint.host);
      } catch (const std::exception& error) {
        throw SocketError("tls_error", error.what());
      }
      co_await ws_.next_layer().async_handshake(asio::ssl::stream_base::client,
                                                asio::redirect_error(asio::use_awaitable, ec));
      if (ec) throw_socket_error(ec, "TLS handshake with the proxy failed");
    }
    // From here the WebSocket stream keeps its own timers. A deadline left on the TCP layer would
    // still fire and cut a healthy session.
    lowest.expires_never();
    websocket::stream_base::timeout timeouts{};
    // The upgrade gets what is left of the opening budget: with 10 s allowed and 3 s used, 7 s
    // remain. If nothing is left, the 1 ms floor keeps the limit positive and the handshake soon
    // times out.
    timeouts.handshake_timeout = std::max<std::chrono::steady_clock::duration>(
        deadline - std::chrono::steady_clock::now(), std::chrono::milliseconds(1));
    // Beast pings after half the idle time without traffic and gives up
    // after the whole of it.
    timeouts.idle_timeout = limits.idle_timeout;
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(limits.read_message_max);
    // Set before async_handshake(), which builds the upgrade request this edits. The token is
    // captured by value, so the stored decorator does not depend on the caller's string.
    ws_.set_option(websocket::stream_base::decorator([authorization](websocket::request_type& request) {
      request.erase(http::field::user_agent);
      request.set(http::field::authorization, authorization);
    }));
    // The Host value leaves out the scheme's default port and puts an IPv6 address in brackets, so
    // its colons are not taken for a port: "::1" with port 8443 gives "[::1]:8443".
    const bool default_port = endpoint.port == (endpoint.tls ? "443" : "80");
    const std::string host =
        (endpoint.host.find(':') != std::string::npos ? "[" + endpoint.host + "]" : endpoint.host) +
        (default_port ? std::string() : ":" + endpoint.port);
    websocket::response_type response;
    co_await ws_.async_handshake(response, host, endpoint.target, asio::redirect_error(asio::use_awaitable, ec));
    if (ec == websocket::error::upgrade_declined) {
      throw SocketError("handshake_refused",
                        "the proxy refused the connection (HTTP " + std::to_string(response.result_int()) + ")");
    }
    if (ec) throw_socket_error(ec, "WebSocket handshake with the proxy failed");
    // From here the handshake limit bounds the closing handshake.
    timeouts.handshake_timeout = limits.close_timeout;
    ws_.set_option(timeouts);
  }

  // The text flag applies to the message started next, so it is set before each write. The bytes
  // are not copied here: the caller must keep them alive until the write completes, as
  // FrameWriter::run() does with its local frame.
  asio::awaitable<beast::error_code> write(bool text, const std::string& bytes) override {
    beast::error_code ec;
    ws_.text(text);
    co_await ws_.async_write(asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
    co_return ec;
  }

  asio::awaitable<beast::error_code> read(Message& out) override {
    beast::error_code ec;
    // async_read appends to the buffer, so without this the previous message would stay in front
    // of the new one. A binary message comes out with empty data, and on an error the output is
    // left untouched.
    buffer_.clear();
    co_await ws_.async_read(buffer_, asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) {
      out.text = ws_.got_text();
      out.data = out.text ? beast::buffers_to_string(buffer_.data()) : std::string();
    }
    co_return ec;
  }

  // The closing handshake is tried only on an open stream and its result is dropped, since the TCP
  // socket is closed afterwards either way.
  asio::awaitable<void> close() override {
    beast::error_code ec;
    if (ws_.is_open()) {
      co_await ws_.async_close(websocket::close_code::normal, asio::redirect_error(asio::use_awaitable, ec));
    }
    abort();
  }

  void abort() override {
    // Covers an open() still waiting for name lookup, which closing the socket would not end.
    resolver_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  // asio's context shares the SSL_CTX: it takes a reference of its own.
  static asio::ssl::context& shared_ssl(TlsContexts& tls) {
    // asio's context frees the handle it is given when destroyed. Without this extra reference, it
    // and ClientTlsContext would release the same one.
    SSL_CTX_up_ref(tls.context->native_handle());
    tls.ssl = std::make_unique<asio::ssl::context>(tls.context->native_handle());
    return *tls.ssl;
  }

  TlsContexts tls_;
  tcp::resolver resolver_;
  websocket::stream<Next> ws_;
  beast::flat_buffer buffer_;
};

}  // namespace

// Whatever matches no case is a "connection_error", lookup failures and a default, empty code
// included.
std::string error_kind(const beast::error_code& ec) {
  if (ec == beast::error::timeout || ec == asio::error::timed_out) return "timeout";
  // A peer that closes TCP under TLS without TLS's own close dropped the
  // connection; it is no certificate or protocol failure.
  if (ec == asio::ssl::error::stream_truncated) return "connection_error";
  if (ec.category() == asio::error::get_ssl_category()) return "tls_error";
  if (ec.category() == beast::websocket::make_error_code(websocket::error::closed).category()) return "websocket_error";
  return "connection_error";
}

std::unique_ptr<ProxySocket> make_socket(const asio::any_io_executor& executor, const ProxyEndpoint& endpoint,
                                         const SttClientServices& services) {
  if (!endpoint.tls) return std::make_unique<BeastSocket<beast::tcp_stream>>(executor);
  std::unique_ptr<ClientTlsContext> context =
      services.tls_context ? services.tls_context() : create_client_ssl_context();
  // Checked before the socket is built, because its constructor dereferences the context.
  if (!context) throw SocketError("tls_error", "no TLS context");
  return std::make_unique<BeastSocket<beast::ssl_stream<beast::tcp_stream>>>(executor, std::move(context));
}


}  // namespace corvane::stt_socket
