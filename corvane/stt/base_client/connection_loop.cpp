// The connection loop: one run from its first status to its end, each
// connection attempt with its socket, writer, reader and tasks, the
// reconnect decision and back-off, and the audio sender.
#include "corvane/stt/base_stt_client.h"

#include <cmath>
#include <exception>
#include <utility>
#include <vector>

#include <boost/asio/this_coro.hpp>
#include <boost/beast/websocket/error.hpp>

#include "base/duration.h"
#include "base/failure.h"
#include "base/json.h"
#include "base/text_forms.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/stt/base_client/client_parts.h"
#include "corvane/stt/proxy_endpoint.h"
#include "corvane/stt/stt_protocol.h"

namespace corvane {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = boost::beast::websocket;
using stt_socket::logger;
using stt_socket::kLogPrefix;
using stt_socket::log_value;
using stt_socket::sender_ends_connection_on_failure;
using stt_socket::SocketError;
using stt_socket::error_kind;
using stt_socket::Message;
using stt_socket::make_socket;

asio::awaitable<void> BaseSttClient::run(audio::AudioRingBuffer& ring, base::CancelToken token) {
  // A run that cannot connect says so as its one terminal failure: ending
  // silently would leave the session recording with nothing recognised and
  // nothing shown. A plain ws URL to another host is refused, since the
  // token would cross the network in clear.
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
  dropped_deep_frames_ = 0;
  // A stop before the run opens no socket and loses nothing it sent.
  const bool stopped_before_run = stop_requested_;
  if (stop_requested_) on_stop_on_loop();
  open_telemetry();
  reports_.status(SttStatus{std::string(STT_STATE_CONNECTING), {}, 0, {}});
  stop_found_socket_ = false;
  std::exception_ptr failure;
  try {
    co_await proxy_loop(std::move(reader), token);
  } catch (...) {
    failure = std::current_exception();
  }
  // A drain cut short by the run's cancellation is its owner's doing; a stop
  // that found no socket is told the same way however the run then ended.
  if (stop_requested_ && !stopped_before_run && !stop_finished_ && (!failure || !stop_found_socket_)) {
    report_unfinished_stop(stop_reader, last_drop_);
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
    ledger.begin_attempt();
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
      // The error as its kind and its own text, in the quoted form.
      const std::string& error = *outcome.error;
      const std::string prefix = outcome.error_kind + ": ";
      const std::string text = error.starts_with(prefix) ? error.substr(prefix.size()) : error;
      logger().debug("{} proxy exception detail: {}({})", kLogPrefix, outcome.error_kind, base::repr_text(text));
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
            base::log_clip(failure.code), base::log_clip(failure.reason), stamp(), base::log_clip(failure.detail));
      } else {
        logger().error("STT giving up after {} consecutive failed {} attempt(s) \u2014 ending session [{} last_error={}]",
                       attempts, gave_up ? "provider give-up reconnect" : (ledger.ever_connected() ? "reconnect" : "initial connect"),
                       stamp(), last_error.empty() ? std::string("n/a") : base::log_clip(last_error));
      }
      report_terminal_failure(failure);
      co_return;
    }
    reports_.status(decision.status);
    if (telemetry_) {
      // An error raised on this side is the client's; a connection that the
      // socket or the proxy ended is the transport's.
      telemetry_->on_reconnect(ledger.attempt(), ledger.budget_cap_label(),
                               outcome.error ? std::string("stream_interrupted") : outcome.drop_reason,
                               outcome.error ? "client" : "transport", ledger.phase_label(), uptime_s(),
                               emitter_.token_count(),
                               outcome.error ? std::optional<std::string>(outcome.error_kind) : std::nullopt);
    }
    // Only a cancellation ends the wait early; a stop is seen at the next
    // round.
    const double wait_s = jittered_backoff(decision.delay_s, services_.unit_draw);
    try {
      if (services_.sleep) {
        co_await services_.sleep(wait_s, run_token);
      } else {
        co_await base::sleep_for(base::seconds(wait_s), run_token);
      }
    } catch (const boost::system::system_error& error) {
      // The timer itself failed: the loop can no longer run the wait.
      if (base::is_cancellation(error)) {
        logger().info("{} proxy client cancelled during backoff", kLogPrefix);
        throw;
      }
      logger().debug("{} proxy backoff aborted ({})", kLogPrefix, error.what());
      co_return;
    } catch (const std::exception& error) {
      if (base::is_cancellation(error)) logger().info("{} proxy client cancelled during backoff", kLogPrefix);
      throw;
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
  // The closing handshake and the reading still under way can wedge each
  // other inside the WebSocket when a frame the proxy sends meanwhile breaks
  // the protocol, and closing the TCP socket then wakes neither: both get a
  // bound, and what is left of them ends with the loop.
  bool wedged = false;
  if (!connection->writer.failed()) {
    const base::TaskHandle closing = base::spawn_task(
        executor, "stt close", [connection](base::CancelToken) { return connection->socket->close(); });
    if (!co_await closing.wait(services_.limits.close_timeout)) connection->socket->abort();
    wedged = !co_await closing.wait(services_.limits.close_timeout);
    // The close of a warm socket ended for good fails quietly.
    if (warm_close_requested_ && closing.done() && closing.error() && !closing.cancelled()) {
      logger().debug("{} warm socket close raised\n{}", kLogPrefix, base::describe_failure(closing.error()));
    }
  }
  connection->socket->abort();
  wedged = !co_await reader_task.wait(services_.limits.close_timeout) || wedged;
  if (wedged) {
    logger().warning("{} socket close did not finish; left to end with the loop [session={}]", kLogPrefix,
                     session_id_);
  }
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

}  // namespace corvane
