#include "devproxy/replay_proxy.h"

#include <fcntl.h>
#include <sys/socket.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "base/json.h"
#include "devproxy/replay_session.h"

namespace corvane::tools {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;
using asio::awaitable;
using asio::use_awaitable;

struct ReplayProxy::Impl : std::enable_shared_from_this<Impl> {
  explicit Impl(ReplayProxyOptions options_)
      : options(std::move(options_)),
        acceptor(io, tcp::endpoint(asio::ip::address_v4::loopback(), options.port)) {
    port = acceptor.local_endpoint().port();
    // The proxy often runs inside a test that starts programs: none of them
    // may inherit its sockets, or the port would outlive the proxy in them
    // (still taking connections nobody answers) and a connection it closes
    // would stay open in them.
    ::fcntl(acceptor.native_handle(), F_SETFD, FD_CLOEXEC);
    acceptor.non_blocking(true);
    if (!options.app) options.app = std::make_shared<AppEndpoints>();
    if (!options.faults) options.faults = std::make_shared<ScriptedFaults>();
    if (options.script) sync = std::make_unique<SyncReplay>(options.script, options.stretches, options.sync);
    if (!options.models) options.models = std::make_shared<ModelEndpoints>(options.app->account().token);
    if (!options.relay) options.relay = std::make_shared<RemoteRelay>(options.app->account().token);
    dictionary = std::make_unique<DictionaryEndpoints>(*options.app);
    if (options.cloud_logging) {
      options.cloud_logging->set_audiences({"http://127.0.0.1:" + std::to_string(port) + std::string(kCloudTokenPath),
                                            "http://localhost:" + std::to_string(port) + std::string(kCloudTokenPath)});
    }
  }

  ReplayProxyOptions options;
  asio::io_context io;
  tcp::acceptor acceptor;
  int port = 0;
  std::thread thread;
  std::atomic<std::size_t> connections = 0;
  mutable std::mutex mutex;
  mutable std::condition_variable finished_changed;
  std::size_t finished = 0;
  std::vector<ProxyHttpRequest> http_seen;
  std::unique_ptr<SyncReplay> sync;
  std::unique_ptr<DictionaryEndpoints> dictionary;
  RouteCounts routes;
  std::atomic<AnonymousUpgrade> anonymous_upgrade = AnonymousUpgrade::refuse;

  void log(const std::string& line) const {
    if (options.log) options.log(line);
  }

  // The script a recognition socket opened now plays.
  std::shared_ptr<const ReplayScript> script() const {
    std::lock_guard lock(mutex);
    return options.script;
  }

  // Each connection is accepted closed-on-exec from the start, so that no
  // program started meanwhile holds it.
  awaitable<void> accept_loop() {
    for (;;) {
      beast::error_code ec;
      co_await acceptor.async_wait(tcp::acceptor::wait_read, asio::redirect_error(use_awaitable, ec));
      if (ec) co_return;
      const int accepted = ::accept4(acceptor.native_handle(), nullptr, nullptr, SOCK_CLOEXEC);
      if (accepted < 0) continue;
      tcp::socket socket(io);
      socket.assign(tcp::v4(), accepted, ec);
      if (ec) continue;
      asio::co_spawn(io, serve(std::move(socket)), asio::detached);
    }
  }

  // Answers one plain HTTP request; false once the connection must close.
  // A fault scripted for the path comes first, then the app's endpoints, the
  // model stand-ins, then the engine's.
  awaitable<bool> answer_http(beast::tcp_stream& stream, const http::request<http::string_body>& request) {
    const std::string target(request.target());
    const std::size_t question = target.find('?');
    const std::string path = target.substr(0, question);
    const std::string query = question == std::string::npos ? std::string() : target.substr(question + 1);
    const std::string method(request.method_string());
    const std::string authorization(request[http::field::authorization]);
    beast::error_code peer_ec;
    const std::string peer = stream.socket().remote_endpoint(peer_ec).address().to_string();
    if (options.storage && options.storage->serves(path)) {
      co_return co_await answer_storage(stream, method, path, std::string(request[http::field::range]));
    }
    const std::optional<ScriptedFault> fault = options.faults->find(path);
    ProxyHttpReply reply;
    if (fault && fault->status) {
      reply = {*fault->status, scripted_body(*fault), {}, "scripted " + std::to_string(*fault->status) + " for " + path};
    } else if (auto dictionary_reply = dictionary->answer(
                   method, path, authorization, request[http::field::content_type], request.body(),
                   {.wrong_member_types = fault && fault->wrong_member_types,
                    .empty_content = fault && fault->empty_content})) {
      reply = std::move(*dictionary_reply);
    } else if (auto logging_reply = options.cloud_logging
                                        ? options.cloud_logging->answer(method, path, authorization, request.body())
                                        : std::nullopt) {
      reply = std::move(*logging_reply);
    } else if (auto app_reply = options.app->answer(method, path, authorization, request.body(), query, peer)) {
      reply = std::move(*app_reply);
      if (fault && fault->without_token) reply = without_token(std::move(reply));
    } else if (auto sync_reply = sync ? sync->answer(method, path, request[http::field::content_type], request.body())
                                      : std::nullopt) {
      reply = std::move(*sync_reply);
    } else if (auto model_reply = options.models->answer(method, path, authorization, request.body())) {
      reply = std::move(*model_reply);
    } else {
      reply = answer_proxy_http(options.http, method, path, request.body());
    }
    if (fault) reply.delay += fault->delay;
    const bool close = (fault && fault->close_without_reply) || reply.close_without_reply;
    if (fault && fault->close_without_reply) reply.log = "closing " + method + " " + path + " without a reply";
    log(reply.log);
    {
      ProxyHttpRequest seen{method, path, authorization, request.body(), close ? 0 : reply.status};
      for (const auto& field : request) seen.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
      std::lock_guard lock(mutex);
      http_seen.push_back(std::move(seen));
    }
    finished_changed.notify_all();
    if (reply.delay.count() > 0) {
      asio::steady_timer wait(io, reply.delay);
      beast::error_code ignored;
      co_await wait.async_wait(asio::redirect_error(use_awaitable, ignored));
    }
    if (fault && fault->hold) {
      // Held for as long as the test needs.
      stream.expires_never();
      asio::steady_timer wait(io);
      beast::error_code ignored;
      while (!fault->hold->is_open()) {
        wait.expires_after(std::chrono::milliseconds(20));
        co_await wait.async_wait(asio::redirect_error(use_awaitable, ignored));
      }
    }
    if (close) {
      beast::error_code ignored;
      stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
      stream.socket().close(ignored);
      co_return false;
    }
    if (reply.chunked) {
      co_await write_chunked(stream, static_cast<http::status>(reply.status), std::move(*reply.chunked),
                             request.version(), reply.content_type, method + " " + path);
      co_return false;
    }
    co_return co_await write_reply(stream, static_cast<http::status>(reply.status), reply.body, request.version(),
                                   request.keep_alive(), reply.location, reply.content_type);
  }

  // A chunked reply: the head, then each piece as a chunk of its own after
  // its delay (and its gate), then the body's end as the reply asks. The
  // connection closes after it.
  awaitable<void> write_chunked(beast::tcp_stream& stream, http::status status, ChunkedBody body, unsigned version,
                                const std::string& content_type, const std::string& name) {
    http::response<http::empty_body> head{status, version};
    head.set(http::field::content_type, content_type.empty() ? "application/json" : content_type);
    head.set(http::field::cache_control, "no-cache");
    head.keep_alive(false);
    head.chunked(true);
    http::response_serializer<http::empty_body> serializer{head};
    beast::error_code ec;
    // Each piece leaves as it is written, not held back for the next.
    stream.socket().set_option(tcp::no_delay(true), ec);
    // A piece may wait on a test's gate for as long as the test needs.
    stream.expires_never();
    co_await http::async_write_header(stream, serializer, asio::redirect_error(use_awaitable, ec));
    for (std::size_t i = 0; !ec && i < body.pieces.size(); ++i) {
      const TimedPiece& piece = body.pieces[i];
      asio::steady_timer wait(io);
      if (piece.delay.count() > 0) {
        wait.expires_after(piece.delay);
        co_await wait.async_wait(asio::redirect_error(use_awaitable, ec));
      }
      while (piece.gate && !piece.gate->is_open()) {
        wait.expires_after(std::chrono::milliseconds(20));
        co_await wait.async_wait(asio::redirect_error(use_awaitable, ec));
      }
      if (piece.bytes.empty()) continue;
      co_await asio::async_write(stream, http::make_chunk(asio::buffer(piece.bytes)),
                                 asio::redirect_error(use_awaitable, ec));
    }
    if (ec) {
      log(name + ": chunked reply ended early: " + ec.message());
    } else if (body.end == ChunkedEnd::finish) {
      co_await asio::async_write(stream, http::make_chunk_last(), asio::redirect_error(use_awaitable, ec));
    } else if (body.end == ChunkedEnd::silence) {
      log(name + ": silent after " + std::to_string(body.pieces.size()) + " pieces");
      // Nothing more until the client goes.
      char ignored;
      co_await stream.async_read_some(asio::buffer(&ignored, 1), asio::redirect_error(use_awaitable, ec));
    } else {
      log(name + ": closed after " + std::to_string(body.pieces.size()) + " pieces, before the body's end");
    }
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    stream.socket().close(ec);
  }

  // The release storage's reply, written as it is (a cut, no length, a
  // stall); the connection closes after it.
  awaitable<bool> answer_storage(beast::tcp_stream& stream, const std::string& method, const std::string& path,
                                 const std::string& range) {
    StorageReply reply = options.storage->answer(method, path, range);
    log(reply.log);
    const std::string bytes = storage_reply_bytes(reply);
    beast::error_code ec;
    stream.expires_after(options.http_idle);
    co_await asio::async_write(stream, asio::buffer(bytes), asio::redirect_error(use_awaitable, ec));
    if (!ec && reply.stall) {
      // Nothing more: the client's idle limit or its stop ends the transfer.
      stream.expires_never();
      char ignored;
      co_await stream.async_read_some(asio::buffer(&ignored, 1), asio::redirect_error(use_awaitable, ec));
    }
    stream.socket().shutdown(tcp::socket::shutdown_both, ec);
    co_return false;
  }

  awaitable<bool> write_reply(beast::tcp_stream& stream, http::status status, std::string body, unsigned version,
                              bool keep_alive, const std::string& location = {}, const std::string& content_type = {}) {
    http::response<http::string_body> response{status, version};
    response.keep_alive(keep_alive);
    response.set(http::field::content_type, content_type.empty() ? "application/json" : content_type);
    if (!location.empty()) response.set(http::field::location, location);
    response.body() = std::move(body);
    response.prepare_payload();
    beast::error_code ec;
    stream.expires_after(options.http_idle);
    co_await http::async_write(stream, response, asio::redirect_error(use_awaitable, ec));
    if (ec || !keep_alive) {
      stream.socket().shutdown(tcp::socket::shutdown_both, ec);
      co_return false;
    }
    co_return true;
  }

  awaitable<void> serve(tcp::socket socket) {
    beast::tcp_stream stream(std::move(socket));
    beast::flat_buffer buffer;
    beast::error_code ec;
    http::request<http::string_body> request;
    // Plain requests on a kept-alive connection until one upgrades it.
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(kSyncSliceBodyLimit);
      stream.expires_after(options.http_idle);
      co_await http::async_read_header(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
      // Only a slice may carry up to 8 MiB of audio.
      std::size_t limit = kProxyHttpBodyLimit;
      if (!ec) {
        const std::string_view target = parser.get().target();
        if (target.substr(0, target.find('?')).ends_with(kSyncSliceRoute)) limit = kSyncSliceBodyLimit;
        if (parser.content_length() && *parser.content_length() > limit) ec = http::error::body_limit;
      }
      if (!ec && !parser.is_done()) {
        parser.body_limit(limit);
        co_await http::async_read(stream, buffer, parser, asio::redirect_error(use_awaitable, ec));
      }
      if (ec == http::error::body_limit) {
        log("refused a body over " + std::to_string(limit) + " bytes (413)");
        co_await write_reply(stream, http::status::payload_too_large, R"({"detail": "body too large"})", 11, false);
        co_return;
      }
      if (ec) co_return;
      request = parser.release();
      if (websocket::is_upgrade(request)) break;
      if (!co_await answer_http(stream, request)) co_return;
    }
    stream.expires_never();
    const std::string target(request.target());
    const std::string path = target.substr(0, target.find('?'));
    if (path == kRemoteRelayPath) {
      co_await serve_relay(std::move(stream), request);
      co_return;
    }
    const std::optional<std::string_view> route = provider_route(path);
    if (!route) {
      log("refused " + std::string(request.method_string()) + " " + target + " (404)");
      co_await write_reply(stream, http::status::not_found, R"({"detail": "not found"})", request.version(), false);
      co_return;
    }
    if (request.find(http::field::authorization) == request.end() && !co_await admit_anonymous(stream, request)) {
      co_return;
    }
    websocket::stream<beast::tcp_stream> ws(std::move(stream));
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    co_await ws.async_accept(request, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return;
    const std::size_t socket_number = ++connections;
    const std::string name = "[connection " + std::to_string(socket_number) + "] ";
    log(name + "opened " + target);
    routes.note_accept(*route);
    ReplaySession session(script(), options.stretches, options.http.pre_inject, options.http.misspellings);
    if (*route == kAppendingProvider) {
      session.speak_appending();
    } else if (options.assembly_shed_sticky_s) {
      session.shed_on_config(*options.assembly_shed_sticky_s);
    } else if (options.warm_segments) {
      session.offer_warm_segments();
    }
    if (options.turn_lifecycle_telemetry) session.ask_turn_lifecycle();
    bool open = co_await send(ws, session.on_open(), name);
    while (open) {
      buffer.clear();
      co_await ws.async_read(buffer, asio::redirect_error(use_awaitable, ec));
      if (ec) {
        log(name + "closed by the client after " + std::to_string(session.audio_ms()) + " ms of audio, " +
            std::to_string(session.turns_ended()) + " turn(s) ended");
        break;
      }
      const auto data = buffer.cdata();
      ReplayOutput out;
      if (ws.got_text()) {
        out = session.on_text(std::string_view(static_cast<const char*>(data.data()), data.size()));
        routes.note_segments(socket_number, session.segments());
      } else {
        out = session.on_audio(std::span<const std::uint8_t>(static_cast<const std::uint8_t*>(data.data()),
                                                             data.size()));
      }
      open = co_await send(ws, std::move(out), name);
    }
    {
      std::lock_guard lock(mutex);
      ++finished;
    }
    finished_changed.notify_all();
  }

  // An upgrade of a recognition path without credentials: true when it is
  // to be accepted, else answered (or closed) here.
  awaitable<bool> admit_anonymous(beast::tcp_stream& stream, const http::request<http::string_body>& request) {
    const std::string target(request.target());
    switch (anonymous_upgrade.load()) {
      case AnonymousUpgrade::accept:
        log("accepting an upgrade of " + target + " without credentials");
        co_return true;
      case AnonymousUpgrade::close: {
        log("closed an upgrade of " + target + " without credentials unanswered");
        beast::error_code ignored;
        stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream.socket().close(ignored);
        co_return false;
      }
      case AnonymousUpgrade::fail:
        log("answered an upgrade of " + target + " without credentials 500");
        co_await write_reply(stream, http::status::internal_server_error, R"({"detail": "Internal Server Error"})",
                             request.version(), false);
        co_return false;
      case AnonymousUpgrade::refuse:
        break;
    }
    log("refused an upgrade of " + target + " without credentials (401)");
    co_await write_reply(stream, http::status::unauthorized, R"({"detail": "Not authenticated"})", request.version(),
                         false);
    co_return false;
  }

  // The phone relay's socket: the bearer and any scripted refusal first.
  awaitable<void> serve_relay(beast::tcp_stream stream, const http::request<http::string_body>& request) {
    const std::string target(request.target());
    const int refused = options.relay->admit(target, request[http::field::authorization]);
    if (refused != 0) {
      log("[relay] refused " + target + " (" + std::to_string(refused) + ")");
      co_await write_reply(stream, static_cast<http::status>(refused), R"({"detail": "relay refused"})",
                           request.version(), false);
      co_return;
    }
    websocket::stream<beast::tcp_stream> ws(std::move(stream));
    ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
    beast::error_code ec;
    co_await ws.async_accept(request, asio::redirect_error(use_awaitable, ec));
    if (ec) co_return;
    co_await options.relay->serve(ws, target, [this](const std::string& line) { log(line); });
  }

  // Writes the frames and logs the lines; false once the stream is over.
  awaitable<bool> send(websocket::stream<beast::tcp_stream>& ws, ReplayOutput out, const std::string& name) {
    for (const std::string& line : out.log) log(name + line);
    beast::error_code ec;
    for (const base::Json& frame : out.frames) {
      const std::string text = frame.dump();
      ws.text(true);
      co_await ws.async_write(asio::buffer(text), asio::redirect_error(use_awaitable, ec));
      if (ec) {
        log(name + "write failed: " + ec.message());
        co_return false;
      }
    }
    if (!out.finished) co_return true;
    co_await ws.async_close(websocket::close_code::normal, asio::redirect_error(use_awaitable, ec));
    log(name + "closed");
    co_return false;
  }
};

ReplayProxy::ReplayProxy(ReplayProxyOptions options) : impl_(std::make_shared<Impl>(std::move(options))) {
  if (!impl_->options.script) throw ReplayScriptError("no script");
  asio::co_spawn(impl_->io, impl_->accept_loop(), asio::detached);
  impl_->thread = std::thread([impl = impl_] { impl->io.run(); });
}

ReplayProxy::~ReplayProxy() {
  impl_->io.stop();
  if (impl_->thread.joinable()) impl_->thread.join();
}

int ReplayProxy::port() const { return impl_->port; }

std::string ReplayProxy::url() const {
  return "ws://127.0.0.1:" + std::to_string(impl_->port) + "/v1/tarvik/dareduziv/ws/stt";
}

std::size_t ReplayProxy::finished_connections() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->finished;
}

bool ReplayProxy::wait_finished(std::size_t count, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->finished_changed.wait_for(lock, timeout, [&] { return impl_->finished >= count; });
}

std::string ReplayProxy::http_url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

std::vector<ProxyHttpRequest> ReplayProxy::http_requests() const {
  std::lock_guard lock(impl_->mutex);
  return impl_->http_seen;
}

const RouteCounts& ReplayProxy::routes() const { return impl_->routes; }

AppEndpoints& ReplayProxy::app() const { return *impl_->options.app; }

ScriptedFaults& ReplayProxy::faults() const { return *impl_->options.faults; }
ModelEndpoints& ReplayProxy::models() const { return *impl_->options.models; }
RemoteRelay& ReplayProxy::relay() const { return *impl_->options.relay; }

void ReplayProxy::set_anonymous_upgrade(AnonymousUpgrade answer) { impl_->anonymous_upgrade = answer; }

void ReplayProxy::replace_script(std::shared_ptr<const ReplayScript> script) {
  if (!script) throw ReplayScriptError("no script");
  std::lock_guard lock(impl_->mutex);
  impl_->options.script = std::move(script);
}

std::string ReplayProxy::socket_base_url() const { return "ws://127.0.0.1:" + std::to_string(impl_->port); }
DictionaryEndpoints& ReplayProxy::dictionary() const { return *impl_->dictionary; }

bool ReplayProxy::wait_http(const std::function<bool(const std::vector<ProxyHttpRequest>&)>& pred,
                            std::chrono::milliseconds timeout) const {
  std::unique_lock lock(impl_->mutex);
  return impl_->finished_changed.wait_for(lock, timeout, [&] { return pred(impl_->http_seen); });
}

}  // namespace corvane::tools
