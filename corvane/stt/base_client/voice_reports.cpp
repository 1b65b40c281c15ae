// The voice-activity reports to the proxy: pauses, their withdrawal and
// speech onsets, from any thread, written through the socket's one writer
// on the loop.
#include "corvane/stt/base_stt_client.h"

#include "base/failure.h"
#include "base/json.h"
#include "corvane/stt/base_client/client_parts.h"
#include "corvane/stt/frame_fields.h"

namespace corvane {

namespace asio = boost::asio;
using stt_socket::logger;
using stt_socket::kLogPrefix;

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
  } catch (...) {
    logger().debug("vad_pause sent listener raised: {}", base::describe_failure(std::current_exception()));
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

}  // namespace corvane
