// The proxy's frames on the loop, one at a time in arrival order: the
// dispatch by type and what session_created and the timing stamps set.
#include "corvane/stt/base_stt_client.h"

#include <cmath>

#include "base/failure.h"
#include "base/json.h"
#include "base/text_forms.h"
#include "corvane/stt/base_client/client_parts.h"
#include "corvane/stt/frame_fields.h"

namespace corvane {

namespace asio = boost::asio;
using stt_socket::logger;
using stt_socket::kLogPrefix;
using stt_socket::log_value;
using stt_socket::SocketError;

namespace stt_socket {

// Text for a log line from one field of a frame. An absent key and an explicit null both give "-";
// a string is printed without its JSON quotes, anything else as its JSON dump, so 12 reads as 12
// and an array keeps its brackets. Both forms pass through log_clip().
std::string log_value(const base::Json& frame, std::string_view key) {
  const auto found = frame.find(std::string(key));
  if (found == frame.end() || found->is_null()) return "-";
  return base::log_clip(found->is_string() ? found->get<std::string>() : found->dump());
}

}  // namespace stt_socket

namespace {

// Names a value's JSON type for the log. Each type without a case of its own falls to "number",
// objects included, so a caller must rule objects out first, as dispatch() does.
std::string_view json_kind(const base::Json& value) {
  switch (value.type()) {
    case base::Json::value_t::array: return "array";
    case base::Json::value_t::string: return "string";
    case base::Json::value_t::boolean: return "boolean";
    case base::Json::value_t::null: return "null";
    default: return "number";
  }
}


}  // namespace

bool BaseSttClient::dispatch(Connection& connection, std::string_view text, SttReconnectLedger& ledger,
                             Outcome& outcome) {
  base::JsonParseError error;
  const base::Json frame = base::parse_outside_json(text, error);
  if (frame.is_discarded()) {
    // Too deep to walk safely, yet no sign of a broken stream: the frame
    // alone goes, and the socket reads on.
    if (error.kind == base::JsonParseError::Kind::too_deep) {
      const std::int64_t dropped = ++dropped_deep_frames_;
      logger().warning("STT proxy frame #{} dropped: nested deeper than {} levels at byte {} ({} dropped in this "
                       "run) [session={}]",
                       connection.frames_read, base::OUTSIDE_JSON_MAX_DEPTH, error.byte, dropped, session_id_);
      return true;
    }
    logger().warning("STT proxy frame #{} is not JSON (byte {})", connection.frames_read, error.byte);
    throw SocketError("protocol_error", "a frame was not JSON");
  }
  if (!frame.is_object()) {
    logger().warning("STT proxy frame #{} is not a JSON object (kind {})", connection.frames_read, json_kind(frame));
    throw SocketError("protocol_error", "a frame was not a JSON object");
  }
  const std::string type = text_field(frame, "type");
  if (type == "text_delta") {
    // Tested before timing and text are touched, so a late frame from an ended press leaves no
    // trace in the telemetry and emits nothing. The connection itself stays in use.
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
    // Telemetry learns the provider only from a connected status that names one. The status report
    // below goes out for connecting as well, even with an empty provider; other states are not
    // reported.
    if (state == STT_STATE_CONNECTED && !provider.empty() && telemetry_) telemetry_->on_upstream_provider(provider);
    if (state == STT_STATE_CONNECTING || state == STT_STATE_CONNECTED) {
      reports_.status(SttStatus{state, text_field(frame, "provider"), ledger.attempt(), {}});
    }
  } else if (type == "session_created") {
    // Counts announcements, not sockets: a repeated session_created on the same connection raises
    // it too, because this stands outside the session_created_seen check.
    ++connection_index_;
    // The attempt count is read before the ledger is told of the new session, so the log and
    // telemetry give the attempts that led to it. The connected status further down carries 0
    // instead.
    if (ledger.attempt() > 0) {
      logger().info("STT proxy reconnected after {} attempt(s) [{}]", ledger.attempt(), stamp());
      if (telemetry_) telemetry_->on_reconnected(ledger.attempt(), uptime_s(), emitter_.token_count());
    }
    ledger.on_session_created();
    ever_connected_ = true;
    // A repeated announcement on the same socket continues its session: the
    // turn the provider is in goes on.
    if (!connection.session_created_seen) on_session_created();
    connection.session_created_seen = true;
    const auto warm = frame.find("warm_segments");
    // Both sides must agree: the client asked for warm segments and the proxy answered with a JSON
    // true. A missing key, the string "true" or the number 1 all count as no. The flag is set
    // afresh at each announcement, so a reconnect can also switch it off.
    server_warm_segments_ = warm_segments_requested_ && warm != frame.end() && warm->is_boolean() && warm->get<bool>();
    // A new upstream session numbers its turns afresh.
    previous_press_turn_order_.reset();
    reports_.status(SttStatus{std::string(STT_STATE_CONNECTED), {}, 0, {}});
    // Once set, the start time survives reconnects, so while it stays positive later sessions do
    // not report the connect time again. With a connect start of 10.0 s and a session at 10.2504
    // s, the difference of 250.4 ms is rounded to 250.
    if (session_started_ts_ <= 0.0) {
      session_started_ts_ = now_s();
      if (telemetry_) {
        telemetry_->on_upstream_connected(
            static_cast<std::int64_t>(std::nearbyint((session_started_ts_ - connect_started_s_) * 1000.0)), ws_open_ms_);
      }
    }
    // All three run before the speech_started step below, because adopt_server_accepts() is what
    // records whether this proxy takes that frame. An earlier send would go by the previous
    // session's answer.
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
    // Armed before the listener runs, so a listener that throws cannot prevent it. The catch below
    // keeps that exception from leaving dispatch(), and the frame still counts as handled.
    arm_vad_pause_report();
    if (vad_pause_requested_listener_) {
      try {
        vad_pause_requested_listener_(frame);
      } catch (...) {
        logger().debug("request_vad_pause listener failed: {}", base::describe_failure(std::current_exception()));
      }
    }
    logger().info("STT proxy requested next VAD pause [session={} turn={} reason={} age_ms={} duration_ms={}]",
                  session_id_, log_value(frame, "turn_order"), log_value(frame, "reason"), log_value(frame, "age_ms"),
                  log_value(frame, "duration_ms"));
  } else if (type == "pre_inject_result") {
    // Each kind of request has its own table: the answer goes to the one in which
    // request_pre_inject() opened its slot, and spellcheck_result likewise to that of
    // request_spellcheck().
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
    // An absent retryable becomes null for telemetry and "None" in the log, while one sent as null
    // is logged as "-", so the two cases can be told apart there.
    const auto retryable = frame.find("retryable");
    if (telemetry_) {
      telemetry_->on_proxy_error(text_field(frame, "code"), text_field(frame, "reason"), text_field(frame, "message"),
                                 retryable == frame.end() ? base::Json(nullptr) : *retryable);
    }
    logger().error("STT proxy error: code={} reason={} message={} retryable={}",
                   base::log_clip(text_field(frame, "code")), base::log_clip(text_field(frame, "reason")),
                   base::log_clip(text_field(frame, "message")),
                   retryable == frame.end() ? std::string("None") : log_value(frame, "retryable"));
    // The ledger decides whether the error ends this connection. On true, a reconnecting status
    // goes out and the same socket reads on; on false, the caller gets "proxy_error" as the drop
    // reason.
    if (ledger.on_proxy_error(frame)) {
      reports_.status(SttStatus{std::string(STT_STATE_RECONNECTING), {}, ledger.attempt(), text_field(frame, "reason")});
      return true;
    }
    outcome.drop_reason = "proxy_error";
    return false;
  } else if (type == "session_summary") {
    if (telemetry_) {
      // A key the summary lacks is passed on as null, so the telemetry call gets its full set of
      // arguments even from a partial summary.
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

// Runs for each session_created, a repeated one included: reports the model to telemetry, stores
// the config, then tells the listener.
void BaseSttClient::apply_session_config(const base::Json& frame) {
  SttSessionConfig config = SttSessionConfig::from_session_created(frame);
  if (telemetry_) {
    // What the proxy announced wins over what the client asked for, each
    // value on its own.
    const bool announced = config.speech_model.has_value() || config.medical_mode.has_value();
    // If the proxy announces only a speech model, that model is reported together with the medical
    // mode the client requested, and announced is true. If it announces neither, both values are
    // the requested ones and announced is false.
    auto [model, medical] = requested_session_model();
    telemetry_->on_session_model(config.speech_model ? config.speech_model : model,
                                 config.medical_mode ? config.medical_mode : medical, announced);
  }
  {
    // The lock covers the store alone. The listener is called after its release, so it may take
    // the same mutex without deadlock, and it finds the new config already in place.
    const std::lock_guard lock(session_config_mutex_);
    session_config_ = config;
  }
  if (!session_config_listener_) return;
  // The engine's hook may not end the reading: its failure is logged and
  // the next frame is handled as usual.
  try {
    session_config_listener_(config);
  } catch (...) {
    logger().error("{} session config listener failed [session={}]: {}", kLogPrefix, session_id_,
                   base::describe_failure(std::current_exception()));
  }
}

void BaseSttClient::apply_server_pause_policy(const base::Json& frame) {
  const auto found = frame.find("force_endpoint_policy");
  // A null policy counts as none announced: resolve_pause_policy() gets a null pointer in both
  // cases and chooses. The result replaces the stored policy at each session, so an earlier
  // server's choice does not linger; only a change is logged.
  const base::Json* announced = found == frame.end() || found->is_null() ? nullptr : &*found;
  const VadPauseReportPolicy policy = resolve_pause_policy(announced);
  const VadPauseReportPolicy previous = vad_pause_policy_.load();
  if (policy != previous) {
    logger().info("{} VAD pause report policy {} -> {} (server={}) [session={}]", kLogPrefix, wire_value(previous),
                  wire_value(policy), announced ? log_value(frame, "force_endpoint_policy") : "-", session_id_);
  }
  vad_pause_policy_ = policy;
}

// Passes a text frame's server_timing on in two steps. The startup hook gets it whatever its JSON
// type; the word lag is reported only if it is an object with a usable word_lag_ms. A missing
// word_audio_end_ms does not hold the lag back, it is passed as an empty optional.
void BaseSttClient::record_frame_timing(const base::Json& frame) {
  if (!telemetry_) return;
  const auto timing = frame.find("server_timing");
  if (timing == frame.end()) return;
  telemetry_->on_server_startup(*timing);
  if (!timing->is_object()) return;
  const std::optional<std::int64_t> lag = signed_int_field(*timing, "word_lag_ms");
  if (!lag) return;
  telemetry_->on_provider_word_lag(*lag, signed_int_field(*timing, "word_audio_end_ms"), word_lag_kind_of(*timing));
}

}  // namespace corvane
