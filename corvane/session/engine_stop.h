#pragma once
// The engine's side of the two session stop phases: what phase one reads and
// changes of the engine (TeardownHost) and what the detached phase two uses
// of it (FinalizeHost). Parts the engine has no component for (emit
// watchdog, turn timing, command hold, dispatch timers, cut marks, pending
// text) answer as absent or empty. Include it only from
// corvane/engine_*.cpp.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/session/engine.h"
#include "corvane/session/session_finalize.h"
#include "corvane/session/session_teardown.h"

namespace corvane {

class SttClient;

class EngineStopHost final : public TeardownHost, public FinalizeHost {
 public:
  // `probe`, when set, is called with each call's name before the call
  // (EngineServices::stop_call_probe).
  using Probe = std::function<void(std::string_view call)>;
  EngineStopHost(Corvane::Impl& impl, Probe probe = {}) : impl_(impl), probe_(std::move(probe)) {}

  // -- TeardownHost ------------------------------------------------------------
  bool pipeline_running() const override;
  void mark_pipeline_stopped() override;
  void cancel_prime_capture() override;
  void begin_teardown() override;
  void end_teardown() override;
  std::shared_ptr<EmitWatchdogView> take_emit_watchdog() override;
  bool use_websocket_audio() const override;
  double post_stop_mic_keep_open_s() const override;
  boost::asio::awaitable<void> mic_warm_stop() override;
  void request_stt_tail_flush() override;
  std::shared_ptr<RecognitionClientView> recognition_client() override;
  void cancel_dispatch_timers() override;
  void cancel_command_hold() override;
  std::vector<base::TaskHandle> session_tasks() override;
  void clear_session_tasks() override;
  void cancel_session_limits() override;
  std::shared_ptr<TurnTimingView> turn_timing() override;
  void publish_stopping_turn_timing(std::shared_ptr<TurnTimingView> tracker) override;
  bool phone_ingest_running() const override;
  boost::asio::awaitable<JsonValue> stop_phone_ingest() override;
  bool should_defer_stop_flush() override;
  std::int64_t pending_word_count() const override;
  void set_stop_flush_deferred() override;
  void flush_pending_on_stop() override;
  std::vector<base::TaskHandle> inflight_commit_tasks() const override;
  void reset_pending_after_stop() override;
  void clear_use_websocket_audio() override;
  void emit_audio_amplitude(double rms, double peak) override;
  SessionRecordingPort* recorder() override;
  SessionClientSettings& session_settings() override;
  std::string session_id() const override;
  std::shared_ptr<SessionStats> session_stats() override;
  std::optional<JsonValue> noise_canceller_stats() const override;
  bool mic_krisp_active() const override;
  JsonValue krisp_diagnostics() const override;
  std::optional<std::string> getenv(std::string_view name) const override;
  JsonValue spellcheck_audit_entries() const override;
  std::optional<JsonValue> phonetic_stats() const override;
  JsonValue structural_command_stats() const override;
  JsonValue no_auto_punct_stats() const override;
  std::optional<VadStopStats> vad_stats() const override;
  std::int64_t first_token_ts_ms() const override;
  JsonValue session_arm_fields() const override;
  std::shared_ptr<const CutMarkPressStatsView> take_cut_marks(
      const std::shared_ptr<RecognitionClientView>& client) override;
  JsonValue loop_lag_summary(const std::string&) override;
  JsonValue pressure_summary() const override;
  void start_phase_two(SessionTeardownSnapshot snapshot) override;

  // -- FinalizeHost ------------------------------------------------------------
  void catch_up_pending_after_drain(const SessionTeardownSnapshot& snapshot) override;
  void emit_recording_saved(const RecordingMetadata& metadata) override;
  void emit_session_stats(const std::string& session_id, const base::Json& stats) override;
  void emit_pipeline_stopped(const std::string& session_id, const std::string& request_id) override;
  bool has_uploader() const override;
  bool record_sessions() const override;
  void start_upload(UploadRequest request) override;
  std::shared_ptr<TurnTimingView> current_turn_timing() const override;
  std::shared_ptr<TurnTimingView> stopping_turn_timing() const override;
  void clear_stopping_turn_timing() override;
  void take_finalized(const std::shared_ptr<RecognitionClientView>& client) override;

 private:
  void probe(std::string_view call) const {
    if (probe_) probe_(call);
  }

  Corvane::Impl& impl_;
  Probe probe_;
  std::shared_ptr<TurnTimingView> stopping_turn_timing_;
  std::weak_ptr<SttClient> viewed_client_;
  std::shared_ptr<RecognitionClientView> client_view_;
};

}  // namespace corvane
