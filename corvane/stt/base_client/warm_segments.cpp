// Warm segments: one open socket serving several presses, each press's
// start, its stop that waits for segment_done, the hooks it adopts, and the
// retirement and close of a warm socket.
#include "corvane/stt/base_stt_client.h"

#include <exception>
#include <stdexcept>
#include <utility>
#include <vector>

#include <boost/asio/this_coro.hpp>

#include "base/failure.h"
#include "base/json.h"
#include "base/text_forms.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/base_client/client_parts.h"
#include "corvane/stt/frame_fields.h"

namespace corvane {

namespace asio = boost::asio;
using stt_socket::logger;
using stt_socket::kLogPrefix;
using stt_socket::sender_ends_connection_on_failure;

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
  stop_found_socket_ = false;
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
    } catch (...) {
      logger().error("{} session config replay failed [session={}]: {}", kLogPrefix, session_id_,
                     base::describe_failure(std::current_exception()));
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
  warm_close_requested_ = true;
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

}  // namespace corvane
