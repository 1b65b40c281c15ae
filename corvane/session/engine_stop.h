#pragma once
// The engine's side of the two session stop phases: what phase one reads and
// changes of the engine (TeardownHost) and what the detached phase two uses
// of it (FinalizeHost), over the engine's per-concern state. The cut marks,
// for which the engine has no component, answer as absent. Include it only
// from corvane/session/engine_*.cpp.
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
  // (EngineServices::call_probe).
  using Probe = std::function<void(std::string_view call)>;
  EngineStopHost(Corvane::Impl& impl, Probe probe = {}) : impl_(impl), probe_(std::move(probe)) {}

  // -- TeardownHost ------------------------------------------------------------
  bool pipeline_running() const override;
  void mark_pipeline_stopped() override;
  void cancel_prime_capture() override;
  void begin_teardown() override;
  void end_teardown() override;
  StopAudioState audio_state() const override;
  boost::asio::awaitable<void> mic_warm_stop() override;
  void request_stt_tail_flush() override;
  boost::asio::awaitable<std::optional<JsonValue>> stop_phone_ingest() override;
  void clear_use_websocket_audio() override;
  void emit_audio_amplitude(double rms, double peak) override;
  SessionRecordingPort* recorder() override;
  std::shared_ptr<RecognitionClientView> recognition_client() override;
  std::shared_ptr<EmitWatchdogView> take_emit_watchdog() override;
  void cancel_dispatch_timers() override;
  void cancel_command_hold() override;
  std::vector<base::TaskHandle> session_tasks() override;
  void clear_session_tasks() override;
  void cancel_session_limits() override;
  std::shared_ptr<TurnTimingView> publish_stopping_turn_timing() override;
  std::optional<std::int64_t> defer_stop_flush() override;
  void flush_pending_on_stop() override;
  std::vector<base::TaskHandle> inflight_commit_tasks() const override;
  void reset_pending_after_stop() override;
  SessionClientSettings& session_settings() override;
  StopStatsSources stats_sources() override;
  std::shared_ptr<const CutMarkPressStatsView> take_cut_marks(
      const std::shared_ptr<RecognitionClientView>& client) override;
  void start_phase_two(SessionTeardownSnapshot snapshot) override;

  // -- FinalizeHost ------------------------------------------------------------
  void catch_up_pending_after_drain(const SessionTeardownSnapshot& snapshot) override;
  void emit_recording_saved(const RecordingMetadata& metadata) override;
  void emit_session_stats(const std::string& session_id, const base::Json& stats) override;
  void emit_pipeline_stopped(const std::string& session_id, const std::string& request_id) override;
  UploadState upload_state() const override;
  void start_upload(UploadRequest request) override;
  void after_recording_closed(std::shared_ptr<RecordingClosing> closing,
                              std::function<void(const RecordingMetadata&)> then) override;
  std::shared_ptr<TurnTimingView> current_turn_timing() const override;
  void release_stopping_turn_timing(const std::shared_ptr<TurnTimingView>& flushed) override;
  void take_finalized(const std::shared_ptr<RecognitionClientView>& client) override;

 private:
  void probe(std::string_view call) const {
    if (probe_) probe_(call);
  }

  Corvane::Impl& impl_;
  Probe probe_;
  std::weak_ptr<SttClient> viewed_client_;
  std::shared_ptr<RecognitionClientView> client_view_;
};

}  // namespace corvane
