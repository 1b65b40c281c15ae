/*
 * Builds the client and holds the plumbing the rest of it leans on: clock, log stamp, session and
 * token access, hand-over to the loop, reset, and token and failure delivery. A text_delta frame
 * passes through the emitter, which calls back into token delivery, where telemetry is fed before
 * the owner's callback. Work from other threads enters through a posted handler that first checks
 * the client still exists. The auth token, the session config and the loop handle each have their
 * own mutex and are copied out under it.
 */
#include "corvane/stt/base_stt_client.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <random>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>

#include "base/json.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/base_client/client_parts.h"
#include "corvane/stt/frame_fields.h"
#include "corvane/stt/proxy_endpoint.h"

namespace corvane {

namespace asio = boost::asio;
using stt_socket::logger;
using stt_socket::kLogPrefix;

namespace {

double steady_seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

// The initializers read `config_` and `services_` after the parameters were moved from, which
// relies on both being declared first in the class. The replay buffer's second argument is bytes
// per millisecond: 16000 Hz with 2-byte samples gives 16000 * 2 / 1000 = 32.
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
  // `auth_token_` becomes the one copy, since set_auth_token replaces only that one and the config
  // would keep a stale secret.
  config_.auth_token = base::Secret();
  // std::function needs a copyable callable, so the engine sits behind a shared pointer and copies
  // draw from one sequence instead of repeating each other's numbers.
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

SttConfigFrameBase BaseSttClient::config_frame_base() const {
  return SttConfigFrameBase{session_id_, build_channel_, warm_segments_requested_, failover_from_, ever_connected_,
                            audio::audio_config().stt_sample_rate_hz};
}

double BaseSttClient::now_s() const { return services_.monotonic_s ? services_.monotonic_s() : steady_seconds(); }

// A start mark of 0.0, which reset() leaves, means no session yet and reads as zero uptime. With a
// start at 100.0 and a clock at 112.5 the result is 12.5.
double BaseSttClient::uptime_s() const {
  return session_started_ts_ > 0.0 ? std::max(0.0, now_s() - session_started_ts_) : 0.0;
}

std::string BaseSttClient::stamp() const {
  return fmt::format("session={} uptime={:.1f}s tokens={}", session_id_, uptime_s(), emitter_.token_count());
}

std::optional<SttSessionConfig> BaseSttClient::session_config() const {
  const std::lock_guard lock(session_config_mutex_);
  return session_config_;
}

// `work` is destroyed once the posted handler returns, while the coroutine it made may still be
// running. It must therefore be a plain callable returning an awaitable whose arguments were
// copied in, not a capturing lambda that is itself a coroutine.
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
    // Detached drops an exception that escapes the coroutine, so work must log its own failures.
    // The alive check above covers only the start; a coroutine that suspends has to check again
    // before touching members.
    asio::co_spawn(executor, work(), asio::detached);
  });
  return true;
}

void BaseSttClient::reset() {
  stop_requested_ = false;
  // Replaced rather than cleared: an event left set or a token left cancelled would end the next
  // run's waits at once.
  stop_event_ = base::AsyncEvent();
  stop_token_ = base::CancelToken();
  stop_finished_ = false;
  stop_found_socket_ = false;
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
  // Closed while the pointer is still there, because close_telemetry does nothing without one.
  close_telemetry("STT latency telemetry close raised");
  telemetry_.reset();
}

void BaseSttClient::emit_text_delta(const base::Json& frame) {
  // Clears the frame pointer on every exit, a throw included, so it never outlives the frame. The
  // assignment in the initializer yields the member itself, which sets it and binds `slot` in one
  // step.
  struct Delivering {
    const base::Json*& slot;
    ~Delivering() { slot = nullptr; }
  } delivering{delivering_frame_ = &frame};
  emitter_.on_text_delta(frame, read_text_delta(frame), clock_map_, replay_,
                         SttTokenContext{session_id_, connection_index_.load()});
  // An atomic copy of the emitter's count, so token_count() can be read off the loop.
  token_count_ = emitter_.token_count();
}

// A token with empty text skips the telemetry but still reaches the owner. Without a frame in
// delivery, or without server_timing in it, the telemetry gets a null Json.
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

void BaseSttClient::report_terminal_failure(const SttFailure& failure) {
  if (telemetry_) {
    // The code alone decides the side blamed: the unreachable code, as a stop that lost its socket
    // reports, counts as "client", anything else as "backend".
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

// The session id is handed over here, so it must be set first, as reset_for_segment does.
void BaseSttClient::open_telemetry() {
  telemetry_ = std::make_shared<SttLatencyTelemetry>(session_id_, audio::audio_config().stt_chunk_duration_ms);
}

// The closed writer stays in place, so its figures remain readable until a new one is opened or
// reset() drops it.
void BaseSttClient::close_telemetry(std::string_view failure_text) {
  if (!telemetry_) return;
  try {
    telemetry_->close();
  } catch (const std::exception& error) {
    logger().debug("{}: {}", failure_text, error.what());
  }
}

}  // namespace corvane
