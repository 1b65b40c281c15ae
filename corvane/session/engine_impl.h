#pragma once
// The state of `Corvane` and its operations, shared by the engine's
// implementation files (construction, lifecycle, session start and stop,
// priming). Include it only from corvane/engine_*.cpp.
#include <chrono>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/secret.h"
#include "base/task_group.h"
#include "corvane/audio/endpoint_volume.h"
#include "corvane/audio/mic_capture_interface.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/audio/serial_audio_thread.h"
#include "corvane/audio/vad_pipeline.h"
#include "corvane/audio/ws_audio_ingest.h"
#include "corvane/commands/list_continuation_gate.h"
#include "corvane/commands/list_tracker.h"
#include "corvane/commands/processor.h"
#include "corvane/commit/caret_context.h"
#include "corvane/commit/postprocess/commit_postprocessor.h"
#include "corvane/config/engine_log.h"
#include "corvane/diagnostics/loop_lag.h"
#include "corvane/diagnostics/pressure_monitor.h"
#include "corvane/diagnostics/recording_upload.h"
#include "corvane/format/phonetic_corrector.h"
#include "corvane/format/regex_formatter.h"
#include "corvane/format/spellcheck_audit.h"
#include "corvane/intake/commit_boundary.h"
#include "corvane/intake/direct_commit.h"
#include "corvane/intake/pending_buffer_manager.h"
#include "corvane/link/client_command_router.h"
#include "corvane/link/event_bus.h"
#include "corvane/link/ws_server.h"
#include "corvane/records/session_stats.h"
#include "corvane/session/audio_feed.h"
#include "corvane/session/audio_host_startup.h"
#include "corvane/session/commit_hold.h"
#include "corvane/session/engine.h"
#include "corvane/commit/caret_context_sync.h"
#include "corvane/session/engine_mic_status.h"
#include "corvane/session/engine_stop.h"
#include "corvane/session/engine_turn_timing.h"
#include "corvane/session/session_limits.h"
#include "corvane/stt/stt_client.h"
#include "corvane/stt/stt_routing_lease.h"
#include "corvane/stt/warm_stt_pool.h"

namespace corvane {

class CommitPath;
class EngineCommitSide;
class EngineCutMarks;
class EngineTokenPath;
class EngineTurnReconcile;

namespace engine_detail {

namespace asio = boost::asio;

using engine_log::logger;

// Monotonic seconds.
double monotonic_s();
using base::seconds;
// The id as it goes into log lines: "none" when empty, clipped like all
// outside text.
std::string or_none(const std::string& id);

}  // namespace engine_detail

// The engine's state, one object per concern. The core (Corvane::Impl) owns
// them and hands them to the parts that need them; each is plain data over
// the components it holds, with no behaviour of its own.

// The capture side: microphone, ring, audio thread, phone-audio ingest, the
// voice-activity pipeline, the recording hooks and the output volume. The
// recorder and the audio hooks are declared before the capture and the
// voice-activity pipeline that call them, so they outlive both.
struct EngineAudioSide {
  // The ring times the first captured audio on the engine's clock, the one
  // session start arms it with.
  explicit EngineAudioSide(audio::AudioRingBuffer::MonotonicClock clock)
      : ring_buffer(audio::RingOptions{.clock = std::move(clock)}) {}

  std::unique_ptr<audio::NoiseCanceller> krisp_nc;
  base::Json krisp_diagnostics = base::Json::object();
  audio::AudioRingBuffer ring_buffer;
  std::unique_ptr<SessionRecorder> recorder;  // only while recording is on
  std::unique_ptr<PhoneAudioIngestView> ingest_view;
  std::unique_ptr<AudioFeed> audio_feed;  // recording writes, level meter, phone frames
  // The microphone's status handler; outlives the capture that calls it.
  std::unique_ptr<MicStatusMonitor> mic_status;
  // The microphone host's initialise on the audio thread; outlives both.
  std::unique_ptr<AudioHostStartup> host_startup;
  std::unique_ptr<MicCapture> mic;
  std::unique_ptr<audio::SerialAudioThread> audio_thread;
  std::unique_ptr<audio::WebSocketAudioIngest> ws_audio_ingest;
  std::unique_ptr<VadPipeline> vad_pipeline;
  std::unique_ptr<audio::EndpointVolumeWriter> endpoint_volume_writer;
  // The running session takes its audio from the phone rather than the mic.
  bool use_websocket_audio = false;
  double post_stop_mic_keep_open_s = Corvane::POST_STOP_MIC_KEEP_OPEN_S;
  // Microphone stops still running on the audio thread, their waiters
  // possibly gone (a first stop phase gives up on a wedged warm stop); a
  // start looks at the capture only once they have ended.
  int mic_stops_pending = 0;
  base::AsyncEvent mic_stops_idle{true};
  // A primed capture stays open until its time-to-live task ends it.
  bool capture_primed = false;
  base::TaskHandle prime_capture_ttl_task;
};

// The recognition side: the client registry, the running client and the
// modes and holds the session's recognition runs with.
struct EngineRecognitionSide {
  std::shared_ptr<const SttClientRegistry> stt_clients;
  SttMode stt_mode = SttMode::ASSEMBLY;
  const SttClientClass* stt_cls = nullptr;
  std::string vestrel_ws_url;
  base::Secret vestrel_auth_token;
  std::vector<std::string> macro_keyterms;
  std::shared_ptr<SttClient> stt_client;
  // Engine-lifetime: the socket a press leaves open for the next one, and
  // an operator's provider shed for as long as the proxy asked.
  std::unique_ptr<WarmSttPool> warm_stt_pool;
  std::unique_ptr<SttRoutingLease> stt_routing_lease;
  bool sync_slice_stt = false;
  bool coarse_segment_stt = false;
  bool final_only_commits = false;
  bool dez_endpointing = false;
  bool max_age_backstop_enabled = true;
  bool turn_replace_enabled = false;
  // The arm the proxy announced on the current client's connection; none
  // before it does, and again after each client change.
  std::optional<SttSessionConfig> stt_session_config;
  std::int64_t u3pro_word_count_settle_ms = 0;
  std::int64_t max_pending_age_while_speaking_ms = 0;
  std::int64_t u3pro_command_hold_ms = 1200;
  std::int64_t sync_optional_range_hold_ms = 600;
  std::int64_t first_token_ts_ms = 0;  // wall clock of the session's first token; 0 before
};

// The text side: the context ring, the caret text, the command hints, the
// phonetic dictionary and the formatting modes of the session.
struct EngineTextSide {
  PhoneticIndex phonetic_index;
  std::unique_ptr<PhoneticCorrector> phonetic_corrector;
  ContextRing context_ring;
  // The text around the caret: the app's last reading and the commit
  // post-processor's cross-commit tail, kept in step by `caret_sync`.
  CaretContextTracker caret_tracker;
  std::unique_ptr<CaretContextSync> caret_sync;
  // The dictated list and the check whether a spoken continuation may
  // render as a list command, over the text before the caret. Declared
  // before the processor and the detector, which hold the check.
  ListStateTracker list_tracker;
  std::unique_ptr<ListContinuationGate> list_gate;
  // The voice-command processor and the chunk formatter that holds it; the
  // session start switches the processor, the command router pushes the
  // personal dictionary into the formatter.
  std::shared_ptr<commands::CommandProcessor> command_processor;
  std::unique_ptr<RegexFormatter> formatter;
  // The engine's one commit post-processor, over the formatter; used on the
  // loop only.
  std::unique_ptr<CommitPostProcessor> post_processor;
  std::unique_ptr<CommitBoundaryDetector> boundary_detector;
  // The one pending buffer, formatted by `formatter`.
  std::unique_ptr<PendingBufferManager> buffer_mgr;
  ColonCommandMode colon_command_mode = ColonCommandMode::STANDARD;
  bool cerner_section_demo = false;
  bool literal_transcript = false;
  bool no_auto_punct_active = false;
  std::optional<std::string> last_sync_command_tail_word;
};

// What a session reports: its statistics record, its recording's signed
// URLs, the uploads of stopped sessions' recordings and the pipeline's
// pressure, judged once a tick while a session runs.
struct EngineReporting {
  // Replaced at each start: a stopped session's snapshot shares its record.
  std::shared_ptr<SessionStats> session_stats = std::make_shared<SessionStats>();
  // One row per spellchecked commit; lives as long as the engine, emptied at
  // each session start.
  SpellcheckAuditCollector spellcheck_audit;
  bool record_sessions = false;
  base::Secret wav_signed_url_;
  base::Secret meta_signed_url_;
  std::unique_ptr<SignedUrlUploader> uploader;  // only while recording
  std::unique_ptr<RecordingUploads> uploads;
  // Engine-lifetime; reset at each pipeline start, its roll-up read at the
  // stop.
  CounterDeltas pressure_deltas;
  std::unique_ptr<EventLoopLagMonitor> loop_lag;
  std::unique_ptr<PipelinePressureMonitor> pressure_monitor;
};

// The session's time limits and the app's presence: the idle and duration
// auto-stops, the client's own limits and the client-gone grace, during
// which the text events are kept for a reconnecting app.
struct EngineLimitsAndPresence {
  std::optional<double> client_idle_timeout_s_;
  std::optional<double> client_max_duration_s_;
  double idle_timeout_s = 60.0;
  double max_duration_s = 3600.0;
  double last_stt_token_time = 0.0;
  double session_start_time = 0.0;
  std::unique_ptr<LimitTimers> limit_timers;
  std::unique_ptr<SessionLimits> limits;
  std::unique_ptr<CommitHold> commit_hold;
};

// The engine's and the session's run state: whether the loop is bound, the
// engine stopped or a session running, the start in progress, the shut-down
// and the task groups a session and the link run their work in.
struct EngineLifecycle {
  explicit EngineLifecycle(const boost::asio::any_io_executor& loop)
      // The stop collects the session tasks' outcomes; a failed one is not
      // told on its own.
      : session_tasks(loop, "session", "corvane.engine", base::TaskGroup::Failures::unlogged),
        command_tasks(loop, "client_command", "corvane.engine"),
        background_tasks(loop, "background", "corvane.engine") {}

  bool loop_bound = false;
  bool stopped = false;
  bool pipeline_running = false;
  base::AsyncEvent start_idle{true};
  std::optional<base::CancelToken> start_token;
  std::optional<base::AsyncEvent> shutdown_event;
  base::CancelToken shutdown_wait_token;
  base::TaskHandle shutdown_task;
  std::vector<base::TaskHandle> tasks;  // the running session's tasks
  base::TaskGroup session_tasks;
  base::TaskGroup command_tasks;
  base::TaskGroup background_tasks;
};

// What a session stop keeps between its phases and across the next start:
// the first phase's hand-shake with a waiting start, the deferred stop
// flush, the stopped sessions' finalisations and uploads, and the host of
// both phases (whose phase-two task holds it too).
struct EngineStopBookkeeping {
  explicit EngineStopBookkeeping(const boost::asio::any_io_executor& loop)
      : finalize_tasks(loop, "session_finalize", "corvane.engine"),
        upload_tasks(loop, "signed_url_upload", "corvane.engine") {}

  base::AsyncEvent teardown_complete{true};
  std::optional<base::CancelToken> teardown_token;
  bool stop_flush_deferred = false;
  base::TaskGroup finalize_tasks;
  base::TaskGroup upload_tasks;
  std::shared_ptr<EngineStopHost> stop_host;
};

struct Corvane::Impl final : public SessionClientSettings {
  Impl(CorvaneSettings settings, EngineServices services);
  ~Impl() override;

  // -- Construction (engine_construct.cpp) -------------------------------------

  void build_noise_canceller();
  void build_recording();
  void build_recognition();
  void build_post_editor();
  void adjust_boundary_holds_for_recognition_mode();
  void build_router_and_server_hooks();
  void refresh_stt_mode_attributes();
  void build_session_limits();
  // The pressure monitor over the session's stages (engine_pressure.cpp);
  // at each pipeline start its level and counters start over.
  void build_pressure_monitor();
  void restart_pressure_watch();
  // A session's tracker, whose rows go to the app; it waits for the app's
  // acknowledgements.
  std::shared_ptr<TurnTimingTracker> new_session_turn_timing(const std::string& session_id);
  std::shared_ptr<SttClient> make_stt_client();
  // One provider client of a build, configured and bound to the build's
  // turn timing.
  using ProviderBuild = std::function<std::shared_ptr<SttClient>(const SttClientClass&, SttMode)>;
  std::shared_ptr<SttClient> with_failover(std::shared_ptr<SttClient> primary, const ProviderBuild& build,
                                           const FailoverListener& on_failover);
  // The verdict that makes a failover client skip `mode` while a routing
  // lease sheds it; none otherwise.
  std::optional<SttFailure> routing_lease_skip_for(SttMode mode);
  // The recognition client's connection reports, as stt.status events.
  void on_stt_status(const SttStatus& status);
  void on_stt_terminal_failure(const SttFailure& failure);
  // The session's client moved to its fallback provider (engine_failover.cpp).
  void on_stt_failover(SttMode from_mode, SttMode to_mode, const SttFailure& failure);
  boost::asio::awaitable<void> sync_context_tail(std::u32string tail_text);

  // -- Lifecycle (engine_lifecycle.cpp) ----------------------------------------

  boost::asio::awaitable<void> start();
  boost::asio::awaitable<void> wait_for_shutdown();
  boost::asio::awaitable<void> stop();
  boost::asio::awaitable<void> graceful_shutdown();
  boost::asio::awaitable<void> shutdown_sequence();
  boost::asio::awaitable<void> run_forever();
  boost::asio::awaitable<void> cancel_start_in_progress();
  void detach_from_loop();

  // -- Session start and stop (engine_session.cpp) -----------------------------

  boost::asio::awaitable<void> start_pipeline(StartPipelineArgs args);
  boost::asio::awaitable<void> run_start(StartPipelineArgs args, base::CancelToken token);
  std::string session_id_for(const std::string& dareduziv_uuid) const;
  boost::asio::awaitable<base::TaskHandle> begin_stt_and_audio_feed(bool use_websocket_audio, base::CancelToken token);
  boost::asio::awaitable<void> cancel_startup_stt_task(base::TaskHandle stt_task);
  // Who waits for a session stop's first phase; its log lines name it.
  enum class TeardownWaiter { start, shutdown };
  boost::asio::awaitable<void> await_teardown_or_cancel(double timeout_s, base::CancelToken token,
                                                        TeardownWaiter waiter = TeardownWaiter::start);
  // Waits, bounded, until no stopped session's second phase runs.
  boost::asio::awaitable<void> await_stopped_sessions(base::CancelToken token);
  boost::asio::awaitable<void> start_session_recording_or_raise(base::TaskHandle stt_task, bool use_websocket_audio);
  boost::asio::awaitable<void> unwind_started_session(base::TaskHandle stt_task, bool use_websocket_audio);
  boost::asio::awaitable<void> stop_pipeline(std::string request_id);

  // -- Priming and microphone selection (engine_priming.cpp) ------------------

  boost::asio::awaitable<base::Json> prime_capture();
  boost::asio::awaitable<base::Json> prime_on_audio_thread();
  void cancel_prime_capture_ttl();
  boost::asio::awaitable<void> prime_capture_ttl_expired(base::CancelToken token);
  void on_mic_device_selected();
  // The microphone's status texts, on the capture's threads.
  void on_mic_status(const std::string& status);
  void schedule_native_prewarm();
  void schedule_endpoint_volume_normalize(const std::string& reason);

  // -- Helpers -----------------------------------------------------------------

  // Runs `fn` on the audio thread and waits for it; a cancellation of
  // `token` ends the wait (the call itself still runs to its end there).
  //
  // g++ 12 destroys a lambda (or any aggregate) written as a prvalue inside
  // a co_await expression twice. A lambda whose captures own something (a
  // shared_ptr, a string) is therefore bound to a named std::function first
  // and moved in; lambdas capturing only `this`, pointers or numbers are
  // safe as they are.
  // `on_settled`, when set, runs on the loop once the call has ended there,
  // also after the wait was cancelled.
  boost::asio::awaitable<void> run_on_audio_thread(std::function<void()> fn, base::CancelToken token = {},
                                                   std::function<void()> on_settled = {});
  // The microphone's stop on the audio thread, counted in
  // `audio.mic_stops_pending` until it has ended there.
  boost::asio::awaitable<void> stop_mic_on_audio_thread(bool hold_warm, base::CancelToken token = {});
  // Waits (bounded) for the counted microphone stops; throws the
  // microphone error when one still runs after the bound.
  boost::asio::awaitable<void> await_mic_stops(base::CancelToken token);
  // Submits `fn` to the audio thread without waiting; `on_done` runs on the
  // loop afterwards with its failure (null on success). False, with nothing
  // queued, when the audio thread does not run.
  bool submit_to_audio_thread(std::function<void()> fn, std::function<void(std::exception_ptr)> on_done);

  // A function that posts its argument to the loop from any thread; what is
  // posted once the engine is being destroyed is dropped, so that a late
  // worker never touches a dead loop. It holds no reference to the engine.
  struct LoopGate {
    std::mutex mutex;
    bool open = true;
  };
  using LoopPoster = std::function<void(std::function<void()>)>;
  LoopPoster loop_poster();

  // Runs a blocking call on the engine's worker pool and waits for it on the
  // loop; a cancellation of `token` ends the wait.
  template <class T>
  boost::asio::awaitable<T> run_blocking(std::function<T()> fn, base::CancelToken token = {}) {
    base::AsyncEvent done;
    auto result = std::make_shared<std::optional<T>>();
    auto error = std::make_shared<std::exception_ptr>();
    boost::asio::post(blocking_pool, [post = loop_poster(), fn = std::move(fn), done, result, error]() mutable {
      try {
        result->emplace(fn());
      } catch (...) {
        *error = std::current_exception();
      }
      post([done]() mutable { done.set(); });
    });
    co_await done.wait(std::nullopt, std::move(token));
    if (*error) std::rethrow_exception(*error);
    co_return std::move(**result);
  }

  // -- SessionClientSettings ---------------------------------------------------------

  const base::Secret& wav_signed_url() const override { return reporting.wav_signed_url_; }
  void set_wav_signed_url(base::Secret url) override { reporting.wav_signed_url_ = std::move(url); }
  const base::Secret& meta_signed_url() const override { return reporting.meta_signed_url_; }
  void set_meta_signed_url(base::Secret url) override { reporting.meta_signed_url_ = std::move(url); }
  std::optional<double> client_idle_timeout_s() const override { return presence.client_idle_timeout_s_; }
  void set_client_idle_timeout_s(std::optional<double> s) override { presence.client_idle_timeout_s_ = s; }
  std::optional<double> client_max_duration_s() const override { return presence.client_max_duration_s_; }
  void set_client_max_duration_s(std::optional<double> s) override { presence.client_max_duration_s_ = s; }
  // A start still setting up counts as running: its URLs and limits are
  // already in place, and a second start must not replace them.
  bool session_running() const override { return lifecycle.pipeline_running || lifecycle.start_token.has_value(); }

  // -- State -------------------------------------------------------------------
  // The loop is declared first so that it outlives everything that holds
  // timers or handlers on it; the concerns follow in the order they need
  // each other, and the task groups of `lifecycle` and `stopping` come last
  // so that their tasks end before anything they use goes.

  boost::asio::io_context loop{1};
  std::shared_ptr<LoopGate> loop_gate = std::make_shared<LoopGate>();
  boost::asio::thread_pool blocking_pool{2};
  CorvaneSettings settings;
  EngineServices services;
  EngineTimings timings;

  EngineKnobs knobs;
  Session session;
  std::string ws_host;
  std::int64_t ws_port = 0;

  // UI link
  std::unique_ptr<EventBus> event_bus;
  std::unique_ptr<DareduzivWebSocketServer> ws_server;

  EngineAudioSide audio{services.monotonic_s};
  EngineRecognitionSide recognition;
  EngineTextSide text;
  EngineReporting reporting;
  EngineLimitsAndPresence presence;
  SessionTurnTimings turn_timings{[this](const std::string& id) { return new_session_turn_timing(id); }};

  // The one post-edit worker, wrapped to feed the session statistics; the
  // router's port for both post-edit commands. None when post-edit is off.
  std::unique_ptr<PostEditPort> post_editor;
  std::unique_ptr<ClientCommandRouter> command_router;

  // Where the token path and its timers hand their built commits: numbered
  // there and passed to the commit path. Null until the commit side is
  // built; the token path counts and logs a commit it cannot hand over.
  CommitSink* commit_sink = nullptr;
  // The commit side behind it (engine_commit.cpp).
  std::unique_ptr<EngineCommitSide> commit_side;

  // Recognition tokens to built commits: the buffer's timers and the token
  // decisions (engine_tokens.h).
  std::unique_ptr<EngineTokenPath> token_path;

  // The commit path from hand-over to the ordered emit, built with the
  // commit side.
  std::shared_ptr<CommitPath> commit_path;

  // The end of each turn with turn replace on: its reconcile or seal
  // (engine_turn_reconcile.h). Built after the token path and the commit
  // side, which it uses.
  std::unique_ptr<EngineTurnReconcile> turn_reconcile;

  // The cut marks at turn ends: the press's coordinator over the
  // voice-activity timeline and the judge of superseded takes
  // (engine_cut_marks.h). Built with the voice-activity pipeline.
  std::unique_ptr<EngineCutMarks> cut_marks;

  EngineLifecycle lifecycle{loop.get_executor()};
  EngineStopBookkeeping stopping{loop.get_executor()};
};

}  // namespace corvane
