#pragma once
// The first phase of a session stop: the fast hand-off that makes the
// engine's shared state safe for the next session at once, and captures what
// the stopped session's reporting still needs into a SessionTeardownSnapshot
// for the detached second phase (corvane/session_finalize.h).
//
// The phase is a function over an explicit set of collaborators
// (TeardownHost), which the orchestrator implements. Every step is guarded on
// its own: a step that fails is logged and the phase goes on, so a failure
// never leaves the session tasks running, the pending text unflushed, the
// recording open, the signed URLs in place or the stopped session without its
// second phase. Every wait has a bound; a stop request on the phase's task
// cuts the remaining waits short but still runs the remaining steps.
//
// Runs on the engine's event loop; log lines go to "corvane.engine".
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "base/secret.h"
#include "base/task_group.h"
#include "corvane/diagnostics/session_recording.h"
#include "corvane/records/session_stats.h"
#include "corvane/session/session_stop_views.h"

namespace corvane {

class SessionClientSettings;

// Bounds of the two stop phases' waits on work they do not control. The
// defaults are the engine's; tests shorten them.
struct StopTimings {
  double mic_warm_stop_wait_s = 2.0;        // the warm microphone stop on the audio thread
  double session_task_cancel_wait_s = 2.0;  // cancelled session tasks to end
  double phone_ingest_stop_wait_s = 2.0;    // the phone-audio worker's stop
  double commit_wait_s = 2.0;               // commits in flight to emit
  // The recognition task's drain when its client gives no budget of its own.
  double stt_drain_fallback_s = kDefaultSttStopWaitS;

  bool operator==(const StopTimings&) const = default;
};

// Carries a stopped session from the first stop phase to the second. Built
// once by phase one; afterwards only read. Holds task handles and secrets, so
// it is not comparable.
struct SessionTeardownSnapshot {
  std::string session_id = {};
  std::string request_id = {};  // "" when the stop had none
  // The engine's live statistics record of the session (the same object).
  std::shared_ptr<SessionStats> session_stats = {};
  JsonValue krisp_stats = {};  // an object; null reads as empty
  std::optional<RecordingMetadata> recorder_metadata = {};
  // Set when the recorder's writer still held the file at the stop: the
  // recording is reported and uploaded once it is closed.
  std::shared_ptr<RecordingClosing> recording_closing = {};
  std::optional<std::filesystem::path> wav_path = {};
  std::optional<std::filesystem::path> meta_path = {};
  base::Secret wav_signed_url = {};
  base::Secret meta_signed_url = {};
  base::TaskHandle stt_task = {};  // the session's "stt" task, left running
  std::vector<base::TaskHandle> inflight_commit_tasks = {};
  std::shared_ptr<EmitWatchdogView> emit_watchdog = {};
  std::shared_ptr<RecognitionClientView> stt_client_at_stop = {};
  std::shared_ptr<TurnTimingView> turn_timing = {};
  JsonValue extra_stats = {};  // an object; null reads as empty
  std::shared_ptr<const CutMarkPressStatsView> cut_marks = {};
  bool stop_flush_deferred = false;
  std::optional<std::string> krisp_nc_enabled_env = {};  // KRISP_NC_ENABLED at the stop
};

// The voice-activity figures read at stop.
struct VadStopStats {
  double speech_duration_ms = 0.0;
  std::int64_t audio_frames = 0;
  std::int64_t signal_frames = 0;
  double peak_energy = 0.0;
  std::int64_t silero_speech_frames = 0;
  std::int64_t first_speech_frame_ts_ms = 0;  // wall clock; 0 when none

  bool operator==(const VadStopStats&) const = default;
};

// The capture side as the stop reads it, once, before the microphone stop.
struct StopAudioState {
  bool phone_audio = false;  // the session takes its audio from the phone
  double post_stop_mic_keep_open_s = 0.0;

  bool operator==(const StopAudioState&) const = default;
};

// Everything the stopped session's statistics are built from, read in one
// go once the session's work has stopped. Absent parts are those the engine
// has no component for.
struct StopStatsSources {
  std::string session_id = {};
  // The engine's live statistics record of the session (the same object).
  std::shared_ptr<SessionStats> session_stats = {};
  std::optional<JsonValue> noise_canceller_stats = {};  // absent without a canceller
  bool mic_krisp_active = false;
  JsonValue krisp_diagnostics = {};
  std::optional<std::string> krisp_nc_enabled_env = {};  // KRISP_NC_ENABLED
  JsonValue spellcheck_audit_entries = {};  // a list of maps
  std::optional<JsonValue> phonetic_stats = {};  // absent without a corrector
  JsonValue structural_command_stats = {};
  JsonValue no_auto_punct_stats = {};
  std::optional<VadStopStats> vad_stats = {};  // absent without the pipeline
  std::int64_t first_token_ts_ms = 0;
  JsonValue session_arm_fields = {};
  // The loop-lag summary (whose reading writes its own log line) and the
  // pressure roll-up of the session.
  JsonValue loop_lag_summary = {};
  JsonValue pressure_summary = {};
};

// What phase one reads and changes of the engine, by concern, in the order
// the phase uses it. Each call may fail; phase one guards every one of them.
class TeardownHost {
 public:
  virtual ~TeardownHost() = default;

  // -- Run state and the hand-shake with a waiting start -----------------------
  virtual bool pipeline_running() const = 0;
  virtual void mark_pipeline_stopped() = 0;
  // Cancels the priming time-to-live timer and clears the priming flag.
  virtual void cancel_prime_capture() = 0;
  // Clears the teardown-complete signal and records the running phase-one
  // task (for session start's wait); end_teardown undoes both.
  virtual void begin_teardown() = 0;
  virtual void end_teardown() = 0;

  // -- Audio ------------------------------------------------------------------
  virtual StopAudioState audio_state() const = 0;
  // The microphone's stop with warm hold, run on the audio thread.
  virtual boost::asio::awaitable<void> mic_warm_stop() = 0;
  virtual void request_stt_tail_flush() = 0;
  // Stops the phone-audio worker off the loop and gives its statistics map;
  // absent when the worker did not run.
  virtual boost::asio::awaitable<std::optional<JsonValue>> stop_phone_ingest() = 0;
  virtual void clear_use_websocket_audio() = 0;
  virtual void emit_audio_amplitude(double rms, double peak) = 0;
  virtual SessionRecordingPort* recorder() = 0;  // null without recording

  // -- The session's work -------------------------------------------------------
  virtual std::shared_ptr<RecognitionClientView> recognition_client() = 0;
  // Detaches the session's emit watchdog from the engine.
  virtual std::shared_ptr<EmitWatchdogView> take_emit_watchdog() = 0;
  // Pause, soft-punctuation, command-continuation and word-count dispatch,
  // in that order.
  virtual void cancel_dispatch_timers() = 0;
  // Without emitting the held turn's deferred reconcile.
  virtual void cancel_command_hold() = 0;
  virtual std::vector<base::TaskHandle> session_tasks() = 0;
  virtual void clear_session_tasks() = 0;
  // The idle and duration limits of the session.
  virtual void cancel_session_limits() = 0;
  // Keeps the session's turn-timing tracker as the stopping one until phase
  // two flushes it, and gives it (null without one).
  virtual std::shared_ptr<TurnTimingView> publish_stopping_turn_timing() = 0;

  // -- Pending text -----------------------------------------------------------
  // When the stop flush should wait for the forced final, marks it deferred
  // and gives the pending word count; absent when the stop flushes.
  virtual std::optional<std::int64_t> defer_stop_flush() = 0;
  virtual void flush_pending_on_stop() = 0;
  virtual std::vector<base::TaskHandle> inflight_commit_tasks() const = 0;
  virtual void reset_pending_after_stop() = 0;

  // -- Client settings and statistics -----------------------------------------
  virtual SessionClientSettings& session_settings() = 0;
  virtual StopStatsSources stats_sources() = 0;
  // Builds the press's cut-mark counters and tells the superseded-take judge
  // to keep the tally for `client`'s remaining finals.
  virtual std::shared_ptr<const CutMarkPressStatsView> take_cut_marks(
      const std::shared_ptr<RecognitionClientView>& client) = 0;

  // -- Hand-off ---------------------------------------------------------------
  // Starts phase two as the detached task "session_finalize".
  virtual void start_phase_two(SessionTeardownSnapshot snapshot) = 0;
};

// The first stop phase. `self` is the token of the task that runs it (a
// session start that waited too long cancels it): its cancellation cuts the
// remaining waits short, the remaining steps still run, and the phase then
// ends with the cancellation error.
boost::asio::awaitable<void> stop_pipeline_phase_one(TeardownHost& host, std::string request_id,
                                                     base::CancelToken self = {}, StopTimings timings = {});

// -- Pieces of the phase, exposed for their own tests ---------------------------

// The noise-cancellation statistics of a stopping session.
base::Json krisp_stats_at_stop(const std::optional<JsonValue>& canceller_stats, bool mic_krisp_active,
                               const base::Json& diagnostics,
                               const std::optional<std::string>& krisp_nc_enabled_env);

// The audit entries sorted by ("emit_seq", "started_at_ms"), missing counting
// as 0, stable.
std::vector<JsonValue> sorted_spellcheck_audit(const base::Json& entries);

}  // namespace corvane
