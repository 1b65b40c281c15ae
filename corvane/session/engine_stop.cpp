// The engine as host of the two session stop phases. Every call names itself
// to the probe first, so that tests can make any one of them fail; the flag
// read that decides whether there is a session to stop at all is not probed.
#include <utility>  // before Asio: Boost 1.74 misses it

#include "corvane/session/engine_stop.h"

#include "base/failure.h"
#include "corvane/diagnostics/recording_upload.h"
#include "corvane/diagnostics/session_recording.h"
#include "corvane/session/engine_impl.h"

namespace corvane {

using engine_detail::logger;

namespace {

// The engine's recognition client as the stop sees it.
class SttClientStopView final : public RecognitionClientView {
 public:
  explicit SttClientStopView(std::shared_ptr<SttClient> client) : client_(std::move(client)) {}
  void request_stop() override { client_->request_stop(); }
  bool uses_sync_slices() const override { return client_->uses_sync_slices(); }
  std::optional<double> stop_task_wait_s() const override { return client_->stop_task_wait_s(); }
  void flush_holdback_on_stop() override { client_->flush_holdback_on_stop(); }
  std::optional<double> last_activity_monotonic() const override { return client_->last_activity_monotonic(); }

 private:
  std::shared_ptr<SttClient> client_;
};

}  // namespace

// -- TeardownHost --------------------------------------------------------------

bool EngineStopHost::pipeline_running() const { return impl_.lifecycle.pipeline_running; }

void EngineStopHost::mark_pipeline_stopped() {
  probe("mark_pipeline_stopped");
  impl_.lifecycle.pipeline_running = false;
}

void EngineStopHost::cancel_prime_capture() {
  probe("cancel_prime_capture");
  impl_.cancel_prime_capture_ttl();
  impl_.audio.capture_primed = false;
}

void EngineStopHost::begin_teardown() {
  probe("begin_teardown");
  impl_.stopping.teardown_complete.clear();
}

void EngineStopHost::end_teardown() {
  probe("end_teardown");
  impl_.stopping.teardown_complete.set();
  impl_.stopping.teardown_token.reset();
}

std::shared_ptr<EmitWatchdogView> EngineStopHost::take_emit_watchdog() {
  probe("take_emit_watchdog");
  return nullptr;
}

bool EngineStopHost::use_websocket_audio() const {
  probe("use_websocket_audio");
  return impl_.audio.use_websocket_audio;
}

double EngineStopHost::post_stop_mic_keep_open_s() const {
  probe("post_stop_mic_keep_open_s");
  return impl_.audio.post_stop_mic_keep_open_s;
}

boost::asio::awaitable<void> EngineStopHost::mic_warm_stop() {
  probe("mic_warm_stop");
  MicCapture* const capture = impl_.audio.mic.get();
  co_await impl_.run_on_audio_thread([capture] { capture->stop(true); });
}

void EngineStopHost::request_stt_tail_flush() { probe("request_stt_tail_flush"); }

std::shared_ptr<RecognitionClientView> EngineStopHost::recognition_client() {
  probe("recognition_client");
  if (!impl_.recognition.stt_client) return nullptr;
  // One view per client, so that the stopped client compares equal to
  // itself wherever the stop hands it on.
  if (viewed_client_.lock() != impl_.recognition.stt_client) {
    client_view_ = std::make_shared<SttClientStopView>(impl_.recognition.stt_client);
    viewed_client_ = impl_.recognition.stt_client;
  }
  return client_view_;
}

void EngineStopHost::cancel_dispatch_timers() { probe("cancel_dispatch_timers"); }
void EngineStopHost::cancel_command_hold() { probe("cancel_command_hold"); }

std::vector<base::TaskHandle> EngineStopHost::session_tasks() {
  probe("session_tasks");
  return impl_.lifecycle.tasks;
}

void EngineStopHost::clear_session_tasks() {
  probe("clear_session_tasks");
  impl_.lifecycle.tasks.clear();
}

void EngineStopHost::cancel_session_limits() {
  probe("cancel_session_limits");
  impl_.presence.limits->on_session_stopping();
}

std::shared_ptr<TurnTimingView> EngineStopHost::turn_timing() {
  probe("turn_timing");
  return nullptr;
}

void EngineStopHost::publish_stopping_turn_timing(std::shared_ptr<TurnTimingView> tracker) {
  probe("publish_stopping_turn_timing");
  stopping_turn_timing_ = std::move(tracker);
}

bool EngineStopHost::phone_ingest_running() const {
  probe("phone_ingest_running");
  return impl_.audio.ws_audio_ingest->is_running();
}

boost::asio::awaitable<JsonValue> EngineStopHost::stop_phone_ingest() {
  probe("stop_phone_ingest");
  audio::WebSocketAudioIngest* const ingest = impl_.audio.ws_audio_ingest.get();
  const double timeout_s = impl_.timings.ingest_stop_timeout_s;
  // Not cancellable: the worker's stop must end before anything else
  // touches the ingest. The ingest keeps no statistics of its own.
  co_return co_await impl_.run_blocking<JsonValue>([ingest, timeout_s] {
    ingest->stop(timeout_s);
    return JsonValue(base::Json::object());
  });
}

bool EngineStopHost::should_defer_stop_flush() {
  probe("should_defer_stop_flush");
  return false;
}

std::int64_t EngineStopHost::pending_word_count() const {
  probe("pending_word_count");
  return 0;
}

void EngineStopHost::set_stop_flush_deferred() {
  probe("set_stop_flush_deferred");
  impl_.stopping.stop_flush_deferred = true;
}

void EngineStopHost::flush_pending_on_stop() { probe("flush_pending_on_stop"); }

std::vector<base::TaskHandle> EngineStopHost::inflight_commit_tasks() const {
  probe("inflight_commit_tasks");
  return {};
}

void EngineStopHost::reset_pending_after_stop() { probe("reset_pending_after_stop"); }

void EngineStopHost::clear_use_websocket_audio() {
  probe("clear_use_websocket_audio");
  impl_.audio.use_websocket_audio = false;
}

void EngineStopHost::emit_audio_amplitude(double rms, double peak) {
  probe("emit_audio_amplitude");
  impl_.event_bus->emit_audio_amplitude(rms, peak);
}

SessionRecordingPort* EngineStopHost::recorder() {
  probe("recorder");
  return impl_.audio.recorder.get();
}

SessionClientSettings& EngineStopHost::session_settings() {
  probe("session_settings");
  return impl_;
}

std::string EngineStopHost::session_id() const {
  probe("session_id");
  return impl_.session.session_id;
}

std::shared_ptr<SessionStats> EngineStopHost::session_stats() {
  probe("session_stats");
  return impl_.reporting.session_stats;
}

std::optional<JsonValue> EngineStopHost::noise_canceller_stats() const {
  probe("noise_canceller_stats");
  return std::nullopt;
}

bool EngineStopHost::mic_krisp_active() const {
  probe("mic_krisp_active");
  return impl_.audio.mic->krisp_active();
}

JsonValue EngineStopHost::krisp_diagnostics() const {
  probe("krisp_diagnostics");
  return impl_.audio.krisp_diagnostics;
}

std::optional<std::string> EngineStopHost::getenv(std::string_view name) const {
  probe("getenv");
  if (!impl_.services.getenv) return std::nullopt;
  return impl_.services.getenv(name);
}

JsonValue EngineStopHost::spellcheck_audit_entries() const {
  probe("spellcheck_audit_entries");
  return base::Json::array();
}

std::optional<JsonValue> EngineStopHost::phonetic_stats() const {
  probe("phonetic_stats");
  return std::nullopt;
}

JsonValue EngineStopHost::structural_command_stats() const {
  probe("structural_command_stats");
  return base::Json::object();
}

JsonValue EngineStopHost::no_auto_punct_stats() const {
  probe("no_auto_punct_stats");
  return base::Json::object();
}

std::optional<VadStopStats> EngineStopHost::vad_stats() const {
  probe("vad_stats");
  return std::nullopt;
}

std::int64_t EngineStopHost::first_token_ts_ms() const {
  probe("first_token_ts_ms");
  return impl_.recognition.first_token_ts_ms;
}

JsonValue EngineStopHost::session_arm_fields() const {
  probe("session_arm_fields");
  return base::Json::object();
}

std::shared_ptr<const CutMarkPressStatsView> EngineStopHost::take_cut_marks(
    const std::shared_ptr<RecognitionClientView>&) {
  probe("take_cut_marks");
  return nullptr;
}

JsonValue EngineStopHost::loop_lag_summary(const std::string&) {
  probe("loop_lag_summary");
  return base::Json::object();
}

JsonValue EngineStopHost::pressure_summary() const {
  probe("pressure_summary");
  return base::Json::object();
}

void EngineStopHost::start_phase_two(SessionTeardownSnapshot snapshot) {
  // The identifiers survive a failed hand-off, which still owes the app
  // its `pipeline.stopped`.
  const std::string session_id = snapshot.session_id;
  const std::string request_id = snapshot.request_id;
  try {
    probe("start_phase_two");
    auto shared = std::make_shared<SessionTeardownSnapshot>(std::move(snapshot));
    // The task keeps the host alive for as long as it runs.
    std::shared_ptr<EngineStopHost> host = impl_.stopping.stop_host;
    impl_.stopping.finalize_tasks.spawn("session_finalize", [host, shared](base::CancelToken self) {
      return finalize_stopped_session(*host, std::move(*shared), std::move(self));
    });
  } catch (...) {
    logger().error("Stopped-session finalisation could not start; sending pipeline.stopped without stats\n{}",
                   base::describe_failure(std::current_exception()));
    impl_.event_bus->emit_pipeline_stopped(session_id, request_id);
  }
}

// -- FinalizeHost --------------------------------------------------------------

void EngineStopHost::catch_up_pending_after_drain(const SessionTeardownSnapshot&) {
  probe("catch_up_pending_after_drain");
}

void EngineStopHost::emit_recording_saved(const RecordingMetadata& metadata) {
  probe("emit_recording_saved");
  impl_.event_bus->emit_recording_saved(recording_saved_event(metadata));
}

void EngineStopHost::emit_session_stats(const std::string& session_id, const base::Json& stats) {
  probe("emit_session_stats");
  impl_.event_bus->emit_session_stats(session_id, stats);
}

void EngineStopHost::emit_pipeline_stopped(const std::string& session_id, const std::string& request_id) {
  probe("emit_pipeline_stopped");
  impl_.event_bus->emit_pipeline_stopped(session_id, request_id);
}

bool EngineStopHost::has_uploader() const {
  probe("has_uploader");
  return impl_.reporting.uploads && impl_.reporting.uploads->has_uploader();
}

bool EngineStopHost::record_sessions() const {
  probe("record_sessions");
  return impl_.reporting.record_sessions;
}

void EngineStopHost::start_upload(UploadRequest request) {
  probe("start_upload");
  if (impl_.reporting.uploads) impl_.reporting.uploads->start(std::move(request));
}

std::shared_ptr<TurnTimingView> EngineStopHost::current_turn_timing() const {
  probe("current_turn_timing");
  return nullptr;
}

std::shared_ptr<TurnTimingView> EngineStopHost::stopping_turn_timing() const {
  probe("stopping_turn_timing");
  return stopping_turn_timing_;
}

void EngineStopHost::clear_stopping_turn_timing() {
  probe("clear_stopping_turn_timing");
  stopping_turn_timing_.reset();
}

void EngineStopHost::take_finalized(const std::shared_ptr<RecognitionClientView>&) { probe("take_finalized"); }

}  // namespace corvane
