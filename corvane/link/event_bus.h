#pragma once
// The engine's one hub to the UI clients: the registered client (at most one
// connection), the event numbering and envelope, the routing of the app's two
// acknowledgements and one emitter per engine event.
//
// Every event leaves as one JSON text frame
//   {"v": 1, "event_id": n, "ts_ms": t, "session_id": s, "type": ..., "payload": {...}}
// and goes to every client registered when it is emitted. An event emitted
// while no client is registered is dropped and takes no event id; only the
// last `session.created` payload is kept and replayed to each new client.
//
// Everything here runs on the engine's event loop and takes no lock. The
// emitters return as soon as the frame is queued on every registered
// connection: frames reach one connection in event-id order, and a client
// that stops reading is dropped by its connection's send time-out instead of
// holding up the caller. Code on another thread posts its emitter call to the
// loop.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/link/ws_connection.h"
#include "corvane/records/session_stats.h"

namespace corvane {

struct InjectCommit;
struct Session;
struct SttToken;
struct VadState;

// Keyword arguments of `emit_stt_status`.
struct SttStatusEvent {
  std::string state = "failed";
  std::string code = {};
  std::string reason = {};
  std::string message = {};
  bool retryable = false;
  std::int64_t attempts = 0;

  bool operator==(const SttStatusEvent&) const = default;
};

// Keyword arguments of `emit_pipeline_started`. A device map that is absent
// or empty is left out of the payload, as are empty texts; capture_live_ms is
// sent whenever present, 0 included.
struct PipelineStartedEvent {
  std::string request_id = {};
  std::string start_attempt_id = {};
  JsonValue requested_device = {};  // an object, or null when absent
  JsonValue resolved_device = {};
  JsonValue opened_device = {};
  std::string fallback_reason = {};
  std::optional<std::int64_t> capture_live_ms = {};

  bool operator==(const PipelineStartedEvent&) const = default;
};

// The fields of a session recording's metadata that `recording.saved` sends.
struct RecordingSavedEvent {
  std::string session_id = {};
  std::string file_name = {};
  double duration_s = 0.0;
  std::int64_t file_size_bytes = 0;
  std::int64_t sample_rate = 0;

  bool operator==(const RecordingSavedEvent&) const = default;
};

// Keyword arguments of `emit_recording_uploaded`.
struct RecordingUploadedEvent {
  std::string session_id = {};
  bool success = false;
  std::string gcs_uri = {};
  std::string error = {};

  bool operator==(const RecordingUploadedEvent&) const = default;
};

// Keyword arguments of `emit_turn_reconcile`: a replacement of a turn's typed
// range by `text`, or a seal (`no_change`, empty text, no positions).
struct TurnReconcileEvent {
  std::string session_id = {};
  std::optional<std::int64_t> turn_order = {};
  std::u32string text = {};
  std::vector<std::int64_t> command_positions = {};  // indices into `text`
  std::int64_t emit_seq = 0;
  bool words_only = false;
  bool no_change = false;

  bool operator==(const TurnReconcileEvent&) const = default;
};

// The warning for a text event that no client will receive; `dropped` is
// the running count of the component that lost it.
void log_dropped_text_event(const InjectCommit& commit, std::int64_t dropped);
void log_dropped_text_event(const TurnReconcileEvent& reconcile, std::int64_t dropped);

class EventBus {
 public:
  using Callback = std::function<void()>;
  // (commit id, the ack's `timing` object or absent).
  using InjectAckCallback =
      std::function<void(const std::string& commit_id, const std::optional<base::Json>& timing)>;
  // (turn order or absent, the ack's `timing` object or absent).
  using TurnReconcileAckCallback = std::function<void(
      std::optional<std::int64_t> turn_order, const std::optional<base::Json>& timing)>;
  using WallClock = std::function<std::chrono::system_clock::time_point()>;

  // `clock` stamps envelopes and inject.commit's t_emit_ms; the system clock
  // when empty.
  explicit EventBus(std::string session_id = "", WallClock clock = {});
  ~EventBus();
  EventBus(const EventBus&) = delete;
  EventBus& operator=(const EventBus&) = delete;

  // -- Registry --------------------------------------------------------------

  void set_client_connected_callback(Callback cb);
  void set_all_clients_disconnected_callback(Callback cb);
  void set_inject_ack_callback(InjectAckCallback cb);
  void set_turn_reconcile_ack_callback(TurnReconcileAckCallback cb);

  int client_count() const;
  bool has_client(const ConnectionRef& connection) const;
  const std::string& session_id() const { return session_id_; }
  void set_session_id(std::string session_id);

  // Registers `connection`; every older one is closed with code 1000 and
  // EVICTION_CLOSE_REASON and leaves the registry at once.
  void add_client(const ConnectionRef& connection);
  // Unregisters `connection` (a no-op for one already gone, though the line
  // is still logged); fires the all-disconnected callback when none is left.
  void remove_client(const ConnectionRef& connection);

  // Route the app's acknowledgement frames; never throw.
  void notify_inject_ack(const base::Json& frame);
  void notify_turn_reconcile_ack(const base::Json& frame);

  // -- Envelope and broadcast --------------------------------------------------

  // Wraps `payload` in the envelope with the next event id and returns its
  // JSON text. The id is used up even when serialisation throws. The
  // payload is moved into the envelope: a commit's text is not copied twice.
  std::string build_envelope(std::string_view event_type, base::Json payload);

  // Sends the event to every registered connection. With none, returns at
  // once without taking an id. `done`, when given, runs on the loop once every
  // send has finished or failed and the failed connections have left the
  // registry (at once when nothing was sent). Throws the serialiser's error
  // for a payload that cannot be written.
  void broadcast(std::string_view event_type, base::Json payload,
                 Callback done = {});

  // Sends the kept `session.created` to `connection` alone, with a new event
  // id; nothing when no session was announced yet. Never throws.
  void send_session_created(const ConnectionRef& connection);

  // -- Event catalogue -------------------------------------------------------

  void emit_session_created(const Session& session);
  void emit_audio_pause(const VadState& vad_state);
  void emit_audio_amplitude(double rms, double peak);
  void emit_audio_status(std::string_view kind, std::string_view level,
                         std::string_view message, std::string_view code = "",
                         std::int64_t overflow_count = 0,
                         std::string_view request_id = "",
                         std::string_view start_attempt_id = "");
  void emit_stt_activity(const SttToken& token);
  void emit_stt_status(const SttStatusEvent& status = {});
  // `row` must be a JSON object: one finished turn-timing row.
  void emit_turn_timing(const base::Json& row);
  void emit_pipeline_started(std::string_view session_id,
                             const PipelineStartedEvent& fields = {});
  void emit_pipeline_stopped(std::string_view session_id, std::string_view request_id = "");
  // `stats` is a JSON object (SessionStats::to_dict plus the finalisation's
  // additions); its keys follow `session_id` flat.
  void emit_session_stats(std::string_view session_id, const base::Json& stats);
  void emit_session_auto_stopped(std::string_view session_id, std::string_view reason,
                                 std::string_view message);
  void emit_pipeline_pressure(std::string_view state, const std::vector<std::string>& reasons,
                              const base::Json& metrics, std::int64_t at_ms);
  void emit_pre_inject_unavailable(std::string_view message = "");
  void emit_recording_saved(const RecordingSavedEvent& metadata);
  void emit_recording_uploaded(const RecordingUploadedEvent& result);

  // The two events that carry dictated text for typing. Sent while no
  // client is registered, such an event is lost: it is counted and logged at
  // warning, never dropped silently (CommitHold keeps them through a
  // reconnect grace).
  void emit_inject_commit(const InjectCommit& commit);
  void emit_turn_reconcile(const TurnReconcileEvent& reconcile);
  std::int64_t dropped_text_events() const { return dropped_text_events_; }

  // The payload builders behind the emitters, without the broadcast.
  static base::Json session_created_payload(const Session& session);
  static base::Json audio_pause_payload(const VadState& vad_state);
  static base::Json audio_amplitude_payload(double rms, double peak);
  static base::Json audio_status_payload(std::string_view kind, std::string_view level,
                                         std::string_view message, std::string_view code,
                                         std::int64_t overflow_count,
                                         std::string_view request_id,
                                         std::string_view start_attempt_id);
  static base::Json stt_activity_payload(const SttToken& token);
  static base::Json stt_status_payload(const SttStatusEvent& status);
  static base::Json pipeline_started_payload(std::string_view session_id,
                                             const PipelineStartedEvent& fields);
  static base::Json pipeline_stopped_payload(std::string_view session_id,
                                             std::string_view request_id);
  static base::Json session_stats_payload(std::string_view session_id, const base::Json& stats);
  static base::Json session_auto_stopped_payload(std::string_view session_id,
                                                 std::string_view reason,
                                                 std::string_view message);
  static base::Json pipeline_pressure_payload(std::string_view state,
                                              const std::vector<std::string>& reasons,
                                              const base::Json& metrics, std::int64_t at_ms);
  static base::Json pre_inject_unavailable_payload(std::string_view message);
  static base::Json recording_saved_payload(const RecordingSavedEvent& metadata);
  static base::Json recording_uploaded_payload(const RecordingUploadedEvent& result);
  // Logs the warning when the command positions are rejected.
  base::Json inject_commit_event_payload(const InjectCommit& commit) const;
  static base::Json turn_reconcile_payload(const TurnReconcileEvent& reconcile);

  // Whole milliseconds since the epoch on the bus's clock, fraction dropped.
  std::int64_t wall_ms() const;

 private:
  std::int64_t next_event_id() { return ++event_counter_; }

  std::string session_id_;
  std::int64_t event_counter_ = 0;
  std::int64_t dropped_text_events_ = 0;
  std::vector<ConnectionRef> clients_;  // at most one after any add_client
  std::optional<JsonValue> last_session_created_payload_;
  Callback on_all_clients_disconnected_;
  Callback on_client_connected_;
  InjectAckCallback on_inject_ack_;
  TurnReconcileAckCallback on_turn_reconcile_ack_;
  WallClock clock_;
  // Send completions that arrive after the bus is gone do nothing.
  std::shared_ptr<bool> alive_;
};

}  // namespace corvane
