/*
 * Turns engine events into JSON messages for the connected UI client and passes the client's
 * acknowledgements back to registered callbacks. An emitter builds a payload with its matching
 * payload method, broadcast wraps it in an envelope with a fresh event id and timestamp, and the
 * resulting text is queued on the registered connections. The client list steers this: a newcomer
 * evicts whoever was there, a send that does not succeed drops its connection, and with an empty
 * list nothing is sent. The last session.created payload is kept so that a client arriving later
 * can still be given it. Nothing here takes a lock, so calls and send results must arrive one at a
 * time, on one thread.
 */
#include "corvane/link/event_bus.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <stdexcept>
#include <utility>

#include "base/failure.h"
#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "base/utf.h"
#include "corvane/link/ws_log.h"
#include "corvane/records/command_values.h"
#include "corvane/records/models.h"
#include "corvane/records/text_provenance.h"
#include "corvane/text/text_tokens.h"

namespace corvane {

namespace {

using ws_log::logger;

// A JSON object member, or null when `frame` is no object or lacks it.
const base::Json* member(const base::Json& frame, const char* key) {
  if (!frame.is_object()) return nullptr;
  auto it = frame.find(key);
  // The pointer refers into the frame, so it must not outlive it. A member present with the value
  // null gives a non-null pointer to a JSON null, which is why callers still check the type.
  return it == frame.end() ? nullptr : &*it;
}

// A timing member that is not an object counts as absent, so a malformed one does not stop the
// acknowledgement itself from being delivered. The result is a copy, independent of the frame.
std::optional<base::Json> timing_of(const base::Json& frame) {
  const base::Json* timing = member(frame, "timing");
  if (timing && timing->is_object()) return *timing;
  return std::nullopt;
}

}  // namespace

// The bool behind alive_ is never read. Only its lifetime matters: send callbacks hold a weak
// reference to it and so can tell whether the bus still exists.
EventBus::EventBus(std::string session_id, WallClock clock)
    : session_id_(std::move(session_id)), clock_(std::move(clock)), alive_(std::make_shared<bool>(true)) {
  // Tests the member, because the parameter has already been moved from.
  if (!clock_) clock_ = [] { return std::chrono::system_clock::now(); };
}

// Destroying alive_ expires the weak references held by queued send callbacks, which then return
// without touching the bus.
EventBus::~EventBus() = default;

// ---------------------------------------------------------------------------
// Registry

void EventBus::set_client_connected_callback(Callback cb) { on_client_connected_ = std::move(cb); }
// As with the other setters, a new callback replaces the previous one, and an empty one switches
// the notification off because it is tested before use.
void EventBus::set_all_clients_disconnected_callback(Callback cb) {
  on_all_clients_disconnected_ = std::move(cb);
}
void EventBus::set_inject_ack_callback(InjectAckCallback cb) { on_inject_ack_ = std::move(cb); }
void EventBus::set_turn_reconcile_ack_callback(TurnReconcileAckCallback cb) {
  on_turn_reconcile_ack_ = std::move(cb);
}

int EventBus::client_count() const { return static_cast<int>(clients_.size()); }

// Compares connection pointers, so it asks about this very connection object, not an equivalent
// one.
bool EventBus::has_client(const ConnectionRef& connection) const {
  return std::find(clients_.begin(), clients_.end(), connection) != clients_.end();
}

// Affects envelopes built from now on. The stored session.created payload keeps the id it was
// built with, so change both together by emitting a new session.created.
void EventBus::set_session_id(std::string session_id) { session_id_ = std::move(session_id); }

// Leaves the newcomer as the sole entry. The connected callback runs last, so it already sees the
// client registered and can send to it.
void EventBus::add_client(const ConnectionRef& connection) {
  if (!clients_.empty()) {
    logger().warning("New client connecting \u2014 closing {} stale client(s)", clients_.size());
    // Iterates over a copy, so the loop stays valid even if closing a connection changes the
    // client list.
    const std::vector<ConnectionRef> stale = clients_;
    for (const ConnectionRef& old : stale) {
      // Caught per connection: one failed close must not keep the newcomer from being registered.
      try {
        old->close(CLOSE_NORMAL, EVICTION_CLOSE_REASON);
      } catch (...) {
        logger().debug("Failed to schedule stale client close\n{}", base::failure_message(std::current_exception()));
      }
    }
    // Evicted clients are dropped at once instead of waiting for their own disconnect. When
    // remove_client is later called for one of them, it finds nothing to erase, and the newcomer
    // keeps the list non-empty, so the all-disconnected callback does not fire for an eviction.
    clients_.clear();
  }
  clients_.push_back(connection);
  logger().info("Client connected ({} total)", clients_.size());
  if (on_client_connected_) on_client_connected_();
}

// Removing a connection that is not registered changes nothing in the list, but the callback still
// runs if the list is empty, so that callback must tolerate being called more than once.
void EventBus::remove_client(const ConnectionRef& connection) {
  std::erase(clients_, connection);
  logger().info("Client disconnected ({} total)", clients_.size());
  if (clients_.empty() && on_all_clients_disconnected_) on_all_clients_disconnected_();
}

// An acknowledgement without a text commit_id is ignored, since there would be no commit to match
// it to. A throwing callback is logged and goes no further, so it cannot disturb the code that
// received the frame.
void EventBus::notify_inject_ack(const base::Json& frame) {
  if (!on_inject_ack_) return;
  const base::Json* commit_id = member(frame, "commit_id");
  if (!commit_id || !commit_id->is_string()) return;
  try {
    on_inject_ack_(commit_id->get_ref<const std::string&>(), timing_of(frame));
  } catch (...) {
    logger().debug("inject.ack callback failed\n{}", base::failure_message(std::current_exception()));
  }
}

// Unlike the commit acknowledgement, this one is delivered even when no turn can be read from it:
// the callback then gets an empty turn_order. For example, 7 arrives as turn 7, while 7.0, "7" and
// null all arrive as empty.
void EventBus::notify_turn_reconcile_ack(const base::Json& frame) {
  if (!on_turn_reconcile_ack_) return;
  std::optional<std::int64_t> turn_order;
  // Only a JSON integer names a turn.
  if (const base::Json* value = member(frame, "turn_order"); value && value->is_number_integer()) {
    turn_order = command_values::read_int(*value);
  }
  try {
    on_turn_reconcile_ack_(turn_order, timing_of(frame));
  } catch (...) {
    logger().debug("inject.turn_reconcile.ack callback failed\n{}", base::failure_message(std::current_exception()));
  }
}

// ---------------------------------------------------------------------------
// Envelope and broadcast

std::int64_t EventBus::wall_ms() const {
  // The cast drops the fraction: a clock reading 1.2349 seconds after the epoch gives 1234.
  return std::chrono::duration_cast<std::chrono::milliseconds>(clock_().time_since_epoch()).count();
}

// Draws a new event id on every call, so build one envelope per event and share its text among the
// receivers. Sending session.created again therefore gives it a new id and time, though its
// payload is unchanged.
std::string EventBus::build_envelope(std::string_view event_type, base::Json payload) {
  const std::int64_t event_id = next_event_id();
  base::Json envelope = base::Json::object();
  envelope["v"] = 1;
  envelope["event_id"] = event_id;
  envelope["ts_ms"] = wall_ms();
  envelope["session_id"] = session_id_;
  envelope["type"] = event_type;
  envelope["payload"] = std::move(payload);
  return envelope.dump();
}

// Runs done once the last queued send has reported, whether it succeeded or not, or immediately
// when there is no client. It is not run if the bus is destroyed first, or if building the
// envelope throws, which reaches the caller before anything is queued.
void EventBus::broadcast(std::string_view event_type, base::Json payload, Callback done) {
  if (clients_.empty()) {
    if (done) done();
    return;
  }
  // Serialised once and shared, so the connections can keep the text in their queues without
  // copying it.
  auto text = std::make_shared<const std::string>(build_envelope(event_type, std::move(payload)));

  struct Pending {
    std::size_t remaining = 0;
    std::vector<std::weak_ptr<WsConnection>> dead;
    Callback done;
  };
  // Shared by the send callbacks, which can run after this function has returned.
  auto pending = std::make_shared<Pending>();
  pending->done = std::move(done);
  // A copy, because a callback that runs during send_text may erase from the client list while
  // this loop is still going.
  const std::vector<ConnectionRef> targets = clients_;
  // Set in full before the first send. Counting up inside the loop would let an early result reach
  // zero and run done while other sends were still to come.
  pending->remaining = targets.size();
  std::weak_ptr<bool> alive = alive_;
  for (const ConnectionRef& connection : targets) {
    // Weak: the connection keeps this callback in its send queue.
    std::weak_ptr<WsConnection> target = connection;
    connection->send_text(text, [this, alive, pending, target](const SendResult& result) {
      // Must stay first: the lines below use members of the bus, which may be gone by the time a
      // queued send reports.
      if (alive.expired()) return;
      if (result.status == SendResult::Status::failed) {
        logger().warning("Failed to send to client: {}", result.error);
      }
      // Every result other than ok marks the connection for removal, but only the failed status is
      // logged as a warning.
      if (!result.ok()) pending->dead.push_back(target);
      if (--pending->remaining > 0) return;
      for (const auto& gone : pending->dead) {
        // If the lock fails, no owner is left, so the connection cannot still be in the client
        // list. Erasing directly, rather than through remove_client, means the all-disconnected
        // callback is not run from here.
        if (auto strong = gone.lock()) std::erase(clients_, strong);
      }
      // Runs after the removals, so done sees the updated client list.
      if (pending->done) pending->done();
    });
  }
}

// Sends the stored payload to one connection, registered or not, and does nothing before the first
// emit_session_created. The envelope carries the current session id, while the payload keeps the
// one it was stored with.
void EventBus::send_session_created(const ConnectionRef& connection) {
  if (!last_session_created_payload_ || last_session_created_payload_->get().empty()) return;
  std::shared_ptr<const std::string> text;
  // A failure to build the envelope is logged and ends the call here, whereas broadcast lets it
  // through to its caller.
  try {
    text = std::make_shared<const std::string>(
        build_envelope("session.created", last_session_created_payload_->get()));
  } catch (...) {
    logger().warning("Failed to send session.created to client: {}", base::failure_message(std::current_exception()));
    return;
  }
  connection->send_text(std::move(text), [](const SendResult& result) {
    if (result.status == SendResult::Status::failed) {
      logger().warning("Failed to send session.created to client: {}", result.error);
    }
  });
}

// ---------------------------------------------------------------------------
// Payloads

base::Json EventBus::session_created_payload(const Session& session) {
  base::Json out = base::Json::object();
  out["session_id"] = session.session_id;
  out["protocol_version"] = session.protocol_version;
  out["sample_rate_hz"] = session.sample_rate_hz;
  return out;
}

base::Json EventBus::audio_pause_payload(const VadState& vad_state) {
  base::Json out = base::Json::object();
  out["derived_state"] = wire_value(vad_state.derived_state);
  out["silence_duration_ms"] = vad_state.silence_duration_ms;
  // Three decimals keep the message short: 0.98765 goes out as 0.988.
  out["speech_prob"] = base::round_half_even(vad_state.speech_prob, 3);
  out["is_speech"] = vad_state.is_speech;
  return out;
}

base::Json EventBus::audio_amplitude_payload(double rms, double peak) {
  base::Json out = base::Json::object();
  out["rms"] = base::round_half_even(rms, 4);
  out["peak"] = base::round_half_even(peak, 4);
  return out;
}

// The two ids appear only when non-empty, so a receiver must treat them as optional. The other
// fields are present every time, including an empty code and an overflow_count of 0.
base::Json EventBus::audio_status_payload(std::string_view kind, std::string_view level,
                                          std::string_view message, std::string_view code,
                                          std::int64_t overflow_count,
                                          std::string_view request_id,
                                          std::string_view start_attempt_id) {
  base::Json out = base::Json::object();
  out["kind"] = kind;
  out["level"] = level;
  out["message"] = message;
  out["code"] = code;
  out["overflow_count"] = overflow_count;
  if (!request_id.empty()) out["request_id"] = request_id;
  if (!start_attempt_id.empty()) out["start_attempt_id"] = start_attempt_id;
  return out;
}

base::Json EventBus::stt_activity_payload(const SttToken& token) {
  base::Json out = base::Json::object();
  out["ts_ms"] = token.ts_ms;
  // Only the length of the text is sent, not the text itself.
  out["char_count"] = static_cast<std::int64_t>(token.text.size());
  return out;
}

base::Json EventBus::stt_status_payload(const SttStatusEvent& status) {
  base::Json out = base::Json::object();
  out["state"] = status.state;
  out["code"] = status.code;
  out["reason"] = status.reason;
  out["message"] = status.message;
  out["retryable"] = status.retryable;
  out["attempts"] = status.attempts;
  return out;
}

// Empty texts and null or empty device maps are left out instead of being sent as blanks, so the
// payload may hold nothing but session_id.
base::Json EventBus::pipeline_started_payload(std::string_view session_id,
                                              const PipelineStartedEvent& fields) {
  base::Json out = base::Json::object();
  out["session_id"] = session_id;
  if (!fields.request_id.empty()) out["request_id"] = fields.request_id;
  if (!fields.start_attempt_id.empty()) out["start_attempt_id"] = fields.start_attempt_id;
  const auto add_map = [&out](const char* key, const JsonValue& value) {
    if (!value.get().is_null() && !value.get().empty()) out[key] = value.get();
  };
  add_map("requested_device", fields.requested_device);
  add_map("resolved_device", fields.resolved_device);
  add_map("opened_device", fields.opened_device);
  if (!fields.fallback_reason.empty()) out["fallback_reason"] = fields.fallback_reason;
  // Tests for presence, not for the value, so a measured 0 is still sent.
  if (fields.capture_live_ms) out["capture_live_ms"] = *fields.capture_live_ms;
  return out;
}

base::Json EventBus::pipeline_stopped_payload(std::string_view session_id,
                                              std::string_view request_id) {
  base::Json out = base::Json::object();
  out["session_id"] = session_id;
  if (!request_id.empty()) out["request_id"] = request_id;
  return out;
}

base::Json EventBus::session_stats_payload(std::string_view session_id, const base::Json& stats) {
  if (!stats.is_object()) throw std::invalid_argument("session.stats: stats must be a JSON object");
  base::Json out = base::Json::object();
  out["session_id"] = session_id;
  // Stats are merged into the top level after session_id is set, so a key of that name in stats
  // would replace the argument.
  for (const auto& [key, value] : stats.items()) out[key] = value;
  return out;
}

base::Json EventBus::session_auto_stopped_payload(std::string_view session_id,
                                                  std::string_view reason,
                                                  std::string_view message) {
  base::Json out = base::Json::object();
  out["session_id"] = session_id;
  out["reason"] = reason;
  out["message"] = message;
  return out;
}

// The metrics go out as given, with no check of their shape. at_ms comes from the caller and may
// differ from the envelope's ts_ms, which is read when the message is built.
base::Json EventBus::pipeline_pressure_payload(std::string_view state,
                                               const std::vector<std::string>& reasons,
                                               const base::Json& metrics, std::int64_t at_ms) {
  base::Json out = base::Json::object();
  out["state"] = state;
  out["reasons"] = reasons;
  out["metrics"] = metrics;
  out["at_ms"] = at_ms;
  return out;
}

base::Json EventBus::pre_inject_unavailable_payload(std::string_view message) {
  base::Json out = base::Json::object();
  out["message"] = message;
  return out;
}

base::Json EventBus::recording_saved_payload(const RecordingSavedEvent& metadata) {
  base::Json out = base::Json::object();
  out["session_id"] = metadata.session_id;
  out["file_name"] = metadata.file_name;
  out["duration_s"] = metadata.duration_s;
  out["file_size_bytes"] = metadata.file_size_bytes;
  out["sample_rate"] = metadata.sample_rate;
  return out;
}

// Both gcs_uri and error are sent whatever the outcome, so a receiver decides by success and not
// by which fields exist.
base::Json EventBus::recording_uploaded_payload(const RecordingUploadedEvent& result) {
  base::Json out = base::Json::object();
  out["session_id"] = result.session_id;
  out["success"] = result.success;
  out["gcs_uri"] = result.gcs_uri;
  out["error"] = result.error;
  return out;
}

base::Json EventBus::inject_commit_event_payload(const InjectCommit& commit) const {
  // The wire positions are chosen by the record's payload writer; only the
  // reason for leaving them out is reported here, by id, never by text.
  const WirePositions wire = commit_wire_positions(commit);
  if (wire.is_rejected()) {
    logger().warning("inject.commit {}: command_positions omitted ({})", commit.commit_id,
                     wire.rejected_reason);
  }
  // Reads the clock separately from the envelope, which is built afterwards, so the two times can
  // differ slightly.
  return inject_commit_payload(commit, wall_ms());
}

base::Json EventBus::turn_reconcile_payload(const TurnReconcileEvent& reconcile) {
  base::Json out = base::Json::object();
  out["session_id"] = reconcile.session_id;
  // The key is present even without a turn, as null, unlike the optional fields further down,
  // which are omitted.
  if (reconcile.turn_order) {
    out["turn_order"] = *reconcile.turn_order;
  } else {
    out["turn_order"] = nullptr;
  }
  out["text"] = base::u32_to_utf8(reconcile.text);
  // Counts UTF-32 units, one per code point, not the bytes of the UTF-8 text above: "é" as a
  // single code point counts as 1 although it takes two bytes on the wire.
  out["char_count"] = static_cast<std::int64_t>(reconcile.text.size());
  out["word_count"] = static_cast<std::int64_t>(count_words(reconcile.text));
  out["emit_seq"] = reconcile.emit_seq;
  const WirePositions wire = select_wire_positions(
      reconcile.text, std::span<const std::int64_t>(reconcile.command_positions));
  // Positions that are rejected, or that are simply empty, leave the key out. Only a rejection is
  // logged, and the log line identifies the turn without quoting its text.
  if (wire.is_rejected()) {
    logger().warning("inject.turn_reconcile turn={} seq={}: command_positions omitted ({})",
                     reconcile.turn_order ? std::to_string(*reconcile.turn_order)
                                          : std::string(base::kNoneText),
                     reconcile.emit_seq, wire.rejected_reason);
  } else if (!wire.positions.empty()) {
    out["command_positions"] = wire.positions;
  }
  // These flags are sent only when true, so a missing key means false.
  if (reconcile.words_only) out["words_only"] = true;
  if (reconcile.no_change) out["no_change"] = true;
  return out;
}

// ---------------------------------------------------------------------------
// Emitters

void EventBus::emit_session_created(const Session& session) {
  base::Json payload = session_created_payload(session);
  // Stored before the broadcast and without an early return for an empty client list: a session
  // created while nobody is connected must still be available to send_session_created.
  last_session_created_payload_ = JsonValue(payload);
  broadcast("session.created", payload);
}

void EventBus::emit_audio_pause(const VadState& vad_state) {
  // Here and in the emitters below, the early return only spares building a payload that broadcast
  // would discard anyway.
  if (clients_.empty()) return;
  broadcast("audio.pause", audio_pause_payload(vad_state));
}

void EventBus::emit_audio_amplitude(double rms, double peak) {
  if (clients_.empty()) return;
  broadcast("audio.amplitude", audio_amplitude_payload(rms, peak));
}

void EventBus::emit_audio_status(std::string_view kind, std::string_view level,
                                 std::string_view message, std::string_view code,
                                 std::int64_t overflow_count, std::string_view request_id,
                                 std::string_view start_attempt_id) {
  if (clients_.empty()) return;
  broadcast("audio.status", audio_status_payload(kind, level, message, code, overflow_count,
                                                 request_id, start_attempt_id));
}

void EventBus::emit_stt_activity(const SttToken& token) {
  if (clients_.empty()) return;
  broadcast("stt.activity", stt_activity_payload(token));
}

void EventBus::emit_stt_status(const SttStatusEvent& status) {
  if (clients_.empty()) return;
  broadcast("stt.status", stt_status_payload(status));
}

void EventBus::emit_turn_timing(const base::Json& row) {
  // Checked before the client test, so a wrong row fails the same way whether or not a client is
  // connected.
  if (!row.is_object()) throw std::invalid_argument("turn.timing: row must be a JSON object");
  if (clients_.empty()) return;
  broadcast("turn.timing", row);
}

void EventBus::emit_pipeline_started(std::string_view session_id,
                                     const PipelineStartedEvent& fields) {
  if (clients_.empty()) return;
  broadcast("pipeline.started", pipeline_started_payload(session_id, fields));
}

void EventBus::emit_pipeline_stopped(std::string_view session_id, std::string_view request_id) {
  if (clients_.empty()) return;
  broadcast("pipeline.stopped", pipeline_stopped_payload(session_id, request_id));
}

void EventBus::emit_session_stats(std::string_view session_id, const base::Json& stats) {
  // Repeats the check in the payload builder because the return below would otherwise hide bad
  // input whenever no client is connected.
  if (!stats.is_object()) throw std::invalid_argument("session.stats: stats must be a JSON object");
  if (clients_.empty()) return;
  broadcast("session.stats", session_stats_payload(session_id, stats));
}

void EventBus::emit_session_auto_stopped(std::string_view session_id, std::string_view reason,
                                         std::string_view message) {
  if (clients_.empty()) return;
  broadcast("session.auto_stopped", session_auto_stopped_payload(session_id, reason, message));
}

void EventBus::emit_pipeline_pressure(std::string_view state,
                                      const std::vector<std::string>& reasons,
                                      const base::Json& metrics, std::int64_t at_ms) {
  if (clients_.empty()) return;
  broadcast("pipeline.pressure", pipeline_pressure_payload(state, reasons, metrics, at_ms));
}

void EventBus::emit_pre_inject_unavailable(std::string_view message) {
  if (clients_.empty()) return;
  broadcast("pre_inject.unavailable", pre_inject_unavailable_payload(message));
}

void EventBus::emit_recording_saved(const RecordingSavedEvent& metadata) {
  if (clients_.empty()) return;
  broadcast("recording.saved", recording_saved_payload(metadata));
}

void EventBus::emit_recording_uploaded(const RecordingUploadedEvent& result) {
  if (clients_.empty()) return;
  broadcast("recording.uploaded", recording_uploaded_payload(result));
}

// Logs ids and the running count but not the dictated text, so what the user said stays out of the
// log.
void log_dropped_text_event(const InjectCommit& commit, std::int64_t dropped) {
  logger().warning("inject.commit dropped \u2014 no client connected (commit_id={}, session_id={}, dropped={})",
                   commit.commit_id, commit.session_id, dropped);
}

void log_dropped_text_event(const TurnReconcileEvent& reconcile, std::int64_t dropped) {
  logger().warning("inject.turn_reconcile dropped \u2014 no client connected (turn_order={}, session_id={}, "
                   "dropped={})",
                   reconcile.turn_order ? std::to_string(*reconcile.turn_order) : std::string("None"),
                   reconcile.session_id, dropped);
}

void EventBus::emit_inject_commit(const InjectCommit& commit) {
  if (clients_.empty()) {
    // Commits and reconciles share one counter: after two dropped commits, a dropped reconcile
    // logs dropped=3. The event is not kept for a later client, and since no envelope is built it
    // uses up no event id.
    log_dropped_text_event(commit, ++dropped_text_events_);
    return;
  }
  broadcast("inject.commit", inject_commit_event_payload(commit));
}

void EventBus::emit_turn_reconcile(const TurnReconcileEvent& reconcile) {
  if (clients_.empty()) {
    log_dropped_text_event(reconcile, ++dropped_text_events_);
    return;
  }
  broadcast("inject.turn_reconcile", turn_reconcile_payload(reconcile));
}

}  // namespace corvane
