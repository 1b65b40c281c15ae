// The engine as host of the two session stop phases.
#include <utility>  // before Asio: Boost 1.74 misses it

#include "corvane/engine_stop.h"

#include "corvane/engine_impl.h"
#include "corvane/recording_upload.h"
#include "corvane/session_recording.h"

namespace corvane {

namespace {

// The engine's recognition client as the stop sees it.
class SttClientStopView final : public RecognitionClientView {
 public:
  explicit SttClientStopView(std::shared_ptr<SttClient> client) : client_(std::move(client)) {}
  void request_stop() override { client_->request_stop(); }
  bool uses_sync_slices() const override { return client_->uses_sync_slices(); }
  std::optional<double> stop_task_wait_s() const override { return client_->stop_task_wait_s(); }

 private:
  std::shared_ptr<SttClient> client_;
};

}  // namespace

bool EngineStopHost::pipeline_running() const { return impl_.pipeline_running; }
void EngineStopHost::mark_pipeline_stopped() { impl_.pipeline_running = false; }

void EngineStopHost::cancel_prime_capture() {
  impl_.cancel_prime_capture_ttl();
  impl_.capture_primed = false;
}

void EngineStopHost::begin_teardown() { impl_.teardown_complete.clear(); }

void EngineStopHost::end_teardown() {
  impl_.teardown_complete.set();
  impl_.teardown_token.reset();
}

bool EngineStopHost::use_websocket_audio() const { return impl_.use_websocket_audio; }
double EngineStopHost::post_stop_mic_keep_open_s() const { return impl_.post_stop_mic_keep_open_s; }

boost::asio::awaitable<void> EngineStopHost::mic_warm_stop() {
  MicCapture* const capture = impl_.mic.get();
  co_await impl_.run_on_audio_thread([capture] { capture->stop(true); });
}

std::shared_ptr<RecognitionClientView> EngineStopHost::recognition_client() {
  if (!impl_.stt_client) return nullptr;
  return std::make_shared<SttClientStopView>(impl_.stt_client);
}

std::vector<base::TaskHandle> EngineStopHost::session_tasks() { return impl_.tasks; }
void EngineStopHost::clear_session_tasks() { impl_.tasks.clear(); }

void EngineStopHost::cancel_session_limits() { impl_.limits->on_session_stopping(); }

void EngineStopHost::publish_stopping_turn_timing(std::shared_ptr<TurnTimingView> tracker) {
  stopping_turn_timing_ = std::move(tracker);
}

bool EngineStopHost::phone_ingest_running() const { return impl_.ws_audio_ingest->is_running(); }

boost::asio::awaitable<JsonValue> EngineStopHost::stop_phone_ingest() {
  audio::WebSocketAudioIngest* const ingest = impl_.ws_audio_ingest.get();
  const double timeout_s = impl_.timings.ingest_stop_timeout_s;
  // Not cancellable: the worker's stop must end before anything else
  // touches the ingest. The ingest keeps no statistics of its own.
  co_return co_await impl_.run_blocking<JsonValue>([ingest, timeout_s] {
    ingest->stop(timeout_s);
    return JsonValue(base::Json::object());
  });
}

void EngineStopHost::set_stop_flush_deferred() { impl_.stop_flush_deferred = true; }
void EngineStopHost::clear_use_websocket_audio() { impl_.use_websocket_audio = false; }
void EngineStopHost::emit_audio_amplitude(double rms, double peak) { impl_.event_bus->emit_audio_amplitude(rms, peak); }
SignedUrlHolder& EngineStopHost::signed_urls() { return impl_; }
std::string EngineStopHost::session_id() const { return impl_.session.session_id; }
std::shared_ptr<SessionStats> EngineStopHost::session_stats() { return impl_.session_stats; }
bool EngineStopHost::mic_krisp_active() const { return impl_.mic->krisp_active(); }
JsonValue EngineStopHost::krisp_diagnostics() const { return impl_.krisp_diagnostics; }

std::optional<std::string> EngineStopHost::getenv(std::string_view name) const {
  if (!impl_.services.getenv) return std::nullopt;
  return impl_.services.getenv(name);
}

JsonValue EngineStopHost::spellcheck_audit_entries() const { return base::Json::array(); }
JsonValue EngineStopHost::structural_command_stats() const { return base::Json::object(); }
JsonValue EngineStopHost::no_auto_punct_stats() const { return base::Json::object(); }
std::int64_t EngineStopHost::first_token_ts_ms() const { return impl_.first_token_ts_ms; }
JsonValue EngineStopHost::session_arm_fields() const { return base::Json::object(); }
JsonValue EngineStopHost::loop_lag_summary(const std::string&) { return base::Json::object(); }
JsonValue EngineStopHost::pressure_summary() const { return base::Json::object(); }

void EngineStopHost::start_phase_two(SessionTeardownSnapshot snapshot) {
  auto shared = std::make_shared<SessionTeardownSnapshot>(std::move(snapshot));
  // The task keeps the host alive for as long as it runs.
  std::shared_ptr<EngineStopHost> host = impl_.stop_host;
  impl_.finalize_tasks.spawn("session_finalize", [host, shared](base::CancelToken self) {
    return finalize_stopped_session(*host, std::move(*shared), std::move(self));
  });
}

void EngineStopHost::emit_recording_saved(const RecordingMetadata& metadata) {
  impl_.event_bus->emit_recording_saved(recording_saved_event(metadata));
}
void EngineStopHost::emit_session_stats(const std::string& session_id, const base::Json& stats) {
  impl_.event_bus->emit_session_stats(session_id, stats);
}
void EngineStopHost::emit_pipeline_stopped(const std::string& session_id, const std::string& request_id) {
  impl_.event_bus->emit_pipeline_stopped(session_id, request_id);
}
bool EngineStopHost::has_uploader() const { return impl_.uploads && impl_.uploads->has_uploader(); }
bool EngineStopHost::record_sessions() const { return impl_.record_sessions; }
void EngineStopHost::start_upload(UploadRequest request) {
  if (impl_.uploads) impl_.uploads->start(std::move(request));
}

}  // namespace corvane
