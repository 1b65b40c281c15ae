// The engine as host of the two session stop phases. Every call names itself
// to the probe first, so that tests can make any one of them fail; the flag
// read that decides whether there is a session to stop at all is not probed.
#include "corvane/session/engine_stop.h"

#include "base/failure.h"
#include "base/json.h"
#include "corvane/commit/commit_intake.h"
#include "corvane/diagnostics/recording_upload.h"
#include "corvane/diagnostics/session_recording.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_commit_profile.h"
#include "corvane/session/engine_cut_marks.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_tokens.h"
#include "corvane/session/engine_turn_reconcile.h"

namespace corvane {

using engine_detail::logger;

namespace {

// The engine's recognition client as the stop sees it.
class SttClientStopView final : public RecognitionClientView {
 public:
  // Takes shared ownership, so the client outlives its place in the engine for as long as someone
  // holds this view. The client must not be null: the forwarding methods dereference it unchecked,
  // and recognition_client() returns before building a view when there is none.
  explicit SttClientStopView(std::shared_ptr<SttClient> client) : client_(std::move(client)) {}
  void request_stop() override { client_->request_stop(); }
  bool uses_sync_slices() const override { return client_->uses_sync_slices(); }
  std::optional<double> stop_task_wait_s() const override { return client_->stop_task_wait_s(); }
  void flush_holdback_on_stop() override { client_->flush_holdback_on_stop(); }
  std::optional<double> last_activity_monotonic() const override { return client_->last_activity_monotonic(); }
  std::optional<SttLatencyFigures> latency_telemetry() const override { return client_->latency_telemetry(); }
  // Borrowed pointer, valid only while this view or another owner keeps the client;
  // shared_client() is for callers that need to hold on to it.
  const SttClient* client() const { return client_.get(); }
  const std::shared_ptr<SttClient>& shared_client() const { return client_; }

 private:
  std::shared_ptr<SttClient> client_;
};

// A stopped press's "cut_marks" block, over the live objects it was
// counted into until its statistics are sent.
class PressCutMarks final : public CutMarkPressStatsView {
 public:
  // Owns the block by value, while as_dict() builds the JSON only when asked. Counts that still
  // arrive in the objects behind the block can therefore show up until that call.
  explicit PressCutMarks(CutMarkPressStats block) : block_(std::move(block)) {}
  base::Json as_dict() const override { return block_.as_dict(); }

 private:
  CutMarkPressStats block_;
};

// Gives null both for a null client and for a view of some other class, so callers need just one
// check before they use the engine's own client.
const SttClientStopView* stop_view_of(const std::shared_ptr<RecognitionClientView>& client) {
  return dynamic_cast<const SttClientStopView*>(client.get());
}

}  // namespace

// -- TeardownHost --------------------------------------------------------------

bool EngineStopHost::pipeline_running() const { return impl_.lifecycle.pipeline_running; }

void EngineStopHost::mark_pipeline_stopped() {
  // The probe comes before the change, so a probe that throws leaves the flag as it was.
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
  // Opens the span that end_teardown() closes: from here until that call, teardown_complete reads
  // as not set.
  impl_.stopping.teardown_complete.clear();
}

void EngineStopHost::end_teardown() {
  probe("end_teardown");
  // Counterpart of begin_teardown(). Without this call the event would stay cleared, and the token
  // would stay held.
  impl_.stopping.teardown_complete.set();
  impl_.stopping.teardown_token.reset();
}




StopAudioState EngineStopHost::audio_state() const {
  probe("audio_state");
  // Returned by value, so a state read before clear_use_websocket_audio() still tells which audio
  // source the session had.
  return StopAudioState{impl_.audio.use_websocket_audio, impl_.audio.post_stop_mic_keep_open_s};
}

boost::asio::awaitable<void> EngineStopHost::mic_warm_stop() {
  // An asio awaitable starts suspended, so the probe runs, and may throw, when the result is
  // awaited and not when this method is called. The same goes for stop_phone_ingest().
  probe("mic_warm_stop");
  co_await impl_.stop_mic_on_audio_thread(true);
}

void EngineStopHost::request_stt_tail_flush() {
  probe("request_stt_tail_flush");
  impl_.audio.ring_buffer.request_stt_tail_flush();
}

boost::asio::awaitable<std::optional<JsonValue>> EngineStopHost::stop_phone_ingest() {
  probe("stop_phone_ingest");
  // The worker borrows this raw pointer, so the engine must keep the ingest in place until the
  // blocking call has returned.
  audio::WebSocketAudioIngest* const ingest = impl_.audio.ws_audio_ingest.get();
  // Nothing is stopped and no figures are read for an ingest that isn't running; the caller sees
  // nullopt rather than a block of stats.
  if (!ingest->is_running()) co_return std::nullopt;
  // Copied out here, so the worker lambda touches only the ingest and a plain number, not the
  // engine's state.
  const double timeout_s = impl_.timings.ingest_stop_timeout_s;
  // Not cancellable: the worker's stop must end before anything else
  // touches the ingest.
  co_return co_await impl_.run_blocking<std::optional<JsonValue>>([ingest, timeout_s] {
    ingest->stop(timeout_s);
    // Read after stop() has returned, so that the figures take in whatever the stop itself
    // changed.
    return std::optional<JsonValue>(ingest->stats());
  });
}

std::shared_ptr<RecognitionClientView> EngineStopHost::recognition_client() {
  probe("recognition_client");
  if (!impl_.recognition.stt_client) return nullptr;
  // One view per client, so that the stopped client compares equal to
  // itself wherever the stop hands it on.
  if (viewed_client_.lock() != impl_.recognition.stt_client) {
    // Replaces the cached view only when the engine's client differs from the viewed one. Calls
    // made with clients A, A, B return views 1, 1, 2, and a holder of view 1 keeps it and client
    // A. The cached view also holds its client strongly, so a client dropped by the engine lives
    // on here until the next replacement or the host's end.
    client_view_ = std::make_shared<SttClientStopView>(impl_.recognition.stt_client);
    viewed_client_ = impl_.recognition.stt_client;
  }
  return client_view_;
}

std::shared_ptr<EmitWatchdogView> EngineStopHost::take_emit_watchdog() {
  probe("take_emit_watchdog");
  if (!impl_.commit_path) return nullptr;
  // Null is a normal answer, as when the engine has no commit path.
  return impl_.commit_path->detach_watchdog();
}

// A timer or hold left running would act on the next session's buffer.
void EngineStopHost::cancel_dispatch_timers() {
  probe("cancel_dispatch_timers");
  // The scheduler belongs to the token path, so without one there is no timer to cancel.
  if (!impl_.token_path) return;
  DispatchScheduler& scheduler = impl_.token_path->scheduler();
  scheduler.cancel_pause_dispatch();
  scheduler.cancel_soft_punct_dispatch();
  scheduler.cancel_command_continuation_dispatch();
  scheduler.cancel_word_count_dispatch();
}

// The held turn gets no reconcile: the stop ends it.
void EngineStopHost::cancel_command_hold() {
  probe("cancel_command_hold");
  if (impl_.token_path) impl_.token_path->command_hold().cancel(false);
}

std::vector<base::TaskHandle> EngineStopHost::session_tasks() {
  probe("session_tasks");
  // Hands out a copy of the list, so a caller can go on working with these handles after
  // clear_session_tasks() has emptied the engine's own.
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








std::shared_ptr<TurnTimingView> EngineStopHost::publish_stopping_turn_timing() {
  probe("publish_stopping_turn_timing");
  return impl_.turn_timings.publish_stopping();
}

std::optional<std::int64_t> EngineStopHost::defer_stop_flush() {
  probe("defer_stop_flush");
  return impl_.commit_side->stop_flush.defer_stop_flush();
}

void EngineStopHost::flush_pending_on_stop() {
  probe("flush_pending_on_stop");
  impl_.commit_side->stop_flush.flush_pending_on_stop();
}

// A turn's reconcile leaves through the same ordered emission as its
// commits: one that the drain's last final starts must reach the app before
// pipeline.stopped, or the turn keeps the words it was typed with.
std::vector<base::TaskHandle> EngineStopHost::inflight_commit_tasks() const {
  probe("inflight_commit_tasks");
  // Without a commit path the answer is empty, and reconcile tasks are not looked for either.
  if (!impl_.commit_path) return {};
  std::vector<base::TaskHandle> tasks = impl_.commit_path->inflight_commit_tasks();
  for (const base::TaskHandle& task : impl_.lifecycle.session_tasks.tasks()) {
    // The session's task list holds other work too, so the name picks out reconciles, and finished
    // ones are left out. With two commits in flight and session tasks of one running reconcile,
    // one finished reconcile and one unrelated task, the result has three handles, commits first.
    if (task.name() == kTurnReconcileTaskName && !task.done()) tasks.push_back(task);
  }
  return tasks;
}

void EngineStopHost::reset_pending_after_stop() {
  probe("reset_pending_after_stop");
  impl_.commit_side->stop_flush.reset_pending_after_stop();
}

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
  // Borrowed, and null when the engine holds no recorder.
  return impl_.audio.recorder.get();
}

SessionClientSettings& EngineStopHost::session_settings() {
  probe("session_settings");
  // The engine state itself serves as the settings interface, so the caller gets a live reference:
  // what it changes there changes the engine, not a copy.
  return impl_;
}














StopStatsSources EngineStopHost::stats_sources() {
  probe("stats_sources");
  // Parts the engine may lack are tested first and otherwise keep their default or a zero block.
  // The mic, VAD pipeline, buffer manager, post processor, loop lag and pressure monitor are used
  // unchecked, so they must exist when this is called.
  StopStatsSources sources;
  sources.session_id = impl_.session.session_id;
  sources.session_stats = impl_.reporting.session_stats;
  if (impl_.audio.krisp_nc) sources.noise_canceller_stats = JsonValue(impl_.audio.krisp_nc->stats());
  sources.mic_krisp_active = impl_.audio.mic->krisp_active();
  sources.krisp_diagnostics = impl_.audio.krisp_diagnostics;
  sources.krisp_nc_enabled_env = impl_.services.getenv("KRISP_NC_ENABLED");
  sources.spellcheck_audit_entries = impl_.reporting.spellcheck_audit.to_list();
  if (impl_.text.phonetic_corrector) sources.phonetic_stats = impl_.text.phonetic_corrector->stats_dict();
  if (const PauseClassifier* vad = impl_.audio.vad_pipeline->classifier()) {
    // The values are matched by position, so their order has to follow VadStopStats.
    sources.vad_stats = VadStopStats{static_cast<double>(vad->speech_duration_ms()), vad->audio_frames(),
                                     vad->signal_frames(), vad->peak_energy(), vad->silero_speech_frames(),
                                     vad->first_speech_frame_ts_ms()};
  }
  // "leaked" must stay zero: a list sentinel reached a commit as control
  // characters and the commit-time guard scrubbed it.
  base::Json structural = base::Json::object();
  for (const auto& [key, count] : impl_.text.buffer_mgr->list_sentinel_stats()) structural[key] = count;
  // Written as 0 without a token path, so the key is present either way.
  structural["structural_commands_isolated"] =
      impl_.token_path ? impl_.token_path->isolator().structural_commands_isolated() : 0;
  const CommitPostProcessor& post_processor = *impl_.text.post_processor;
  structural["pause_punct_stripped"] = post_processor.pause_punct_stripped;
  structural["pause_period_restored"] = post_processor.pause_period_restored;
  structural["boundary_decisions"] = post_processor.boundary_decisions;
  sources.structural_command_stats = std::move(structural);
  // Without a commit side, a freshly constructed set of stats is reported, so the block is still
  // there with its initial values.
  sources.no_auto_punct_stats = impl_.commit_side ? impl_.commit_side->pre_inject_stats()->to_dict()
                                                   : PreInjectFormatStats().to_dict();
  sources.first_token_ts_ms = impl_.recognition.first_token_ts_ms;
  sources.session_arm_fields = session_arm_fields(impl_).to_json();
  sources.loop_lag_summary = impl_.reporting.loop_lag->log_summary(impl_.session.session_id);
  sources.pressure_summary = impl_.reporting.pressure_monitor->summary();
  return sources;
}

std::shared_ptr<const CutMarkPressStatsView> EngineStopHost::take_cut_marks(
    const std::shared_ptr<RecognitionClientView>& client) {
  probe("take_cut_marks");
  if (!impl_.cut_marks) return nullptr;
  // Stays null when the client is absent or not the engine's own view, and take_stopped() is still
  // called then. Otherwise it shares ownership of the client with its type erased, so while it is
  // held, no new client can turn up at the same address and be mistaken for this one.
  std::shared_ptr<const void> identity;
  if (const SttClientStopView* view = stop_view_of(client)) identity = view->shared_client();
  return std::make_shared<PressCutMarks>(
      impl_.cut_marks->take_stopped(std::move(identity), impl_.text.post_processor->seam_mark_prepended));
}



void EngineStopHost::start_phase_two(SessionTeardownSnapshot snapshot) {
  probe("start_phase_two");
  // The lambda below isn't mutable, so it could not move out of a snapshot captured by value.
  // Through the shared pointer it can, which also means that the callable is good for a single
  // run.
  auto shared = std::make_shared<SessionTeardownSnapshot>(std::move(snapshot));
  // The task keeps the host alive for as long as it runs.
  std::shared_ptr<EngineStopHost> host = impl_.stopping.stop_host;
  // Copied into the task, so later changes to the engine's timings don't reach a phase two already
  // started.
  const StopTimings timings = impl_.timings.stop;
  // Handed to the finalize tasks and not awaited, so phase one doesn't wait here for phase two to
  // end.
  impl_.stopping.finalize_tasks.spawn("session_finalize", [host, shared, timings](base::CancelToken self) {
    return finalize_stopped_session(*host, std::move(*shared), std::move(self), timings);
  });
}

// -- FinalizeHost --------------------------------------------------------------

void EngineStopHost::catch_up_pending_after_drain(const SessionTeardownSnapshot& snapshot) {
  probe("catch_up_pending_after_drain");
  const auto* view = dynamic_cast<const SttClientStopView*>(snapshot.stt_client_at_stop.get());
  // Client, deferral and session id come from the snapshot rather than from the engine's present
  // state, which may have moved on since the stop. A view that isn't the engine's own is passed on
  // as null.
  impl_.commit_side->stop_flush.catch_up_pending_after_drain(view ? view->client() : nullptr,
                                                             snapshot.stop_flush_deferred, snapshot.session_id);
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



UploadState EngineStopHost::upload_state() const {
  probe("upload_state");
  // The two answers are independent: recording can be on with no uploader. A missing uploads
  // component counts as having none.
  return UploadState{impl_.reporting.uploads && impl_.reporting.uploads->has_uploader(),
                     impl_.reporting.record_sessions};
}

void EngineStopHost::start_upload(UploadRequest request) {
  probe("start_upload");
  // Without an uploads component the request is dropped silently, so a caller that needs to know
  // must ask upload_state() first.
  if (impl_.reporting.uploads) impl_.reporting.uploads->start(std::move(request));
}

void EngineStopHost::after_recording_closed(std::shared_ptr<RecordingClosing> closing,
                                            std::function<void(const RecordingMetadata&)> then) {
  probe("after_recording_closed");
  // Returns without waiting for the recording to close. The lambda is itself a coroutine, and its
  // captures live in the closure rather than in the coroutine frame, so the closure must stay
  // alive until the coroutine ends.
  impl_.stopping.upload_tasks.spawn(
      "recording_close", [closing = std::move(closing), then = std::move(then)](
                             base::CancelToken token) -> boost::asio::awaitable<void> {
        const RecordingMetadata closed = co_await recording_closed(closing, token);
        // Reached only once recording_closed() has returned metadata; if that throws, the callback
        // is never run.
        then(closed);
      });
}

std::shared_ptr<TurnTimingView> EngineStopHost::current_turn_timing() const {
  probe("current_turn_timing");
  return impl_.turn_timings.current();
}



void EngineStopHost::release_stopping_turn_timing(const std::shared_ptr<TurnTimingView>& flushed) {
  probe("release_stopping_turn_timing");
  impl_.turn_timings.release_stopping(flushed);
}

void EngineStopHost::take_finalized(const std::shared_ptr<RecognitionClientView>& client) {
  probe("take_finalized");
  const SttClientStopView* view = stop_view_of(client);
  // Passes the bare address of the same client object that take_cut_marks() gave as identity. A
  // foreign view, a null client or an engine without cut marks makes this call do nothing beyond
  // the probe.
  if (view != nullptr && impl_.cut_marks) impl_.cut_marks->take_finalized(view->client());
}

}  // namespace corvane
