#pragma once
// The streaming recognition client over the proxy's WebSocket: one socket at
// a time, a configuration frame first, the ring's audio as binary frames,
// the proxy's frames read in order and turned into tokens, statuses and at
// most one terminal failure, and reconnects within the failure budgets with
// jittered back-off, replaying the audio no transcript has confirmed yet.
//
// Provider adapters derive from it and supply the socket path, the
// configuration frame and the reading of a transcript frame. Beast stays in
// the .cpp file.
//
// Threads: the run and everything that touches the socket stay on the loop
// that runs `run`. request_stop and set_auth_token may be called from any
// thread (request_stop posts its work to the loop); token_count and
// connection_index are atomic reads.
//
// A stop drains before the socket closes: the audio queued before it
// leaves the ring, a "stop" pause report asks the proxy to end the open
// turn, a paced silence pad lets the recogniser end it by itself, the
// trailing transcripts are awaited, and only then may a provider release
// the words it still holds. A stream_done after the stop ends the wait
// early; a lost socket during it is the run's terminal failure when audio
// no transcript confirmed is gone with it.
#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>

#include "base/json_fwd.h"
#include "base/secret.h"
#include "base/task_group.h"
#include "corvane/audio/audio_clock_map.h"
#include "corvane/audio/vad_pause_policy.h"
#include "corvane/records/models.h"
#include "corvane/stt/reconnect_ledger.h"
#include "corvane/stt/replay_buffer.h"
#include "corvane/stt/socket_requests.h"
#include "corvane/stt/stop_timings.h"
#include "corvane/stt/stt_client.h"
#include "corvane/stt/stt_protocol.h"
#include "corvane/stt/stt_session_config.h"
#include "corvane/stt/token_emitter.h"

namespace corvane {

class ClientTlsContext;

// Limits of one proxy socket.
struct SttSocketLimits {
  // Resolution, TCP connect, TLS and the WebSocket opening handshake.
  std::chrono::milliseconds open_timeout{10000};
  // How long a close waits for the proxy's closing handshake.
  std::chrono::milliseconds close_timeout{500};
  // With no traffic for half of this a ping goes out; with none for all of
  // it the socket is given up (a proxy that vanished without a FIN).
  std::chrono::milliseconds idle_timeout{40000};
  // The largest frame accepted from the proxy; a larger one ends the socket.
  std::size_t read_message_max = 1 << 20;
  // Frames waiting for the socket's writer; a sender waits for room.
  std::size_t write_queue_frames = 64;
};

// What the client takes from its surroundings, so tests can drive it.
struct SttClientServices {
  // Monotonic seconds (uptime stamps, token gaps). The steady clock when
  // empty.
  std::function<double()> monotonic_s = {};
  // Waits `seconds` (the back-off); throws the cancellation error when the
  // token is cancelled first. base::sleep_for when empty.
  std::function<boost::asio::awaitable<void>(double seconds, base::CancelToken)> sleep = {};
  // A number in [0, 1] for the back-off jitter. A uniform draw when empty.
  std::function<double()> unit_draw = {};
  // A fresh TLS context for each "wss" attempt. create_client_ssl_context()
  // when empty.
  std::function<std::unique_ptr<ClientTlsContext>()> tls_context = {};
  SttSocketLimits limits = {};
  // The waits of a stop: the send drain's polls, the silence pad's pacing
  // and the response drain. Kept apart from `sleep` so either can be driven
  // alone. base::sleep_for when empty.
  std::function<boost::asio::awaitable<void>(double seconds, base::CancelToken)> stop_sleep = {};
  SttStopTimings stop = stt_stop_timings();
};

class BaseSttClient : public SttClient {
 public:
  BaseSttClient(SttClientConfig config, std::string_view endpoint_path, SttClientServices services = {},
                 SttReconnectSettings settings = {});
  ~BaseSttClient() override;

  const std::string& proxy_url() const override { return proxy_url_; }
  boost::asio::awaitable<void> run(audio::AudioRingBuffer& ring, base::CancelToken token) override;
  void request_stop() override;
  void set_session_id(std::string session_id) override { session_id_ = std::move(session_id); }
  void set_build_info(std::string build_channel) override { build_channel_ = std::move(build_channel); }
  void set_auth_token(base::Secret token) override;
  // Marks the client as the fallback for `provider` (trimmed, lower-cased).
  void set_failover_from(std::string_view provider);
  // The configuration frame the next connection would send.
  base::Json config_frame() const;
  // Audio sent and not yet confirmed by a transcript, oldest first. Loop
  // thread.
  std::vector<audio::SttChunk> unconfirmed_audio() const { return replay_.snapshot(); }
  // Audio the next run's first connection sends ahead of the live audio,
  // oldest first, and keeps for a replay until a transcript confirms it
  // (another provider's unconfirmed audio at a failover). Not while running.
  void seed_unconfirmed_audio(std::vector<audio::SttChunk> chunks) { seeded_audio_ = std::move(chunks); }
  // Whether one socket of this provider may serve several presses.
  virtual bool supports_warm_segments() const { return false; }
  // The cold stop's budget plus the socket's closing handshake.
  double stop_task_wait_s() const override;
  // The figures of the current or last run (or warm press); loop thread.
  std::optional<SttLatencyFigures> latency_telemetry() const override;
  // The run's (or press's) telemetry writer, absent before the first run.
  // A warm press opens a new one, so a holder keeps the one it was given.
  std::shared_ptr<const SttLatencyTelemetry> latency_writer() const { return telemetry_; }
  // Returns a finished client to its constructed state for another run:
  // flags, marks, the replay buffer, the session id and build channel; a
  // caller still blocked on a socket request wakes with SocketUnavailable
  // "session_reset". Not while running.
  virtual void reset();

  // Called on the loop after each vad_pause frame went out (reports,
  // withdrawals and the stop's "stop"), with its state; and with each
  // request_vad_pause frame received. A throwing listener is logged.
  void set_vad_pause_sent_listener(std::function<void(const std::string&)> listener) override {
    vad_pause_sent_listener_ = std::move(listener);
  }
  void set_vad_pause_requested_listener(std::function<void(const base::Json&)> listener) override {
    vad_pause_requested_listener_ = std::move(listener);
  }

  // Warm segments: one open socket serves several presses. Everything here
  // runs on the client's loop.
  //
  // Every configuration frame from now on asks the proxy for them; call it
  // before the first `run`.
  void request_warm_segments() { warm_segments_requested_ = true; }
  // The proxy confirmed them on the live socket.
  bool warm_segments_active() const { return server_warm_segments_ && active_ != nullptr; }
  // Between presses: open, no press audio, no stop pending.
  bool segment_idle() const { return segment_idle_; }
  // The last warm stop saw the proxy's segment_done in time.
  bool segment_ended_cleanly() const { return segment_ended_cleanly_; }
  // The press's own client's callbacks, session and pause listeners and
  // token serve the socket from now on.
  void adopt_press_hooks(const BaseSttClient& press_client);
  // Starts the next press on the idle socket: segment_start for
  // `session_id`, then `audio_reader`'s audio. Throws std::runtime_error
  // "warm segment requested on a socket that is not idle" without changing
  // anything when there is no idle socket, and the send error when the
  // segment_start could not go out. A cancellation of `token` before then
  // changes nothing; one while the segment_start is on its way retires the
  // socket, whose proxy may already have opened the press.
  boost::asio::awaitable<void> begin_warm_segment(std::string session_id, audio::SttChunkReader audio_reader,
                                                  base::CancelToken token = {});
  // Returns when the current press has ended, or the connection has for
  // good; raises the cancellation of `token` first.
  boost::asio::awaitable<void> wait_segment_end(base::CancelToken token = {});
  // Ends the connection for good; the run then ends.
  void close_warm_connection();

  // Provider hooks of a press boundary: the provider's last turn number, and
  // forgetting the previous press's partial turn.
  virtual std::optional<std::int64_t> last_turn_order() const { return std::nullopt; }
  // The speech model and medical mode the client asks for, for the
  // telemetry when the proxy announces neither.
  virtual std::pair<std::optional<std::string>, std::optional<bool>> requested_session_model() const { return {}; }
  std::optional<std::string> speech_model() const override { return requested_session_model().first; }
  std::optional<bool> medical_mode() const override { return requested_session_model().second; }
  virtual void reset_press_turn_state() {}

  // The engine's hook for each session's announced arm: called on the
  // client's loop, synchronously, as the session_created frame is handled,
  // so it runs before any token of that session. Set it before `run`.
  void set_session_config_listener(std::function<void(const SttSessionConfig&)> listener) override {
    session_config_listener_ = std::move(listener);
  }
  // The arm of the current socket; absent until the first session_created.
  std::optional<SttSessionConfig> session_config() const;

  // The engine's voice-activity callbacks, from any thread, the loop's own
  // included. They only test and set marks and hand at most one send to
  // the loop; they never wait for it. report_vad_pause takes a pause-state
  // wire text in any letter case; "stop" and unknown texts change nothing.
  void report_vad_pause(std::string_view state);
  void report_vad_pause(PauseState state) override { report_vad_pause(wire_value(state)); }
  void report_speech_started() override;
  // The adopted pause-report policy (OFF when neither the proxy nor a local
  // override set one). Any thread.
  std::optional<VadPauseReportPolicy> vad_pause_policy() const override { return vad_pause_policy_.load(); }
  // Makes the next qualifying pause go to the proxy whatever the policy
  // (the proxy asks for it with request_vad_pause). Any thread.
  void arm_vad_pause_report();

  // Requests carried by the recognition socket, from a worker thread: each
  // blocks for at most `timeout_s`. SocketUnavailable means the proxy will
  // not answer it (send it over HTTP); SocketRequestError and
  // SocketRequestTimeout mean it took the request. Refused on the client's
  // own loop, which they would block.
  base::Json request_pre_inject(const base::Json& payload, double timeout_s);
  base::Json request_spellcheck(std::string_view text, const std::vector<std::string>& protected_terms,
                                double timeout_s);

  std::int64_t token_count() const { return token_count_.load(); }
  std::int64_t connection_index() const { return connection_index_.load(); }
  // Proxy frames of this run dropped unread for nesting past the outside
  // JSON limit (each one also a warning line); any thread.
  std::int64_t dropped_deep_frames() const { return dropped_deep_frames_.load(); }

 protected:
  // The configuration frame of every new socket.
  virtual base::Json build_config_frame() const = 0;
  // What one text_delta frame adds; a provider may keep turn state across
  // frames.
  virtual TextDeltaReading read_text_delta(const base::Json& frame) = 0;
  // The first session_created of each socket, before its status goes out.
  // A new socket's session numbers its turns afresh, so turn state kept from
  // the previous one must go here; a repeated session_created on the same
  // socket does not call it.
  virtual void on_session_created() {}
  // One text_delta frame read and emitted as if the proxy had just sent it
  // (a provider's synthetic end of turn at stop). Loop thread only.
  void emit_text_delta(const base::Json& frame);

  // The base keys' values of the next configuration frame, the wire rate
  // of the audio included.
  SttConfigFrameBase config_frame_base() const;
  const std::string& session_id() const { return session_id_; }
  const std::string& build_channel() const { return build_channel_; }
  const std::string& failover_from() const { return failover_from_; }
  const SttStopTimings& stop_timings() const { return services_.stop; }
  bool warm_segments_requested() const { return warm_segments_requested_; }
  const SttSocketLimits& socket_limits() const { return services_.limits; }
  // A session_created arrived in this run.
  bool ever_connected() const { return ever_connected_; }

 private:
  struct Connection;
  struct Outcome;
  friend struct Connection;

  base::Secret current_token() const;
  boost::asio::awaitable<void> proxy_loop(audio::SttChunkReader reader, base::CancelToken run_token);
  boost::asio::awaitable<Outcome> run_connection(audio::SttChunkReader& reader, bool replay, SttReconnectLedger& ledger,
                                                 base::CancelToken run_token);
  boost::asio::awaitable<void> send_audio(std::shared_ptr<Connection> connection, audio::SttChunkReader reader,
                                          bool replay, base::CancelToken token);
  // One text frame; false when it leaves the reading.
  bool dispatch(Connection& connection, std::string_view text, SttReconnectLedger& ledger, Outcome& outcome);
  void on_stop_on_loop();
  // The stop sequence of one connection or warm press, armed until the
  // stop event; it stops `sender` once the send drain is over.
  boost::asio::awaitable<void> drain_watcher(std::shared_ptr<Connection> connection, base::TaskHandle sender,
                                             audio::SttChunkReader reader, base::CancelToken token);
  // The warm stop: the pad beside the wait for segment_done, the flush, then
  // idle; the socket stays open.
  boost::asio::awaitable<void> await_segment_done(std::shared_ptr<Connection> connection, base::CancelToken token);
  void reset_for_segment(std::string session_id, audio::SttChunkReader audio_reader);
  void end_segment();
  bool is_previous_press_frame(const base::Json& frame) const;
  bool warm_socket_owes_no_audio() const { return segment_idle_ || segment_stop_requested_; }
  void retire_dropped_warm_socket(const std::string& why);
  // Seconds waited for the audio queued before the stop to leave.
  boost::asio::awaitable<double> wait_for_send_drain(const audio::SttChunkReader& reader, base::CancelToken token);
  boost::asio::awaitable<void> send_stop_silence_pad(Connection& connection, base::CancelToken token);
  void finish_stop_on_stream_done(const std::string& stop_settled);
  void flush_holdback_logged(std::string_view failure_text);
  boost::asio::awaitable<void> close_connection_on_loop();
  void deliver_token(const SttToken& token);
  void report_terminal_failure(const SttFailure& failure);
  void record_frame_timing(const base::Json& frame);
  void close_telemetry(std::string_view failure_text);
  void open_telemetry();
  boost::asio::awaitable<void> stop_sleep_then_set(double seconds, base::AsyncEvent event, base::CancelToken token);
  static boost::asio::awaitable<void> wait_then_set(base::AsyncEvent awaited, base::AsyncEvent event,
                                                    base::CancelToken token);
  boost::asio::awaitable<void> stop_sleep(double seconds, base::CancelToken token);
  // A stop that did not finish: the audio no transcript confirmed is
  // reported lost when a socket lost during the drain took it, and named in
  // a warning when the stop found no socket to drain through.
  void report_unfinished_stop(const audio::SttChunkReader& reader, const std::string& last_error);
  void apply_session_config(const base::Json& frame);
  void apply_server_pause_policy(const base::Json& frame);
  // Starts `work` on the client's loop from any thread; false when there
  // is no loop, and then `work` never runs.
  bool schedule_on_loop(std::function<boost::asio::awaitable<void>()> work);
  void withdraw_reported_pause();
  void send_speech_started_if_wanted();
  boost::asio::awaitable<void> send_vad_pause(std::string state, bool rearm_on_failure,
                                             base::CancelToken token = {});
  boost::asio::awaitable<void> send_speech_started();
  base::Json request_over_socket(std::string_view frame_type, const base::Json& body, const std::atomic<bool>& accepted,
                                 PendingSocketRequests& pending, double timeout_s);
  boost::asio::awaitable<void> send_socket_request(PendingSocketRequests& pending, std::string request_id,
                                                   std::string frame);
  void adopt_server_accepts(const base::Json& frame);
  double now_s() const;
  double uptime_s() const;
  std::string stamp() const;

  SttClientConfig config_;
  SttClientServices services_;
  SttReconnectSettings settings_;
  std::string proxy_url_;
  std::string session_id_;
  std::string build_channel_;
  std::string failover_from_;

  mutable std::mutex token_mutex_;
  base::Secret auth_token_;

  // Written from any thread; the loop acts on it.
  std::atomic<bool> stop_requested_ = false;
  std::mutex loop_mutex_;
  std::optional<boost::asio::any_io_executor> loop_;
  // Work posted to the loop checks it first: the client may be gone by the
  // time the loop runs it.
  std::shared_ptr<const bool> alive_ = std::make_shared<const bool>(true);

  SttOwnerReports reports_;
  SttReplayBuffer replay_;
  audio::AudioClockMap clock_map_;
  SttTokenEmitter emitter_;
  base::AsyncEvent stop_event_;
  base::CancelToken stop_token_;
  // The stop came while the run was going (not before it).
  bool stop_during_run_ = false;
  // A connection finished its stop: drained and closed, or ended by the
  // proxy's stream_done.
  bool stop_finished_ = false;
  // The warm socket is being ended for good (close_warm_connection).
  bool warm_close_requested_ = false;
  // How the last connection ended, for the lost-stop report.
  std::string last_drop_;
  // A drain watcher took up the stop on a live socket (this run, or this
  // warm press).
  bool stop_found_socket_ = false;

  // Loop thread only.
  std::shared_ptr<SttLatencyTelemetry> telemetry_;
  // The frame whose tokens are being delivered, for their server timing.
  const base::Json* delivering_frame_ = nullptr;
  double connect_started_s_ = 0.0;
  std::optional<std::int64_t> ws_open_ms_;

  bool warm_segments_requested_ = false;
  bool server_warm_segments_ = false;
  bool segment_stop_requested_ = false;
  bool segment_idle_ = false;
  bool segment_ended_cleanly_ = true;
  base::AsyncEvent segment_done_event_;
  base::AsyncEvent segment_ended_event_;
  std::optional<audio::SttChunkReader> segment_audio_reader_;
  std::optional<std::int64_t> previous_press_turn_order_;
  // Handed over for the next run's first connection.
  std::vector<audio::SttChunk> seeded_audio_;
  // The current warm press's sender and watcher.
  std::vector<base::TaskHandle> segment_tasks_;
  std::shared_ptr<Connection> active_;
  bool ever_connected_ = false;
  double session_started_ts_ = 0.0;
  bool audio_chunk_in_flight_ = false;
  std::atomic<std::int64_t> token_count_ = 0;
  std::atomic<std::int64_t> connection_index_ = 0;
  std::atomic<std::int64_t> dropped_deep_frames_ = 0;

  std::function<void(const SttSessionConfig&)> session_config_listener_;
  std::function<void(const std::string&)> vad_pause_sent_listener_;
  std::function<void(const base::Json&)> vad_pause_requested_listener_;
  mutable std::mutex session_config_mutex_;
  std::optional<SttSessionConfig> session_config_;

  // Shared between the voice-activity callers and the loop; each is read or
  // written whole, and no operation holds a lock across them.
  std::atomic<VadPauseReportPolicy> vad_pause_policy_;
  std::atomic<bool> vad_pause_report_armed_ = false;
  std::atomic<bool> pause_reported_since_speech_ = false;
  std::atomic<bool> vad_speaking_ = false;
  std::atomic<bool> speech_started_sent_ = false;
  std::atomic<bool> server_accepts_speech_started_ = false;
  std::atomic<bool> server_accepts_pre_inject_ = false;
  std::atomic<bool> server_accepts_spellcheck_ = false;
  PendingSocketRequests pre_inject_requests_;
  PendingSocketRequests spellcheck_requests_;
  // The thread running `run`; requests made on it are refused.
  std::atomic<std::thread::id> loop_thread_;
  // Mirrors whether the loop holds an active socket.
  std::atomic<bool> socket_live_ = false;
};

}  // namespace corvane
