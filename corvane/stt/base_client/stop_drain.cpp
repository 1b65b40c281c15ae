// The stop: the request from any thread, the drain watcher of each
// connection (send drain, "stop" report, silence pad, response drain,
// hold-back flush, close), its early end on stream_done and the report of
// a stop that could not drain.
#include "corvane/stt/base_stt_client.h"

#include <algorithm>
#include <chrono>
#include <exception>

#include <boost/asio/post.hpp>
#include <boost/beast/websocket/error.hpp>

#include "base/duration.h"
#include "base/text_forms.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/base_client/client_parts.h"
#include "corvane/stt/reconnect_ledger.h"
#include "corvane/stt/stt_protocol.h"

namespace corvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using stt_socket::logger;
using stt_socket::kLogPrefix;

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

asio::awaitable<void> BaseSttClient::drain_watcher(std::shared_ptr<Connection> connection, base::TaskHandle sender,
                                                   audio::SttChunkReader reader, base::CancelToken token) {
  try {
    const base::AsyncEvent stop_event = stop_event_;
    co_await stop_event.wait(std::nullopt, token);
    stop_found_socket_ = true;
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
  if (!stop_found_socket_) {
    // The user ended the dictation while the socket was down (a back-off,
    // an opening that never finished): no failure of the connection, which
    // had budget left, yet the words not transcribed are named.
    logger().warning("{} stopped with no live socket: {}ms of audio not transcribed [{} last={}]", kLogPrefix,
                     unconfirmed_ms, stamp(), last_drop.empty() ? std::string("-") : base::log_clip(last_drop));
    return;
  }
  logger().error("{} stop could not drain: the socket was lost with {}ms of unconfirmed audio [{} last={}]", kLogPrefix,
                 unconfirmed_ms, stamp(), last_drop.empty() ? std::string("-") : base::log_clip(last_drop));
  SttFailure failure;
  failure.code = std::string(STT_FAILURE_CODE_UNREACHABLE);
  failure.reason = "stop_drain";
  failure.detail = fmt::format("unconfirmed_ms={} last={}", unconfirmed_ms, last_drop.empty() ? "-" : last_drop);
  report_terminal_failure(failure);
}

}  // namespace corvane
