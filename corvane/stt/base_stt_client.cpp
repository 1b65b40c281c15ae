#include "corvane/stt/base_stt_client.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <deque>
#include <exception>
#include <random>
#include <stdexcept>
#include <utility>
#include <vector>

#include <openssl/ssl.h>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>

#include "base/duration.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/config/tls.h"
#include "corvane/stt/frame_fields.h"
#include "corvane/stt/proxy_endpoint.h"
#include "corvane/stt/stt_protocol.h"

namespace corvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

namespace {

constexpr std::string_view kLogPrefix = "V STT";

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.stt");
  return log;
}

// Why a socket could not be opened or broke, as "<kind>: <text>" in the
// reconnect lines and the detail of an unreachable failure. Never holds the
// URL's query or the token.
struct SocketError : std::runtime_error {
  SocketError(std::string kind_, const std::string& text) : std::runtime_error(text), kind(std::move(kind_)) {}
  std::string kind;
};

std::string error_kind(const beast::error_code& ec) {
  if (ec == beast::error::timeout || ec == asio::error::timed_out) return "timeout";
  // A peer that closes TCP under TLS without TLS's own close dropped the
  // connection; it is no certificate or protocol failure.
  if (ec == asio::ssl::error::stream_truncated) return "connection_error";
  if (ec.category() == asio::error::get_ssl_category()) return "tls_error";
  if (ec.category() == beast::websocket::make_error_code(websocket::error::closed).category()) return "websocket_error";
  return "connection_error";
}

[[noreturn]] void throw_socket_error(const beast::error_code& ec, std::string_view during) {
  throw SocketError(error_kind(ec), std::string(during) + ": " + ec.message());
}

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

// A TLS socket's contexts outlive its stream: they are built first.
struct TlsContexts {
  std::unique_ptr<ClientTlsContext> context;
  std::unique_ptr<asio::ssl::context> ssl;
};

template <class Next>
class BeastSocket final : public ProxySocket {
  static constexpr bool kTls = !std::is_same_v<Next, beast::tcp_stream>;

 public:
  explicit BeastSocket(const asio::any_io_executor& executor) requires(!kTls)
      : resolver_(executor), ws_(executor) {}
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
        tls_.context->prepare_connection(ws_.next_layer().native_handle(), endpoint.host);
      } catch (const std::exception& error) {
        throw SocketError("tls_error", error.what());
      }
      co_await ws_.next_layer().async_handshake(asio::ssl::stream_base::client,
                                                asio::redirect_error(asio::use_awaitable, ec));
      if (ec) throw_socket_error(ec, "TLS handshake with the proxy failed");
    }
    lowest.expires_never();
    websocket::stream_base::timeout timeouts{};
    timeouts.handshake_timeout = std::max<std::chrono::steady_clock::duration>(
        deadline - std::chrono::steady_clock::now(), std::chrono::milliseconds(1));
    // Beast pings after half the idle time without traffic and gives up
    // after the whole of it.
    timeouts.idle_timeout = limits.idle_timeout;
    timeouts.keep_alive_pings = true;
    ws_.set_option(timeouts);
    ws_.read_message_max(limits.read_message_max);
    ws_.set_option(websocket::stream_base::decorator([authorization](websocket::request_type& request) {
      request.erase(http::field::user_agent);
      request.set(http::field::authorization, authorization);
    }));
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

  asio::awaitable<beast::error_code> write(bool text, const std::string& bytes) override {
    beast::error_code ec;
    ws_.text(text);
    co_await ws_.async_write(asio::buffer(bytes), asio::redirect_error(asio::use_awaitable, ec));
    co_return ec;
  }

  asio::awaitable<beast::error_code> read(Message& out) override {
    beast::error_code ec;
    buffer_.clear();
    co_await ws_.async_read(buffer_, asio::redirect_error(asio::use_awaitable, ec));
    if (!ec) {
      out.text = ws_.got_text();
      out.data = out.text ? beast::buffers_to_string(buffer_.data()) : std::string();
    }
    co_return ec;
  }

  asio::awaitable<void> close() override {
    beast::error_code ec;
    if (ws_.is_open()) {
      co_await ws_.async_close(websocket::close_code::normal, asio::redirect_error(asio::use_awaitable, ec));
    }
    abort();
  }

  void abort() override {
    resolver_.cancel();
    beast::error_code ignored;
    beast::get_lowest_layer(ws_).socket().close(ignored);
  }

 private:
  // asio's context shares the SSL_CTX: it takes a reference of its own.
  static asio::ssl::context& shared_ssl(TlsContexts& tls) {
    SSL_CTX_up_ref(tls.context->native_handle());
    tls.ssl = std::make_unique<asio::ssl::context>(tls.context->native_handle());
    return *tls.ssl;
  }

  TlsContexts tls_;
  tcp::resolver resolver_;
  websocket::stream<Next> ws_;
  beast::flat_buffer buffer_;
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

std::unique_ptr<ProxySocket> make_socket(const asio::any_io_executor& executor, const ProxyEndpoint& endpoint,
                                         const SttClientServices& services) {
  if (!endpoint.tls) return std::make_unique<BeastSocket<beast::tcp_stream>>(executor);
  std::unique_ptr<ClientTlsContext> context =
      services.tls_context ? services.tls_context() : create_client_ssl_context();
  if (!context) throw SocketError("tls_error", "no TLS context");
  return std::make_unique<BeastSocket<beast::ssl_stream<beast::tcp_stream>>>(executor, std::move(context));
}

// A frame value as the log lines show it: texts bare, others as JSON, "-"
// when absent.
std::string log_value(const base::Json& frame, std::string_view key) {
  const auto found = frame.find(std::string(key));
  if (found == frame.end() || found->is_null()) return "-";
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

std::string_view json_kind(const base::Json& value) {
  switch (value.type()) {
    case base::Json::value_t::array: return "array";
    case base::Json::value_t::string: return "string";
    case base::Json::value_t::boolean: return "boolean";
    case base::Json::value_t::null: return "null";
    default: return "number";
  }
}

// A sender that failed (not one that was cancelled) ends its connection.
template <class Connection>
std::function<void(const base::TaskHandle&)> sender_ends_connection_on_failure(std::shared_ptr<Connection> connection) {
  return [connection](const base::TaskHandle& done) {
    if (done.error() && !base::is_cancellation(done.error())) {
      connection->sender_error = done.error();
      connection->leave.cancel();
    }
  };
}

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// How one connection attempt ended.
struct BaseSttClient::Outcome {
  bool opened = false;
  // Set when an error ended it: "<kind>: <text>".
  std::optional<std::string> error;
  std::string error_kind;
  std::string drop_reason = "stream_closed";
};

struct BaseSttClient::Connection {
  Connection(std::unique_ptr<ProxySocket> socket_, std::size_t queue_frames)
      : socket(std::move(socket_)), writer(*socket, queue_frames) {}

  std::unique_ptr<ProxySocket> socket;
  FrameWriter writer;
  // Cancelled to leave the reading: a stop, the run's cancellation, a
  // failed sender.
  base::CancelToken leave;
  std::deque<Message> inbox;
  base::AsyncEvent inbox_ready;
  bool read_ended = false;
  beast::error_code read_error;
  std::int64_t frames_read = 0;
  std::exception_ptr sender_error;
  base::TaskHandle sender;
  base::TaskHandle watcher;
};

BaseSttClient::BaseSttClient(SttClientConfig config, std::string_view endpoint_path, SttClientServices services,
                             SttReconnectSettings settings)
    : config_(std::move(config)),
      services_(std::move(services)),
      settings_(settings),
      proxy_url_(config_.ws_url.empty() ? std::string() : proxy_socket_url(config_.ws_url, endpoint_path)),
      auth_token_(config_.auth_token),
      reports_(config_.on_status, config_.on_terminal_failure),
      replay_(replay_max_chunks(audio::audio_config().stt_chunk_duration_ms),
              audio::audio_config().stt_sample_rate_hz * audio::PCM16_BYTES_PER_SAMPLE / 1000),
      clock_map_(audio::audio_config().stt_sample_rate_hz),
      emitter_([this](const SttToken& token) { deliver_token(token); }, [this] { return now_s(); }),
      vad_pause_policy_(local_policy_override().value_or(VadPauseReportPolicy::OFF)) {
  config_.auth_token = base::Secret();
  if (!services_.unit_draw) {
    auto engine = std::make_shared<std::mt19937_64>(std::random_device{}());
    services_.unit_draw = [engine] { return std::uniform_real_distribution<double>(0.0, 1.0)(*engine); };
  }
  if (proxy_configured(proxy_url_, auth_token_)) {
    logger().info("{} client will use vestrel proxy at {}", kLogPrefix, proxy_url_);
  } else {
    logger().warning("{} client has no vestrel proxy URL or auth token \u2014 STT will fail", kLogPrefix);
  }
}

BaseSttClient::~BaseSttClient() = default;

void BaseSttClient::set_auth_token(base::Secret token) {
  const std::lock_guard lock(token_mutex_);
  auth_token_ = std::move(token);
}

base::Secret BaseSttClient::current_token() const {
  const std::lock_guard lock(token_mutex_);
  return auth_token_;
}

void BaseSttClient::set_failover_from(std::string_view provider) {
  failover_from_ = folded_text(provider);
}

base::Json BaseSttClient::config_frame() const { return build_config_frame(); }

double BaseSttClient::now_s() const { return services_.monotonic_s ? services_.monotonic_s() : steady_seconds(); }

double BaseSttClient::uptime_s() const {
  return session_started_ts_ > 0.0 ? std::max(0.0, now_s() - session_started_ts_) : 0.0;
}

std::string BaseSttClient::stamp() const {
  return fmt::format("session={} uptime={:.1f}s tokens={}", session_id_, uptime_s(), emitter_.token_count());
}

void BaseSttClient::request_stop() {
  std::optional<asio::any_io_executor> loop;
  {
    const std::lock_guard lock(loop_mutex_);
    loop = loop_;
  }
  // On a socket that may serve further presses only the loop knows whether
  // this ends the press or the connection.
  if (!warm_segments_requested_ || !loop) stop_requested_ = true;
  // The socket and the run's events belong to the loop; a stop from any
  // thread reaches them there.
  if (loop) {
    asio::post(*loop, [this, alive = std::weak_ptr<const bool>(alive_)] {
      if (alive.lock()) on_stop_on_loop();
    });
  }
}

std::optional<SttSessionConfig> BaseSttClient::session_config() const {
  const std::lock_guard lock(session_config_mutex_);
  return session_config_;
}

void BaseSttClient::apply_session_config(const base::Json& frame) {
  SttSessionConfig config = SttSessionConfig::from_session_created(frame);
  if (telemetry_) {
    // What the proxy announced wins over what the client asked for.
    const bool announced = config.speech_model.has_value() || config.medical_mode.has_value();
    auto [model, medical] = requested_session_model();
    telemetry_->on_session_model(announced ? config.speech_model : model, announced ? config.medical_mode : medical,
                                 announced);
  }
  {
    const std::lock_guard lock(session_config_mutex_);
    session_config_ = config;
  }
  if (!session_config_listener_) return;
  // The engine's hook may not end the reading: its failure is logged and
  // the next frame is handled as usual.
  try {
    session_config_listener_(config);
  } catch (const std::exception& error) {
    logger().error("{} session config listener failed [session={}]: {}", kLogPrefix, session_id_, error.what());
  } catch (...) {
    logger().error("{} session config listener failed [session={}]", kLogPrefix, session_id_);
  }
}

void BaseSttClient::apply_server_pause_policy(const base::Json& frame) {
  const auto found = frame.find("force_endpoint_policy");
  const base::Json* announced = found == frame.end() || found->is_null() ? nullptr : &*found;
  const VadPauseReportPolicy policy = resolve_pause_policy(announced);
  const VadPauseReportPolicy previous = vad_pause_policy_.load();
  if (policy != previous) {
    logger().info("{} VAD pause report policy {} -> {} (server={}) [session={}]", kLogPrefix, wire_value(previous),
                  wire_value(policy), announced ? log_value(frame, "force_endpoint_policy") : "-", session_id_);
  }
  vad_pause_policy_ = policy;
}

bool BaseSttClient::schedule_on_loop(std::function<asio::awaitable<void>()> work) {
  std::optional<asio::any_io_executor> loop;
  {
    const std::lock_guard lock(loop_mutex_);
    loop = loop_;
  }
  if (!loop) return false;
  // Posted even from the loop's own thread, so the caller's frames keep
  // their order behind whatever the loop already holds.
  asio::post(*loop, [executor = *loop, work = std::move(work), alive = std::weak_ptr<const bool>(alive_)] {
    if (!alive.lock()) return;
    asio::co_spawn(executor, work(), asio::detached);
  });
  return true;
}

void BaseSttClient::report_vad_pause(std::string_view state) {
  const std::string text = folded_text(state);
  if (text == VAD_PAUSE_SPEAKING) {
    vad_speaking_ = true;
    withdraw_reported_pause();
    return;
  }
  if (!is_pause_state(text)) return;
  vad_speaking_ = false;
  if (!should_report(vad_pause_policy_.load(), text, vad_pause_report_armed_.load())) return;
  if (!socket_live_) {
    logger().info("{} VAD pause report deferred (no live socket) state={}", kLogPrefix, text);
    return;
  }
  // Every report that gets this far answers an open request, also one the
  // policy's own depths would have sent anyway.
  const bool was_armed = vad_pause_report_armed_.exchange(false);
  pause_reported_since_speech_ = true;
  if (schedule_on_loop([this, text, was_armed] { return send_vad_pause(text, was_armed); })) return;
  vad_pause_report_armed_ = was_armed;
  logger().info("{} VAD pause report dropped (loop closed) state={}", kLogPrefix, text);
}

void BaseSttClient::arm_vad_pause_report() {
  vad_pause_report_armed_ = true;
  logger().info("{} armed next VAD pause report [session={}]", kLogPrefix, session_id_);
}

void BaseSttClient::withdraw_reported_pause() {
  // The proxy may hold a reported pause for a turn not yet open; speech
  // resuming takes it back, and only then.
  if (!pause_reported_since_speech_.exchange(false)) return;
  if (!socket_live_) return;
  schedule_on_loop([this] { return send_vad_pause(std::string(VAD_PAUSE_SPEAKING), false); });
}

void BaseSttClient::report_speech_started() {
  vad_speaking_ = true;
  send_speech_started_if_wanted();
}

void BaseSttClient::send_speech_started_if_wanted() {
  if (!server_accepts_speech_started_ || speech_started_sent_) return;
  if (!socket_live_) return;
  if (speech_started_sent_.exchange(true)) return;
  if (!schedule_on_loop([this] { return send_speech_started(); })) speech_started_sent_ = false;
}

asio::awaitable<void> BaseSttClient::send_vad_pause(std::string state, bool rearm_on_failure,
                                                   base::CancelToken token) {
  const std::shared_ptr<Connection> connection = active_;
  if (!connection) {
    if (rearm_on_failure) vad_pause_report_armed_ = true;
    co_return;
  }
  base::Json frame = base::Json::object();
  frame["type"] = "vad_pause";
  frame["state"] = state;
  logger().info("{} reporting VAD pause to proxy state={} policy={} [session={}]", kLogPrefix, state,
                wire_value(vad_pause_policy_.load()), session_id_);
  // Through the socket's one writer, so it never interleaves with audio.
  const std::weak_ptr<const bool> alive = alive_;
  const bool sent = co_await connection->writer.send(true, frame.dump(), token);
  if (!alive.lock()) co_return;
  if (!sent) {
    if (rearm_on_failure) vad_pause_report_armed_ = true;
    logger().info("{} VAD pause report failed state={}", kLogPrefix, state);
    co_return;
  }
  if (!vad_pause_sent_listener_) co_return;
  try {
    vad_pause_sent_listener_(state);
  } catch (const std::exception& error) {
    logger().debug("vad_pause sent listener raised: {}", error.what());
  }
}

asio::awaitable<void> BaseSttClient::send_speech_started() {
  const std::shared_ptr<Connection> connection = active_;
  if (!connection) {
    speech_started_sent_ = false;
    co_return;
  }
  base::Json frame = base::Json::object();
  frame["type"] = "speech_started";
  const std::weak_ptr<const bool> alive = alive_;
  const bool sent = co_await connection->writer.send(true, frame.dump(), base::CancelToken());
  if (!alive.lock()) co_return;
  if (!sent) {
    speech_started_sent_ = false;
    logger().info("{} speech_started report failed [session={}]", kLogPrefix, session_id_);
  }
}

void BaseSttClient::adopt_server_accepts(const base::Json& frame) {
  const auto accepts = frame.find("accepts");
  const auto listed = [&](std::string_view word) {
    return accepts != frame.end() && accepts->is_array() &&
           std::find(accepts->begin(), accepts->end(), base::Json(word)) != accepts->end();
  };
  server_accepts_speech_started_ = listed("speech_started");
  server_accepts_pre_inject_ = listed("pre_inject");
  server_accepts_spellcheck_ = listed("spellcheck");
}

base::Json BaseSttClient::request_pre_inject(const base::Json& payload, double timeout_s) {
  return request_over_socket("pre_inject_request", base::Json{{"payload", payload}}, server_accepts_pre_inject_,
                             pre_inject_requests_, timeout_s);
}

base::Json BaseSttClient::request_spellcheck(std::string_view text, const std::vector<std::string>& protected_terms,
                                             double timeout_s) {
  base::Json body = base::Json::object();
  body["text"] = std::string(text);
  body["protected_terms"] = base::Json::array();
  for (const std::string& term : protected_terms) body["protected_terms"].push_back(term);
  return request_over_socket("spellcheck_request", body, server_accepts_spellcheck_, spellcheck_requests_, timeout_s);
}

base::Json BaseSttClient::request_over_socket(std::string_view frame_type, const base::Json& body,
                                              const std::atomic<bool>& accepted, PendingSocketRequests& pending,
                                              double timeout_s) {
  // A huge or infinite budget is cut to a day, which the steady clock can
  // still add; a converted 1e300 would overflow and end the wait at once.
  constexpr double kLongestRequestWaitS = 24.0 * 3600.0;
  const double budget_s = std::isnan(timeout_s) ? 0.0 : std::clamp(timeout_s, 0.0, kLongestRequestWaitS);
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(budget_s));
  bool has_loop = false;
  {
    const std::lock_guard lock(loop_mutex_);
    has_loop = loop_.has_value();
  }
  // Whatever is known before sending fails at once, with nothing
  // registered, so the caller's HTTP path starts without delay.
  if (!accepted || !socket_live_ || !has_loop) throw SocketUnavailable("not_available");
  if (loop_thread_.load() == std::this_thread::get_id()) throw SocketUnavailable("on_client_loop");
  auto [request_id, slot] = pending.open();
  struct Discard {
    PendingSocketRequests& pending;
    const std::string& id;
    ~Discard() { pending.discard(id); }
  } discard{pending, request_id};
  base::Json frame = base::Json::object();
  frame["type"] = std::string(frame_type);
  frame["id"] = request_id;
  for (const auto& [key, value] : body.items()) frame[key] = value;
  if (!schedule_on_loop([this, &pending, request_id, text = frame.dump()] {
        return send_socket_request(pending, request_id, text);
      })) {
    throw SocketUnavailable("loop_closed");
  }
  const std::optional<base::Json> result = slot->wait_for(deadline - std::chrono::steady_clock::now());
  if (!result) throw SocketRequestTimeout(std::string(frame_type) + " timed out");
  return *result;
}

asio::awaitable<void> BaseSttClient::send_socket_request(PendingSocketRequests& pending, std::string request_id,
                                                         std::string frame) {
  const std::shared_ptr<Connection> connection = active_;
  if (!connection) {
    pending.fail(request_id, "SocketUnavailable");
    co_return;
  }
  const std::weak_ptr<const bool> alive = alive_;
  const bool sent = co_await connection->writer.send(true, std::move(frame), base::CancelToken());
  if (alive.lock() && !sent) pending.fail(request_id, error_kind(connection->writer.error()));
}

void BaseSttClient::on_stop_on_loop() {
  // The connection's (or the press's) watcher runs the drain; the stop
  // token only ends a back-off wait.
  if (server_warm_segments_ && !segment_idle_ && !stop_requested_) {
    segment_stop_requested_ = true;
  } else {
    stop_requested_ = true;
    stop_token_.cancel();
  }
  stop_event_.set();
}

asio::awaitable<void> BaseSttClient::await_segment_done(std::shared_ptr<Connection> connection,
                                                        base::CancelToken token) {
  const base::AsyncEvent done = segment_done_event_;
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  const double limit_s = services_.stop.warm_segment_done_timeout_s;
  // The pad runs beside the wait and only until segment_done lands.
  const base::AsyncEvent woke;
  const base::TaskHandle pad = base::spawn_task(executor, "stt warm pad", [this, connection](base::CancelToken t) {
    return send_stop_silence_pad(*connection, std::move(t));
  });
  const base::TaskHandle timer = base::spawn_task(executor, "stt warm stop timer", [this, woke, limit_s](base::CancelToken t) {
    return stop_sleep_then_set(limit_s, woke, std::move(t));
  });
  const base::TaskHandle seen = base::spawn_task(executor, "stt segment done", [done, woke](base::CancelToken t) {
    return wait_then_set(done, woke, std::move(t));
  });
  std::exception_ptr cancelled;
  try {
    co_await woke.wait(std::nullopt, token);
  } catch (...) {
    cancelled = std::current_exception();
  }
  for (const base::TaskHandle& task : {pad, timer, seen}) task.cancel();
  for (const base::TaskHandle& task : {pad, timer, seen}) co_await task.wait();
  if (cancelled) std::rethrow_exception(cancelled);
  if (!done.is_set()) {
    logger().warning("{} no segment_done within {:.1f}s \u2014 socket will not be reused [session={}]", kLogPrefix,
                     limit_s, session_id_);
  }
  segment_ended_cleanly_ = done.is_set();
  // Before the press ends: an idle socket drops every transcript frame,
  // the flushed one included.
  flush_holdback_logged("flush_holdback_on_stop failed");
  end_segment();
}

asio::awaitable<void> BaseSttClient::stop_sleep_then_set(double seconds, base::AsyncEvent event,
                                                         base::CancelToken token) {
  co_await stop_sleep(seconds, std::move(token));
  event.set();
}

asio::awaitable<void> BaseSttClient::wait_then_set(base::AsyncEvent awaited, base::AsyncEvent event,
                                                   base::CancelToken token) {
  co_await awaited.wait(std::nullopt, std::move(token));
  event.set();
}

void BaseSttClient::end_segment() {
  if (segment_ended_event_.is_set()) return;
  segment_idle_ = true;
  segment_stop_requested_ = false;
  stop_finished_ = true;
  // The press's outcome is final before anyone waiting wakes.
  segment_ended_event_.set();
}

asio::awaitable<void> BaseSttClient::wait_segment_end(base::CancelToken token) {
  const base::AsyncEvent ended = segment_ended_event_;
  co_await ended.wait(std::nullopt, std::move(token));
}

void BaseSttClient::adopt_press_hooks(const BaseSttClient& press_client) {
  config_.on_token = press_client.config_.on_token;
  config_.on_status = press_client.config_.on_status;
  config_.on_terminal_failure = press_client.config_.on_terminal_failure;
  reports_ = SttOwnerReports(config_.on_status, config_.on_terminal_failure);
  session_config_listener_ = press_client.session_config_listener_;
  // The pause reports of this press stamp the press's own session.
  vad_pause_sent_listener_ = press_client.vad_pause_sent_listener_;
  vad_pause_requested_listener_ = press_client.vad_pause_requested_listener_;
  set_auth_token(press_client.current_token());
}

void BaseSttClient::reset_for_segment(std::string session_id, audio::SttChunkReader audio_reader) {
  session_id_ = std::move(session_id);
  segment_audio_reader_ = std::move(audio_reader);
  stop_event_ = base::AsyncEvent();
  segment_stop_requested_ = false;
  segment_idle_ = false;
  segment_ended_cleanly_ = true;
  stop_finished_ = false;
  segment_done_event_ = base::AsyncEvent();
  segment_ended_event_ = base::AsyncEvent();
  emitter_.reset();
  token_count_ = 0;
  replay_.clear();
  vad_pause_report_armed_ = false;
  pause_reported_since_speech_ = false;
  speech_started_sent_ = false;
  vad_speaking_ = false;
  audio_chunk_in_flight_ = false;
  // The new press's connected status is no repeat.
  reports_.clear_debounce();
  // Read before the provider forgets the press.
  previous_press_turn_order_ = last_turn_order();
  reset_press_turn_state();
  // A fresh writer per press, so no press's figures mix with another's.
  close_telemetry("STT latency telemetry close raised");
  open_telemetry();
  telemetry_->on_upstream_connected(0);
}

asio::awaitable<void> BaseSttClient::begin_warm_segment(std::string session_id, audio::SttChunkReader audio_reader,
                                                       base::CancelToken token) {
  token.throw_if_cancelled();
  const std::shared_ptr<Connection> connection = active_;
  if (!connection || !segment_idle_) throw std::runtime_error("warm segment requested on a socket that is not idle");
  reset_for_segment(session_id, audio_reader);
  base::Json frame = base::Json::object();
  frame["type"] = "segment_start";
  frame["session_id"] = session_id;
  bool sent = false;
  try {
    sent = co_await connection->writer.send(true, frame.dump(), token);
  } catch (const std::exception& error) {
    if (!base::is_cancellation(error)) throw;
    // The frame stays queued: the proxy may open a press no audio follows,
    // so the socket cannot serve another.
    logger().info("{} warm segment start cancelled — retiring the socket [session={}]", kLogPrefix, session_id_);
    close_warm_connection();
    throw;
  }
  if (!sent) throw std::runtime_error("segment_start could not be sent: " + connection->writer.error().message());
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  const base::TaskHandle sender = base::spawn_task(
      executor, "stt warm audio sender",
      [this, connection, audio_reader](base::CancelToken token) {
        return send_audio(connection, audio_reader, false, std::move(token));
      },
      sender_ends_connection_on_failure(connection));
  const base::TaskHandle watcher = base::spawn_task(executor, "stt warm drain watcher",
                                                    [this, connection, sender, audio_reader](base::CancelToken token) {
                                                      return drain_watcher(connection, sender, audio_reader,
                                                                           std::move(token));
                                                    });
  segment_tasks_ = {sender, watcher};
  reports_.status(SttStatus{std::string(STT_STATE_CONNECTED), {}, 0, {}});
  // The engine arms the press as after a fresh session_created.
  if (const std::optional<SttSessionConfig> config = session_config(); config && session_config_listener_) {
    try {
      session_config_listener_(*config);
    } catch (const std::exception& error) {
      logger().error("{} session config replay failed [session={}]: {}", kLogPrefix, session_id_, error.what());
    }
  }
  logger().info("{} warm segment started on the open socket [session={}]", kLogPrefix, session_id_);
}

bool BaseSttClient::is_previous_press_frame(const base::Json& frame) const {
  if (segment_idle_) return true;
  if (!previous_press_turn_order_) return false;
  const std::optional<std::int64_t> turn = signed_int_field(frame, "turn_order");
  return turn && *turn == *previous_press_turn_order_;
}

void BaseSttClient::retire_dropped_warm_socket(const std::string& why) {
  logger().info("{} warm socket dropped ({}) \u2014 retiring it [session={} idle={}]", kLogPrefix, why, session_id_,
                base::bool_text(segment_idle_));
  if (segment_stop_requested_ && !segment_idle_) {
    // Cut off during its warm stop: the watcher that would have flushed
    // was cancelled with the connection.
    segment_ended_cleanly_ = false;
    flush_holdback_logged("flush_holdback_on_stop failed after warm socket drop");
  }
  stop_requested_ = true;
}

void BaseSttClient::close_warm_connection() {
  stop_requested_ = true;
  // A deliberate end: nothing it still held counts as lost.
  stop_finished_ = true;
  schedule_on_loop([this] { return close_connection_on_loop(); });
}

asio::awaitable<void> BaseSttClient::close_connection_on_loop() {
  stop_event_.set();
  stop_token_.cancel();
  if (active_) active_->leave.cancel();
  co_return;
}

double BaseSttClient::stop_task_wait_s() const {
  const double close_s = std::chrono::duration<double>(services_.limits.close_timeout).count();
  return std::max(SttClient::stop_task_wait_s(), cold_stop_wait_s(services_.stop, close_s));
}

asio::awaitable<void> BaseSttClient::stop_sleep(double seconds, base::CancelToken token) {
  if (services_.stop_sleep) {
    co_await services_.stop_sleep(seconds, std::move(token));
  } else {
    co_await base::sleep_for(base::seconds(seconds), std::move(token));
  }
}

asio::awaitable<void> BaseSttClient::drain_watcher(std::shared_ptr<Connection> connection, base::TaskHandle sender,
                                                   audio::SttChunkReader reader, base::CancelToken token) {
  try {
    const base::AsyncEvent stop_event = stop_event_;
    co_await stop_event.wait(std::nullopt, token);
    const double waited_s = co_await wait_for_send_drain(reader, token);
    logger().info("{} stop send-drain done in {}ms [session={}]", kLogPrefix, static_cast<std::int64_t>(waited_s * 1000.0),
                  session_id_);
    // No live audio goes out from here on; what the cap left in the ring
    // is lost to this dictation, so it is counted.
    const std::int64_t unsent_ms = reader.backlog_samples() * 1000 / audio::SAMPLE_RATE;
    if (unsent_ms > 0) {
      logger().warning("{} stop send-drain cap reached: {}ms of audio left unsent [session={}]", kLogPrefix, unsent_ms,
                       session_id_);
    }
    sender.cancel();
    // Behind the last real audio, so the proxy ends the open turn there.
    if (is_on(vad_pause_policy_.load())) co_await send_vad_pause(std::string(VAD_PAUSE_STOP), false, token);
    if (server_warm_segments_) {
      co_await await_segment_done(connection, token);
      co_return;
    }
    co_await send_stop_silence_pad(*connection, token);
    const double drain_s = services_.stop.drain_timeout_s;
    if (drain_s > 0.0) {
      logger().info("{} stop requested \u2014 draining ws for up to {:.1f}s", kLogPrefix, drain_s);
      co_await stop_sleep(drain_s, token);
    }
  } catch (const std::exception& error) {
    // A cancellation ends the stop where it stands, without a flush: the
    // connection ended, or stream_done already flushed.
    if (base::is_cancellation(error)) co_return;
    logger().error("{} stop drain failed: {}", kLogPrefix, error.what());
    co_return;
  }
  // Last: a flush from a stale partial finalizes the turn, and a later full
  // transcript would then be ignored.
  flush_holdback_logged("flush_holdback_on_stop failed; closing ws");
  logger().info("{} drain window elapsed \u2014 closing ws", kLogPrefix);
  stop_finished_ = true;
  connection->leave.cancel();
}

asio::awaitable<double> BaseSttClient::wait_for_send_drain(const audio::SttChunkReader& reader,
                                                           base::CancelToken token) {
  const double start = now_s();
  const double cap = services_.stop.send_drain_timeout_s;
  if (cap <= 0.0) co_return 0.0;
  const double deadline = start + cap;
  while (now_s() < deadline) {
    if (reader.backlog_samples() <= 0 && !audio_chunk_in_flight_) break;
    co_await stop_sleep(services_.stop.send_drain_poll_s, token);
  }
  co_return std::max(0.0, now_s() - start);
}

asio::awaitable<void> BaseSttClient::send_stop_silence_pad(Connection& connection, base::CancelToken token) {
  const double pad_s = services_.stop.stop_silence_pad_s;
  if (pad_s <= 0.0) co_return;
  const std::int64_t chunk_ms = audio::audio_config().stt_chunk_duration_ms;
  const double chunk_s = static_cast<double>(chunk_ms) / 1000.0;
  const std::int64_t chunks = silence_pad_chunks(pad_s, chunk_ms);
  const std::string silence(static_cast<std::size_t>(audio::audio_config().stt_chunk_samples * audio::PCM16_BYTES_PER_SAMPLE),
                            '\0');
  logger().info("{} padding {:.1f}s silence after stop ({} chunks) for endpointing", kLogPrefix,
                static_cast<double>(chunks) * chunk_s, chunks);
  for (std::int64_t i = 0; i < chunks; ++i) {
    // Through the one writer like every frame; a cancellation passes on, so
    // an early end never falls through into the response drain.
    if (!co_await connection.writer.send(false, silence, token)) {
      if (connection.writer.failed() && connection.writer.error() != websocket::error::closed) {
        logger().debug("{} silence pad send failed: {}", kLogPrefix, connection.writer.error().message());
      }
      co_return;
    }
    clock_map_.on_sent(static_cast<std::int64_t>(silence.size()), std::nullopt);
    co_await stop_sleep(chunk_s, token);
  }
}

void BaseSttClient::flush_holdback_logged(std::string_view failure_text) {
  try {
    flush_holdback_on_stop();
  } catch (const std::exception& error) {
    logger().error("{} {}: {}", kLogPrefix, failure_text, error.what());
  }
}

void BaseSttClient::finish_stop_on_stream_done(const std::string& stop_settled) {
  logger().info("{} stream done after stop \u2014 ending drain early [session={} uptime={:.1f}s tokens={} stop_settled={}]",
                kLogPrefix, session_id_, uptime_s(), emitter_.token_count(),
                stop_settled.empty() ? std::string("resolved") : stop_settled);
  flush_holdback_logged("flush_holdback_on_stop failed after stream_done");
  stop_finished_ = true;
}

void BaseSttClient::report_unfinished_stop(const audio::SttChunkReader& reader, const std::string& last_drop) {
  // Sent but unconfirmed, and never sent at all.
  const std::int64_t unconfirmed_ms = replay_.held_ms() + reader.backlog_samples() * 1000 / audio::SAMPLE_RATE;
  if (unconfirmed_ms <= 0) return;
  logger().error("{} stop could not drain: the socket was lost with {}ms of unconfirmed audio [{} last={}]", kLogPrefix,
                 unconfirmed_ms, stamp(), last_drop.empty() ? std::string("-") : last_drop);
  SttFailure failure;
  failure.code = std::string(STT_FAILURE_CODE_UNREACHABLE);
  failure.reason = "stop_drain";
  failure.detail = fmt::format("unconfirmed_ms={} last={}", unconfirmed_ms, last_drop.empty() ? "-" : last_drop);
  report_terminal_failure(failure);
}

void BaseSttClient::reset() {
  stop_requested_ = false;
  stop_event_ = base::AsyncEvent();
  stop_token_ = base::CancelToken();
  stop_finished_ = false;
  ever_connected_ = false;
  failover_from_.clear();
  reports_.clear_debounce();
  session_started_ts_ = 0.0;
  replay_.clear();
  emitter_.reset();
  token_count_ = 0;
  session_id_.clear();
  build_channel_.clear();
  vad_pause_report_armed_ = false;
  pause_reported_since_speech_ = false;
  server_accepts_speech_started_ = false;
  speech_started_sent_ = false;
  server_accepts_pre_inject_ = false;
  pre_inject_requests_.fail_all("session_reset");
  server_accepts_spellcheck_ = false;
  spellcheck_requests_.fail_all("session_reset");
  vad_speaking_ = false;
  audio_chunk_in_flight_ = false;
  vad_pause_policy_ = local_policy_override().value_or(VadPauseReportPolicy::OFF);
  {
    const std::lock_guard lock(session_config_mutex_);
    session_config_.reset();
  }
  active_.reset();
  socket_live_ = false;
  previous_press_turn_order_.reset();
  seeded_audio_.clear();
  close_telemetry("STT latency telemetry close raised");
  telemetry_.reset();
}

asio::awaitable<void> BaseSttClient::run(audio::AudioRingBuffer& ring, base::CancelToken token) {
  if (const auto failure = proxy_not_configured(proxy_url_, current_token())) {
    if (failure->reason == "missing_url_or_token") {
      logger().warning("{} client has no vestrel proxy URL or auth token \u2014 STT will fail", kLogPrefix);
    } else {
      logger().warning("{} proxy URL may not be opened (wss, or ws to a loopback address) \u2014 STT will fail",
                       kLogPrefix);
    }
    report_terminal_failure(*failure);
    co_return;
  }
  audio::SttChunkReader reader = ring.open_stt_reader();
  const audio::SttChunkReader stop_reader = reader;
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  {
    const std::lock_guard lock(loop_mutex_);
    loop_ = executor;
  }
  loop_thread_ = std::this_thread::get_id();
  logger().info("{} proxy client starting (url={}, chunk_ms={})", kLogPrefix, proxy_url_,
                audio::audio_config().stt_chunk_duration_ms);
  stop_event_ = base::AsyncEvent();
  stop_token_ = base::CancelToken();
  stop_finished_ = false;
  last_drop_.clear();
  // A stop before the run opens no socket and loses nothing it sent.
  const bool stopped_before_run = stop_requested_;
  if (stop_requested_) on_stop_on_loop();
  open_telemetry();
  reports_.status(SttStatus{std::string(STT_STATE_CONNECTING), {}, 0, {}});
  std::exception_ptr failure;
  try {
    co_await proxy_loop(std::move(reader), token);
    if (stop_requested_ && !stopped_before_run && !stop_finished_) report_unfinished_stop(stop_reader, last_drop_);
  } catch (...) {
    failure = std::current_exception();
  }
  {
    const std::lock_guard lock(loop_mutex_);
    loop_.reset();
  }
  loop_thread_ = std::thread::id();
  // Whoever waits for the press wakes; a closed client never reads as
  // idle.
  segment_idle_ = false;
  segment_ended_event_.set();
  close_telemetry("STT latency telemetry close raised on shutdown");
  if (failure) std::rethrow_exception(failure);
}

asio::awaitable<void> BaseSttClient::proxy_loop(audio::SttChunkReader reader, base::CancelToken run_token) {
  SttReconnectLedger ledger(settings_);
  // Handed-over audio is held like audio of our own: the first connection
  // sends it ahead of the live audio, and a reconnect sends it again until
  // a transcript confirms it.
  const bool seeded = !seeded_audio_.empty();
  if (seeded) {
    replay_.clear();
    for (const audio::SttChunk& chunk : seeded_audio_) replay_.track(chunk);
    seeded_audio_.clear();
    logger().info("{} sending {} handed-over audio chunks ahead of the live audio [session={} from={}]", kLogPrefix,
                  replay_.size(), session_id_, failover_from_.empty() ? std::string("-") : failover_from_);
  }
  while (!stop_requested_) {
    // A warm press under way streams its own audio from now on.
    if (segment_audio_reader_) reader = *segment_audio_reader_;
    const bool replay = (ledger.attempt() > 0 || seeded) && !replay_.empty();
    if (replay && ledger.attempt() > 0) {
      logger().info("Replaying {} audio chunks (~{:.1f}s) after {} reconnect", replay_.size(),
                    static_cast<double>(replay_.size()) *
                        static_cast<double>(audio::audio_config().stt_chunk_duration_ms) / 1000.0,
                    kLogPrefix);
    }
    const Outcome outcome = co_await run_connection(reader, replay, ledger, run_token);
    last_drop_ = outcome.error.value_or(outcome.drop_reason);
    if (run_token.cancelled()) {
      logger().info("{} proxy client cancelled", kLogPrefix);
      base::throw_cancelled();
    }
    const auto delay_ms = static_cast<std::int64_t>(ledger.reconnect_delay_s() * 1000.0);
    // A warm socket whose press audio has ended has nothing to stream
    // again.
    if (!stop_requested_ && warm_socket_owes_no_audio()) {
      retire_dropped_warm_socket(outcome.error ? outcome.error_kind : outcome.drop_reason);
      co_return;
    }
    if (outcome.error) {
      ledger.on_connection_error(*outcome.error);
      logger().warning(
          "STT proxy stream interrupted ({}), reconnecting in {}ms (attempt {}/{}) [session={} phase={} "
          "uptime={:.1f}s tokens={}]",
          outcome.error_kind, delay_ms, ledger.attempt(), ledger.budget_cap_label(), session_id_, ledger.phase_label(),
          uptime_s(), emitter_.token_count());
    } else {
      if (stop_requested_) co_return;
      ledger.on_connection_ended(outcome.drop_reason);
      if (outcome.drop_reason == "stream_closed") {
        logger().warning(
            "STT proxy stream closed, reconnecting in {}ms (attempt {}/{}) [session={} phase={} uptime={:.1f}s "
            "tokens={}]",
            delay_ms, ledger.attempt(), ledger.budget_cap_label(), session_id_, ledger.phase_label(), uptime_s(),
            emitter_.token_count());
      } else {
        logger().warning(
            "STT proxy stream ended ({}), reconnecting in {}ms (attempt {}/{}) [session={} phase={} "
            "uptime={:.1f}s tokens={}]",
            outcome.drop_reason, delay_ms, ledger.attempt(), ledger.budget_cap_label(), session_id_,
            ledger.phase_label(), uptime_s(), emitter_.token_count());
      }
    }
    if (stop_requested_) co_return;
    const std::int64_t attempts = ledger.attempt();
    const bool gave_up = ledger.backend_giveup();
    const std::string last_error = ledger.last_error();
    SttReconnectLedger::Decision decision = ledger.decide();
    if (decision.terminal) {
      const SttFailure& failure = *decision.terminal;
      if (is_permanent_failure_code(failure.code) && !gave_up) {
        logger().error(
            "STT proxy reported a terminal failure (code={} reason={}) \u2014 ending session without reconnecting "
            "[{} detail={}]",
            failure.code, failure.reason, stamp(), failure.detail);
      } else {
        logger().error("STT giving up after {} consecutive failed {} attempt(s) \u2014 ending session [{} last_error={}]",
                       attempts, gave_up ? "provider give-up reconnect" : (ledger.ever_connected() ? "reconnect" : "initial connect"),
                       stamp(), last_error.empty() ? std::string("n/a") : last_error);
      }
      report_terminal_failure(failure);
      co_return;
    }
    reports_.status(decision.status);
    if (telemetry_) {
      // The proxy's own ends are the backend's; a broken or closed socket is
      // the transport's.
      const bool backend = !outcome.error && outcome.drop_reason != "stream_closed";
      telemetry_->on_reconnect(ledger.attempt(), ledger.budget_cap_label(),
                               outcome.error ? outcome.error_kind : outcome.drop_reason,
                               backend ? "backend" : "transport", ledger.phase_label(), uptime_s(),
                               emitter_.token_count(),
                               outcome.error ? std::optional<std::string>(outcome.error_kind) : std::nullopt);
    }
    // A stop ends the wait as well as a cancellation; only the latter is
    // raised.
    base::CancelToken wait_token;
    const auto on_run_cancel = run_token.on_cancel([wait_token] { wait_token.cancel(); });
    const auto on_stop = stop_token_.on_cancel([wait_token] { wait_token.cancel(); });
    const double wait_s = jittered_backoff(decision.delay_s, services_.unit_draw);
    try {
      if (services_.sleep) {
        co_await services_.sleep(wait_s, wait_token);
      } else {
        co_await base::sleep_for(base::seconds(wait_s), wait_token);
      }
    } catch (const std::exception& error) {
      if (!base::is_cancellation(error)) throw;
      if (run_token.cancelled()) {
        logger().info("{} proxy client cancelled during backoff", kLogPrefix);
        throw;
      }
      co_return;
    }
  }
}

asio::awaitable<BaseSttClient::Outcome> BaseSttClient::run_connection(audio::SttChunkReader& reader, bool replay,
                                                                      SttReconnectLedger& ledger,
                                                                      base::CancelToken run_token) {
  Outcome outcome;
  const asio::any_io_executor executor = co_await asio::this_coro::executor;
  const std::optional<ProxyEndpoint> endpoint = parse_proxy_endpoint(proxy_url_);
  std::shared_ptr<Connection> connection;
  try {
    if (!endpoint) throw SocketError("unsupported_url", "the proxy URL may not be opened");
    connection = std::make_shared<Connection>(make_socket(executor, *endpoint, services_),
                                              services_.limits.write_queue_frames);
  } catch (const SocketError& error) {
    outcome.error_kind = error.kind;
    outcome.error = error.kind + ": " + error.what();
    co_return outcome;
  }
  // The token is read anew for every attempt, so a refreshed one is used
  // from the next connection on.
  const std::string authorization = "Bearer " + current_token().reveal();
  connect_started_s_ = now_s();
  {
    // A stop lets the opening go on: the audio queued before it still
    // drains through this socket.
    const auto abort_open = run_token.on_cancel([connection] { connection->socket->abort(); });
    try {
      co_await connection->socket->open(*endpoint, authorization, services_.limits);
    } catch (const SocketError& error) {
      if (error.kind == "handshake_refused") logger().warning("STT proxy refused the handshake: {}", error.what());
      outcome.error_kind = error.kind;
      outcome.error = error.kind + ": " + error.what();
    }
  }
  if (outcome.error) co_return outcome;
  outcome.opened = true;
  ws_open_ms_ = static_cast<std::int64_t>(std::nearbyint((now_s() - connect_started_s_) * 1000.0));

  clock_map_.reset();
  const base::Json config = build_config_frame();
  const auto count_of = [&](std::string_view key) -> std::size_t {
    const auto found = config.find(std::string(key));
    return found != config.end() && (found->is_array() || found->is_object()) ? found->size() : 0;
  };
  const auto present = [&](std::string_view key) {
    const auto found = config.find(std::string(key));
    return found != config.end() && !found->is_null() && !(found->is_string() && found->get<std::string>().empty());
  };
  logger().info("{} config frame: model={} mode={} medical={} keyterms={} voice_commands={} prompt={} agent_context={}",
                kLogPrefix, config.contains("model") ? log_value(config, "model") : "None",
                config.contains("mode") ? log_value(config, "mode") : "None",
                config.contains("use_medical_mode") ? log_value(config, "use_medical_mode") : "None",
                count_of("keyterms"), count_of("voice_commands"), present("prompt") ? "yes" : "no",
                present("agent_context") ? "yes" : "no");

  base::TaskHandle writer =
      base::spawn_task(executor, "stt writer", [connection](base::CancelToken) { return connection->writer.run(); });
  base::TaskHandle reader_task = base::spawn_task(executor, "stt reader", [connection](base::CancelToken) -> asio::awaitable<void> {
    for (;;) {
      Message message;
      const beast::error_code ec = co_await connection->socket->read(message);
      if (ec) {
        connection->read_error = ec;
        connection->read_ended = true;
        connection->inbox_ready.set();
        co_return;
      }
      connection->inbox.push_back(std::move(message));
      connection->inbox_ready.set();
    }
  });
  const auto leave_on_cancel = run_token.on_cancel([connection] { connection->leave.cancel(); });
  base::TaskHandle& sender = connection->sender;
  try {
    // The configuration frame goes first: the socket becomes the client's
    // active one only once it is on the wire.
    if (!co_await connection->writer.send(true, config.dump(), connection->leave)) {
      throw SocketError(error_kind(connection->writer.error()), "the configuration frame could not be sent");
    }
    active_ = connection;
    socket_live_ = true;
    sender = base::spawn_task(
        executor, "stt audio sender",
        [this, connection, reader, replay](base::CancelToken token) {
          return send_audio(connection, reader, replay, std::move(token));
        },
        sender_ends_connection_on_failure(connection));
    connection->watcher = base::spawn_task(executor, "stt drain watcher",
                                           [this, connection, sender = connection->sender, reader](base::CancelToken token) {
                                             return drain_watcher(connection, sender, reader, std::move(token));
                                           });
    for (;;) {
      while (connection->inbox.empty() && !connection->read_ended) {
        connection->inbox_ready.clear();
        co_await connection->inbox_ready.wait(std::nullopt, connection->leave);
      }
      if (connection->inbox.empty()) {
        const beast::error_code ec = connection->read_error;
        if (ec != websocket::error::closed) {
          throw SocketError(error_kind(ec), "the connection broke: " + ec.message());
        }
        break;
      }
      Message message = std::move(connection->inbox.front());
      connection->inbox.pop_front();
      ++connection->frames_read;
      if (!message.text) continue;
      if (!dispatch(*connection, message.data, ledger, outcome)) break;
    }
  } catch (const SocketError& error) {
    outcome.error_kind = error.kind;
    outcome.error = error.kind + ": " + error.what();
  } catch (const std::exception& error) {
    if (!base::is_cancellation(error) || !connection->leave.cancelled()) {
      outcome.error_kind = "client_error";
      outcome.error = std::string("client_error: ") + error.what();
    }
  }

  // The end of a connection, however it ended: its tasks first, then the
  // socket, so nothing of this socket outlives the attempt. A watcher still
  // waiting ends here without a flush.
  if (connection->watcher.valid()) {
    connection->watcher.cancel();
    co_await connection->watcher.wait();
  }
  // A warm press's own tasks belong to this socket too.
  const std::vector<base::TaskHandle> press_tasks = std::exchange(segment_tasks_, {});
  for (const base::TaskHandle& task : press_tasks) task.cancel();
  for (const base::TaskHandle& task : press_tasks) co_await task.wait();
  if (sender.valid()) {
    sender.cancel();
    co_await sender.wait();
  }
  if (connection->sender_error && !outcome.error) {
    try {
      std::rethrow_exception(connection->sender_error);
    } catch (const std::exception& error) {
      outcome.error_kind = "sender_error";
      outcome.error = std::string("sender_error: ") + error.what();
    }
  }
  if (active_ == connection) {
    active_.reset();
    socket_live_ = false;
  }
  // Waiters of this socket are released now rather than at their budgets.
  server_accepts_pre_inject_ = false;
  pre_inject_requests_.fail_all("socket_closed");
  server_accepts_spellcheck_ = false;
  spellcheck_requests_.fail_all("socket_closed");
  connection->writer.close();
  if (!co_await writer.wait(services_.limits.close_timeout)) connection->socket->abort();
  co_await writer.wait();
  if (!connection->writer.failed()) co_await connection->socket->close();
  connection->socket->abort();
  co_await reader_task.wait();
  co_return outcome;
}

asio::awaitable<void> BaseSttClient::send_audio(std::shared_ptr<Connection> connection, audio::SttChunkReader reader,
                                                bool replay, base::CancelToken token) {
  const std::int64_t min_bytes =
      min_audio_message_bytes(audio::audio_config().stt_chunk_samples, audio::audio_config().stt_chunk_duration_ms);
  struct InFlight {
    bool& flag;
    ~InFlight() { flag = false; }
  } in_flight{audio_chunk_in_flight_};
  // Replayed chunks stay in the buffer: they leave it only when a
  // transcript confirms them, so a retry that fails in turn loses nothing.
  std::vector<audio::SttChunk> pending = replay ? replay_.snapshot() : std::vector<audio::SttChunk>();
  std::size_t next_pending = 0;
  audio::SttChunkStream live = reader.stamped();
  std::int64_t counter = 0;
  try {
    for (;;) {
      audio::SttChunk chunk;
      if (next_pending < pending.size()) {
        chunk = std::move(pending[next_pending++]);
      } else {
        std::optional<audio::SttChunk> taken = co_await live.next(token);
        if (!taken) co_return;
        ++counter;
        if (!replay && (counter <= 3 || counter % 50 == 0)) {
          logger().debug("{} audio chunk #{} sent ({} bytes)", kLogPrefix, counter, taken->pcm.size());
        }
        replay_.track(*taken);
        chunk = std::move(*taken);
      }
      const std::vector<std::uint8_t> payload = pad_to_min_audio_message(std::move(chunk.pcm), min_bytes);
      audio_chunk_in_flight_ = true;
      const bool sent =
          co_await connection->writer.send(false, std::string(payload.begin(), payload.end()), token);
      audio_chunk_in_flight_ = false;
      if (!sent) co_return;
      clock_map_.on_sent(static_cast<std::int64_t>(payload.size()), chunk.position);
      if (telemetry_) telemetry_->on_chunk_sent(static_cast<std::int64_t>(payload.size()));
    }
  } catch (const std::exception& error) {
    if (!base::is_cancellation(error)) throw;
  }
}

void BaseSttClient::emit_text_delta(const base::Json& frame) {
  struct Delivering {
    const base::Json*& slot;
    ~Delivering() { slot = nullptr; }
  } delivering{delivering_frame_ = &frame};
  emitter_.on_text_delta(frame, read_text_delta(frame), clock_map_, replay_,
                         SttTokenContext{session_id_, connection_index_.load()});
  token_count_ = emitter_.token_count();
}

void BaseSttClient::deliver_token(const SttToken& token) {
  if (telemetry_ && !token.text.empty()) {
    const base::Json* timing = nullptr;
    if (delivering_frame_) {
      const auto found = delivering_frame_->find("server_timing");
      if (found != delivering_frame_->end()) timing = &*found;
    }
    telemetry_->on_text_delta(static_cast<std::int64_t>(token.text.size()), timing ? *timing : base::Json());
  }
  if (config_.on_token) config_.on_token(token);
}

void BaseSttClient::record_frame_timing(const base::Json& frame) {
  if (!telemetry_) return;
  const auto timing = frame.find("server_timing");
  if (timing == frame.end()) return;
  telemetry_->on_server_startup(*timing);
  if (!timing->is_object()) return;
  const std::optional<std::int64_t> lag = signed_int_field(*timing, "word_lag_ms");
  if (!lag) return;
  telemetry_->on_provider_word_lag(*lag, signed_int_field(*timing, "word_audio_end_ms"),
                                   text_field(*timing, "word_lag_kind"));
}

void BaseSttClient::report_terminal_failure(const SttFailure& failure) {
  if (telemetry_) {
    telemetry_->on_terminal_failure(failure.code, failure.reason, failure.retryable, failure.attempts,
                                    failure.code == STT_FAILURE_CODE_UNREACHABLE ? "client" : "backend",
                                    failure.detail);
  }
  reports_.terminal_failure(failure);
}

std::optional<SttLatencyFigures> BaseSttClient::latency_telemetry() const {
  if (!telemetry_) return std::nullopt;
  return telemetry_->figures();
}

void BaseSttClient::open_telemetry() {
  telemetry_ = std::make_shared<SttLatencyTelemetry>(session_id_, audio::audio_config().stt_chunk_duration_ms);
}

void BaseSttClient::close_telemetry(std::string_view failure_text) {
  if (!telemetry_) return;
  try {
    telemetry_->close();
  } catch (const std::exception& error) {
    logger().debug("{}: {}", failure_text, error.what());
  }
}

bool BaseSttClient::dispatch(Connection& connection, std::string_view text, SttReconnectLedger& ledger,
                             Outcome& outcome) {
  base::Json frame;
  try {
    frame = base::Json::parse(text);
  } catch (const base::Json::parse_error& error) {
    logger().warning("STT proxy frame #{} is not JSON (byte {})", connection.frames_read, error.byte);
    throw SocketError("protocol_error", "a frame was not JSON");
  }
  if (!frame.is_object()) {
    logger().warning("STT proxy frame #{} is not a JSON object (kind {})", connection.frames_read, json_kind(frame));
    throw SocketError("protocol_error", "a frame was not a JSON object");
  }
  const std::string type = text_field(frame, "type");
  if (type == "text_delta") {
    if (is_previous_press_frame(frame)) {
      logger().info("{} dropping late frame from an ended press (turn={} idle={}) [session={}]", kLogPrefix,
                    log_value(frame, "turn_order"), base::bool_text(segment_idle_), session_id_);
      return true;
    }
    record_frame_timing(frame);
    emit_text_delta(frame);
  } else if (type == "status") {
    const std::string state = text_field(frame, "state");
    const std::string provider = text_field(frame, "provider");
    if (state == STT_STATE_CONNECTED && !provider.empty() && telemetry_) telemetry_->on_upstream_provider(provider);
    if (state == STT_STATE_CONNECTING || state == STT_STATE_CONNECTED) {
      reports_.status(SttStatus{state, text_field(frame, "provider"), ledger.attempt(), {}});
    }
  } else if (type == "session_created") {
    ++connection_index_;
    if (ledger.attempt() > 0) {
      logger().info("STT proxy reconnected after {} attempt(s) [{}]", ledger.attempt(), stamp());
      if (telemetry_) telemetry_->on_reconnected(ledger.attempt(), uptime_s(), emitter_.token_count());
    }
    ledger.on_session_created();
    ever_connected_ = true;
    on_session_created();
    const auto warm = frame.find("warm_segments");
    server_warm_segments_ = warm_segments_requested_ && warm != frame.end() && warm->is_boolean() && warm->get<bool>();
    // A new upstream session numbers its turns afresh.
    previous_press_turn_order_.reset();
    reports_.status(SttStatus{std::string(STT_STATE_CONNECTED), {}, 0, {}});
    if (session_started_ts_ <= 0.0) {
      session_started_ts_ = now_s();
      if (telemetry_) {
        telemetry_->on_upstream_connected(
            static_cast<std::int64_t>(std::nearbyint((session_started_ts_ - connect_started_s_) * 1000.0)), ws_open_ms_);
      }
    }
    apply_server_pause_policy(frame);
    apply_session_config(frame);
    adopt_server_accepts(frame);
    // Once per upstream session, also for speech begun before it.
    speech_started_sent_ = false;
    if (vad_speaking_) send_speech_started_if_wanted();
    const auto telemetry = frame.find("telemetry");
    std::string lifecycle = "-";
    if (telemetry != frame.end() && telemetry->is_object()) lifecycle = log_value(*telemetry, "turn_lifecycle");
    logger().info("STT proxy session created [session={} force_turn_max_age_ms={} commit_mode={} "
                  "turn_lifecycle_telemetry={}]",
                  session_id_, log_value(frame, "force_turn_max_age_ms"), log_value(frame, "commit_mode"), lifecycle);
  } else if (type == "request_vad_pause") {
    arm_vad_pause_report();
    if (vad_pause_requested_listener_) {
      try {
        vad_pause_requested_listener_(frame);
      } catch (const std::exception& error) {
        logger().debug("request_vad_pause listener failed: {}", error.what());
      }
    }
    logger().info("STT proxy requested next VAD pause [session={} turn={} reason={} age_ms={} duration_ms={}]",
                  session_id_, log_value(frame, "turn_order"), log_value(frame, "reason"), log_value(frame, "age_ms"),
                  log_value(frame, "duration_ms"));
  } else if (type == "pre_inject_result") {
    pre_inject_requests_.resolve(frame);
  } else if (type == "spellcheck_result") {
    spellcheck_requests_.resolve(frame);
  } else if (type == "segment_done") {
    segment_done_event_.set();
  } else if (type == "stream_done") {
    // A warm socket with no press audio left ends for good.
    if (server_warm_segments_ && (segment_stop_requested_ || segment_idle_)) stop_requested_ = true;
    if (stop_requested_) {
      finish_stop_on_stream_done(text_field(frame, "stop_settled"));
    } else {
      logger().warning("STT proxy stream done, reconnecting [{}]", stamp());
    }
    outcome.drop_reason = "stream_done";
    return false;
  } else if (type == "error") {
    const auto retryable = frame.find("retryable");
    if (telemetry_) {
      telemetry_->on_proxy_error(text_field(frame, "code"), text_field(frame, "reason"), text_field(frame, "message"),
                                 retryable == frame.end() ? base::Json(nullptr) : *retryable);
    }
    logger().error("STT proxy error: code={} reason={} message={} retryable={}", text_field(frame, "code"),
                   text_field(frame, "reason"), text_field(frame, "message"),
                   retryable == frame.end() ? std::string("None") : log_value(frame, "retryable"));
    if (ledger.on_proxy_error(frame)) {
      reports_.status(SttStatus{std::string(STT_STATE_RECONNECTING), {}, ledger.attempt(), text_field(frame, "reason")});
      return true;
    }
    outcome.drop_reason = "proxy_error";
    return false;
  } else if (type == "session_summary") {
    if (telemetry_) {
      const auto value = [&](const char* key) {
        const auto found = frame.find(key);
        return found == frame.end() ? base::Json(nullptr) : *found;
      };
      telemetry_->on_session_summary(value("outcome"), value("upstream_connects"), value("relay_errors_total"),
                                     value("provider_errors"), value("uptime_s"), value("terminal_reason"));
    }
    logger().info("STT proxy session summary: outcome={} upstream_connects={} relay_errors={} provider_errors={} "
                  "uptime={}s reason={}",
                  log_value(frame, "outcome"), log_value(frame, "upstream_connects"),
                  log_value(frame, "relay_errors_total"), log_value(frame, "provider_errors"),
                  log_value(frame, "uptime_s"), log_value(frame, "terminal_reason"));
  }
  return true;
}

}  // namespace corvane
