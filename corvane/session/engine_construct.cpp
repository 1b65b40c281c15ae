// Construction of the session orchestrator: the knobs, the engine-lifetime
// components in the order they need each other, the idle session state and
// the wiring between them.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <stdexcept>
#include <string_view>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <fmt/format.h>

#include "base/failure.h"
#include "base/text_forms.h"
#include "corvane/audio/krisp_nc.h"
#include "corvane/audio/mic_capture.h"
#include "corvane/config/install_paths.h"
#include "corvane/format/phonetic.h"
#include "corvane/intake/boundary_vocabulary.h"
#include "corvane/postedit/post_edit_factory.h"
#include "corvane/postedit/vestrel_llm_client.h"
#include "corvane/session/engine_commands.h"
#include "corvane/session/engine_commit.h"
#include "corvane/session/engine_commit_profile.h"
#include "corvane/session/engine_cut_marks.h"
#include "corvane/session/engine_impl.h"
#include "corvane/session/engine_keyterms.h"
#include "corvane/session/engine_microphone.h"
#include "corvane/session/engine_records.h"
#include "corvane/session/engine_tokens.h"
#include "corvane/session/engine_turn_reconcile.h"
#include "corvane/session/engine_turn_timing.h"
#include "corvane/session/llm_https_spellcheck.h"
#include "platform/env/environment.h"
#include "platform/noise_suppression/noise_suppression.h"

namespace corvane {

namespace engine_detail {

double monotonic_s() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}


std::string or_none(const std::string& id) { return id.empty() ? "none" : base::log_clip(id); }

}  // namespace engine_detail

using engine_detail::logger;
namespace asio = boost::asio;

EngineServices production_services() {
  EngineServices services;
  services.make_mic = [](const MicCaptureSetup& setup) {
    return make_portaudio_mic(platform::portaudio::make_portaudio(), setup);
  };
  services.stt_clients = std::make_shared<const SttClientRegistry>(production_stt_clients());
  services.make_vad = [](const VadPipelineSetup& setup) -> std::unique_ptr<VadPipeline> {
    return std::make_unique<SileroVadPipeline>(setup);
  };
  services.make_recorder = [] {
    return make_session_recorder(session_recorder_options(platform::env::process_environment(), audio::audio_config()));
  };
  services.make_noise_canceller = [](const audio::KrispSettings& settings) -> std::unique_ptr<audio::NoiseCanceller> {
    return std::make_unique<audio::KrispNC>(settings, platform::noise_suppression::system_kit(),
                                            platform::env::process_environment());
  };
  services.make_endpoint_volume_writer = audio::make_endpoint_volume_writer;
  services.monotonic_s = engine_detail::monotonic_s;
  services.make_limit_timers = [](asio::io_context& loop) { return make_loop_timers(loop.get_executor()); };
  services.make_uploader = [] { return std::make_unique<HttpSignedUrlUploader>(); };
  services.getenv = [](std::string_view name) { return platform::env::get(name); };
  return services;
}

bool is_safe_session_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
  });
}

namespace {

// Every empty service takes its production form.
EngineServices complete(EngineServices services) {
  EngineServices production = production_services();
  if (!services.make_mic) services.make_mic = std::move(production.make_mic);
  if (!services.stt_clients) services.stt_clients = std::move(production.stt_clients);
  if (!services.make_vad) services.make_vad = std::move(production.make_vad);
  if (!services.make_recorder) services.make_recorder = std::move(production.make_recorder);
  if (!services.make_noise_canceller) services.make_noise_canceller = std::move(production.make_noise_canceller);
  if (!services.make_endpoint_volume_writer) {
    services.make_endpoint_volume_writer = std::move(production.make_endpoint_volume_writer);
  }
  if (!services.monotonic_s) services.monotonic_s = std::move(production.monotonic_s);
  if (!services.make_limit_timers) services.make_limit_timers = std::move(production.make_limit_timers);
  if (!services.make_uploader) services.make_uploader = std::move(production.make_uploader);
  if (!services.getenv) services.getenv = std::move(production.getenv);
  if (services.base_dir.empty()) services.base_dir = engine_base_dir();
  if (!services.new_session_id) services.new_session_id = [] { return "s_" + short_id(); };
  return services;
}

double dbfs(double value) { return 20.0 * std::log10(std::max(value, 1e-12)); }

// The sorted names of the *.kef files in `folder`; empty when it cannot be
// read.
std::vector<std::string> model_files_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().extension() == ".kef") names.push_back(it->path().filename().string());
  }
  if (ec) return {};
  std::sort(names.begin(), names.end());
  return names;
}

WsServerOptions server_options(const CorvaneSettings& settings, const EngineServices& services) {
  WsServerOptions options;
  options.host = settings.ws_host;
  // A port the server cannot take is refused by its start.
  options.port = settings.ws_port < 0 || settings.ws_port > 65535 ? -1 : static_cast<int>(settings.ws_port);
  options.getenv = services.getenv;
  options.close_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
      engine_detail::seconds(services.timings.ws_close_timeout_s));
  options.worker_drain_timeout = std::chrono::duration_cast<std::chrono::milliseconds>(
      engine_detail::seconds(services.timings.ws_worker_drain_timeout_s));
  return options;
}

// The phone-audio ingest as the audio feed and the pressure probe read it.
class IngestFeedView final : public PhoneAudioIngestView {
 public:
  explicit IngestFeedView(audio::WebSocketAudioIngest& ingest) : ingest_(ingest) {}
  bool submit(std::span<const std::uint8_t> frame) override { return ingest_.submit(frame); }
  bool is_running() const override { return ingest_.is_running(); }
  std::int64_t queue_depth() const override { return static_cast<std::int64_t>(ingest_.queue_depth()); }
  std::int64_t queue_capacity() const override { return static_cast<std::int64_t>(ingest_.queue_capacity()); }
  std::int64_t dropped_chunks() const override { return ingest_.dropped_chunks(); }

 private:
  audio::WebSocketAudioIngest& ingest_;
};

}  // namespace

Corvane::Impl::Impl(CorvaneSettings s, EngineServices given)
    : settings(std::move(s)),
      services(complete(std::move(given))),
      timings(services.timings) {
  // Knobs, among them the pending-age limits with their floors.
  knobs = read_engine_knobs(KnobDefaults{settings.llm_max_pending_age_ms,
                                         settings.llm_max_pending_age_while_speaking_ms,
                                         settings.context_ring_max_words});

  // The session record.
  session.vad_soft_pause_ms = settings.vad_soft_pause_ms;
  session.vad_hard_pause_ms = settings.vad_hard_pause_ms;
  session.llm_max_pending_age_ms = knobs.default_llm_max_pending_age_ms;
  ws_host = settings.ws_host;
  ws_port = settings.ws_port;

  // UI link. The server is not started here.
  event_bus = std::make_unique<EventBus>(session.session_id);
  ws_server = std::make_unique<DareduzivWebSocketServer>(loop, *event_bus, server_options(settings, services));
  turn_timings.start_session(session.session_id);

  // Gain control and noise cancellation.
  if (knobs.agc) {
    const audio::AgcSettings& agc = *knobs.agc;
    logger().info(
        "AGC enabled: target_rms={:.4f} ({:.1f} dBFS) max_gain={:.1f} (+{:.1f} dB) attack={:.0f}ms release={:.0f}ms "
        "level={:.0f}ms noise_floor={:.5f} speech_ratio={:.1f} peak_ceiling={:.2f}",
        agc.target_rms, dbfs(agc.target_rms), agc.max_gain, dbfs(agc.max_gain), agc.attack_ms, agc.release_ms,
        agc.level_ms, agc.noise_floor, agc.speech_ratio, agc.peak_ceiling);
  }
  build_noise_canceller();

  // The recorder comes before the audio path, whose hooks write to it.
  build_recording();

  // Audio path: phone ingest, the audio hooks with the level meter,
  // microphone, audio thread (started now).
  // Phone audio goes through the session's noise-cancellation switch like
  // the microphone's, but into frames and a kit session of its own, so a
  // capture running beside it never splices into its frames.
  audio.ws_audio_ingest = std::make_unique<audio::WebSocketAudioIngest>(
      [this](std::span<const std::int16_t> pcm) {
        if (audio.krisp_nc && audio.mic->krisp_active()) {
          return audio.krisp_nc->process_source(audio::NoiseSource::phone, pcm);
        }
        return std::vector<std::int16_t>(pcm.begin(), pcm.end());
      },
      // The ring current at call time.
      [this](std::span<const std::int16_t> pcm) { audio.ring_buffer.write(pcm); });
  audio.ingest_view = std::make_unique<IngestFeedView>(*audio.ws_audio_ingest);
  AudioFeed::Hooks feed;
  feed.recorder = audio.recorder.get();
  feed.ingest = audio.ingest_view.get();
  feed.use_websocket_audio = [this] { return audio.use_websocket_audio; };
  feed.pipeline_running = [this] { return lifecycle.pipeline_running; };
  feed.submit_amplitude = [this, post = loop_poster()](double rms, double peak) {
    // Left to run on its own loop turn; the chunk path never waits for the
    // broadcast. Nothing is sent before the engine's loop is bound.
    if (!lifecycle.loop_bound) return;
    post([bus = event_bus.get(), rms, peak] { bus->emit_audio_amplitude(rms, peak); });
  };
  audio.audio_feed = std::make_unique<AudioFeed>(std::move(feed), knobs.amplitude_gain);
  ws_server->on_audio_bytes = [this](std::span<const std::uint8_t> bytes) {
    audio.audio_feed->on_websocket_audio_bytes(bytes);
  };

  MicCaptureSetup mic_setup;
  mic_setup.ring_buffer = &audio.ring_buffer;
  mic_setup.agc = knobs.agc;
  mic_setup.noise_canceller = audio.krisp_nc.get();
  mic_setup.on_raw_audio = [feed = audio.audio_feed.get()](std::span<const std::int16_t> chunk, std::int64_t rate) {
    feed->on_raw_audio(chunk, rate);
  };
  audio.mic_status = std::make_unique<MicStatusMonitor>(MicStatusMonitor::Hooks{
      .submit =
          [post = loop_poster()](std::function<void()> fn) {
            post(std::move(fn));
            return true;
          },
      .emit =
          [this](const MicStatusReport& r) {
            if (lifecycle.loop_bound) event_bus->emit_audio_status(r.kind, r.level, r.message, r.code, r.overflow_count);
          },
      .recover =
          [this](std::string original_error) {
            if (!lifecycle.loop_bound) return;
            lifecycle.background_tasks.spawn("mic_device_lost", [this, original_error](base::CancelToken) {
              return recover_lost_microphone(*this, original_error);
            });
          },
  });
  // The thread runs before the microphone is built, so that a slow host
  // initialise goes there rather than holding up the UI link's start.
  audio.audio_thread = std::make_unique<audio::SerialAudioThread>();
  audio.audio_thread->start();
  audio.host_startup = std::make_unique<AudioHostStartup>(
      loop_poster(), std::chrono::duration_cast<std::chrono::milliseconds>(
                         engine_detail::seconds(services.timings.audio_host_init_wait_s)));
  mic_setup.audio_thread = audio.audio_thread.get();
  mic_setup.host_startup = audio.host_startup.get();
  audio.mic = services.make_mic(mic_setup);
  audio.mic->set_status_handler([this](const std::string& status) { on_mic_status(status); });
  audio.mic->bind_audio_thread(audio.audio_thread.get());

  // Voice activity, whose chunks feed the recording and the level meter.
  VadPipelineSetup vad_setup;
  vad_setup.ring_buffer = &audio.ring_buffer;
  vad_setup.soft_pause_ms = settings.vad_soft_pause_ms;
  vad_setup.hard_pause_ms = settings.vad_hard_pause_ms;
  vad_setup.on_state_change = [this](PauseState state, const VadState& reading) {
    if (token_path) token_path->on_pause_state_change(state, reading);
  };
  vad_setup.on_speech_onset = [this] {
    if (token_path) token_path->on_speech_onset();
  };
  vad_setup.on_audio_chunk = [feed = audio.audio_feed.get()](std::span<const std::int16_t> chunk) {
    feed->on_audio_chunk(chunk);
  };
  audio.vad_pipeline = services.make_vad(vad_setup);
  cut_marks = std::make_unique<EngineCutMarks>(audio.vad_pipeline->speech_timeline(),
                                               [this] { return loop.get_executor().running_in_this_thread(); });

  // Recognition mode, the first client and its mode flags.
  build_recognition();
  if (recognition.turn_replace_enabled) {
    logger().info(
        "U3-Pro turn-replace available for revised turns (auto-punctuation: full replace; verbatim: words only)");
  }

  // Command holds.
  recognition.u3pro_command_hold_ms = knobs.u3pro_command_hold_ms;
  recognition.sync_optional_range_hold_ms = knobs.sync_select_range_hold_ms;

  // Personal dictionary.
  text.phonetic_index = build_phonetic_index(session.session_id);
  text.phonetic_corrector = std::make_unique<PhoneticCorrector>(text.phonetic_index, double_metaphone_encoder(),
                                                           knobs.phonetic_edit_distance_ratio,
                                                           knobs.phonetic_fuzzy_match_enabled);
  logger().info("Personal dictionary sound-alike matching {}",
                knobs.phonetic_fuzzy_match_enabled ? "on" : "off (exact matches only)");

  // The command processor, the formatter around it and the rolling word
  // context. The scratchpad phrases stay the app's own caret actions.
  text.list_gate = std::make_unique<ListContinuationGate>(text.list_tracker,
                                                         [this] { return text.caret_tracker.context_for_commit().text_before(); });
  text.command_processor = std::make_shared<commands::CommandProcessor>(
      session_command_registry(text.colon_command_mode, text.cerner_section_demo), text.list_gate->predicate());
  prepare_registry_off_loop(*this, text.command_processor->shared_registry());
  text.formatter = std::make_unique<RegexFormatter>(text.command_processor);
  // The open-list tier of the leading-marker repair reads the live list: a
  // bare "9," is a spoken "number nine" only while a numbered list is open.
  text.post_processor = std::make_unique<CommitPostProcessor>(
      *text.formatter, [this] { return text.list_tracker.is_numbered_active(); });
  text.post_processor->set_loop_check([this] { return loop.get_executor().running_in_this_thread(); });
  text.context_ring.session_id = session.session_id;
  text.context_ring.max_words = knobs.context_ring_max_words;

  // The proxy client (an injected one serves tests), the commit path's
  // HTTPS spellcheck over it and the post-edit worker.
  if (!services.vestrel_llm && !settings.vestrel_api_url.empty()) {
    if (const std::optional<std::string> refusal = vestrel_base_url_refusal(settings.vestrel_api_url)) {
      logger().error("VESTREL_API_URL refused ({}) \u2014 no LLM proxy client", *refusal);
    } else {
      services.vestrel_llm =
          std::make_shared<VestrelLlmClient>(loop, settings.vestrel_api_url, settings.vestrel_auth_token);
      logger().info("LLM proxy enabled \u2192 {}", settings.vestrel_api_url);
    }
  }
  if (services.vestrel_llm && !services.commit_https_spellcheck) {
    services.commit_https_spellcheck = std::make_shared<LlmHttpsSpellcheck>(services.vestrel_llm, loop.get_executor());
  }
  if (knobs.post_edit_enabled) build_post_editor();

  // Statistics, the volume writer and the idle lifecycle state.
  reporting.session_stats = std::make_shared<SessionStats>();
  recognition.first_token_ts_ms = 0;
  audio.endpoint_volume_writer = services.make_endpoint_volume_writer();
  build_pressure_monitor();

  // Boundary detection and its adjustments for the recognition mode.
  // Holds and buffer ages run on the engine's monotonic clock.
  const MonotonicMsClock clock_ms = [monotonic_s = services.monotonic_s] {
    return static_cast<std::int64_t>(monotonic_s() * 1000.0);
  };
  text.boundary_detector = std::make_unique<CommitBoundaryDetector>(
      std::make_shared<BoundaryConfig>(BoundaryConfig::from_env()), std::make_shared<commands::CommandPrefixMatcher>(),
      std::make_shared<const commands::UnitPhraseMatcher>(unit_table_phrases()), clock_ms);
  seed_from_registry(*text.boundary_detector, text.command_processor->registry(), text.list_gate->predicate());
  adjust_boundary_holds_for_recognition_mode();

  // The pending buffer. The formatter's dictionary probe tells it which
  // sound-alike corrections the dictionary's own patterns would catch.
  text.buffer_mgr = std::make_unique<PendingBufferManager>(
      *text.formatter, text.phonetic_corrector.get(),
      [formatter = text.formatter.get()](std::u32string_view word) { return formatter->would_personal_dict_match(word); },
      clock_ms);
  text.buffer_mgr->set_session_id(session.session_id);

  // The token path and its timers, on the same monotonic clock.
  token_path = std::make_unique<EngineTokenPath>(
      *this, DispatchClock{.monotonic_ms = clock_ms, .sleep_ms = steady_dispatch_clock().sleep_ms});
  // The first client was built before the registry.
  configure_stt_client(*this, *recognition.stt_client);

  // The uploads of recordings (the recorder itself is built first).
  reporting.uploads = std::make_unique<RecordingUploads>(
      stopping.upload_tasks, reporting.uploader.get(),
      [this](const RecordingUploadedEvent& result) { event_bus->emit_recording_uploaded(result); });
  if (audio.recorder) {
    audio.recorder->set_file_in_use(
        [uploads = reporting.uploads.get()](const std::filesystem::path& path) { return uploads->holds(path); });
  }
  stopping.stop_host = std::make_shared<EngineStopHost>(*this, services.call_probe);

  // Time limits.
  presence.idle_timeout_s = knobs.session_idle_timeout_s;
  presence.max_duration_s = knobs.session_max_duration_s;
  build_session_limits();

  // The commit side, over the text side, the commit hold and the turn
  // trackers: the token path hands its commits to it.
  commit_side = std::make_unique<EngineCommitSide>(*this);
  commit_sink = commit_side.get();
  // The stop flush commits what the buffer holds as it stands: a command
  // hold still waiting for its argument ends without a reconcile.
  commit_side->set_direct_commit([this](BoundaryKind kind) {
    token_path->command_hold().cancel(false);
    token_path->committer().dispatch_or_commit_direct(kind);
  });

  turn_reconcile = std::make_unique<EngineTurnReconcile>(*this);

  // Router and server hooks.
  build_router_and_server_hooks();
  audio.use_websocket_audio = false;
  audio.post_stop_mic_keep_open_s = Corvane::POST_STOP_MIC_KEEP_OPEN_S;
}

Corvane::Impl::~Impl() {
  // Whatever still waits on the loop is dropped with it; the threads that
  // could post to it end first, and nothing they post arrives any more.
  {
    std::lock_guard lock(loop_gate->mutex);
    loop_gate->open = false;
  }
  // The limits and the hold go before the bus and the server, which may
  // still report a client leaving.
  if (event_bus) {
    event_bus->set_client_connected_callback({});
    event_bus->set_all_clients_disconnected_callback({});
  }
  if (ws_server) ws_server->on_audio_bytes = {};
  cancel_prime_capture_ttl();
  if (audio.audio_thread) audio.audio_thread->shutdown(timings.audio_thread_join_s);
  // The microphone outlives the thread; its own shut-down closes its streams
  // without it.
  if (audio.mic) audio.mic->bind_audio_thread(nullptr);
  if (audio.ws_audio_ingest && audio.ws_audio_ingest->is_running()) audio.ws_audio_ingest->stop(timings.ingest_stop_timeout_s);
  blocking_pool.join();
  detach_from_loop();
}

void Corvane::Impl::build_recording() {
  reporting.record_sessions = settings.record_sessions;
  if (!reporting.record_sessions) return;
  audio.recorder = services.make_recorder ? services.make_recorder() : nullptr;
  if (audio.recorder) {
    logger().info("Session recording enabled (signed-URL upload)");
    reporting.uploader = services.make_uploader();
  } else {
    logger().warning("Session recording requested, but this build has no session recorder: sessions are not recorded");
  }
}

void Corvane::Impl::build_noise_canceller() {
  audio.krisp_diagnostics = base::Json::object();
  if (!knobs.krisp_nc_enabled) return;
  const audio::KrispModelResolution resolution =
      audio::resolve_krisp_model_path(knobs.krisp_model_path, services.base_dir);
  logger().info(
      "Krisp NC config: model={} (exists={}, source={}, raw={}, base_dir={}) suppression={} frame_ms={} "
      "sample_rate={}",
      resolution.path.string(), base::bool_text(resolution.exists), resolution.source,
      base::repr_text(resolution.raw), resolution.base_dir.string(), knobs.krisp_suppression_level,
      knobs.krisp_frame_duration_ms, audio::SAMPLE_RATE);
  if (!resolution.exists) {
    const std::filesystem::path folder = resolution.path.parent_path();
    const std::vector<std::string> files = model_files_in(folder);
    std::string listing = "<missing or empty>";
    if (!files.empty()) listing = fmt::format("{}", fmt::join(files, ", "));
    logger().error("Krisp NC model file not found at {} (models dir {} contains: {}) \u2014 NC will fail to initialise",
                   resolution.path.string(), folder.string(), listing);
  }
  audio::KrispSettings nc_settings;
  nc_settings.model_path = resolution.path;
  nc_settings.sample_rate = audio::SAMPLE_RATE;
  nc_settings.frame_duration_ms = knobs.krisp_frame_duration_ms;
  nc_settings.suppression_level = knobs.krisp_suppression_level;
  try {
    audio.krisp_nc = services.make_noise_canceller(nc_settings);
  } catch (const std::exception&) {
    const std::string detail = base::describe_failure(std::current_exception());
    logger().error("Krisp NC requested but failed to initialise; continuing without noise cancellation\n{}", detail);
    audio.krisp_nc.reset();
    audio.krisp_diagnostics = resolution.as_log_fields();
    audio.krisp_diagnostics["failure_reason"] = resolution.failure_reason().value_or("sdk_error");
    audio.krisp_diagnostics["failure_detail"] = detail;
  }
}

void Corvane::Impl::build_recognition() {
  recognition.warm_stt_pool = std::make_unique<WarmSttPool>(loop.get_executor());
  recognition.stt_routing_lease = std::make_unique<SttRoutingLease>();
  recognition.stt_clients = services.stt_clients;
  const auto found = recognition.stt_clients->classes.find(settings.stt_mode);
  if (found == recognition.stt_clients->classes.end()) {
    std::vector<std::string> known;
    for (const auto& [mode, cls] : recognition.stt_clients->classes) known.emplace_back(wire_value(mode));
    std::sort(known.begin(), known.end());
    throw std::invalid_argument(fmt::format("Unknown stt_mode {}; expected one of [{}]", wire_value(settings.stt_mode),
                                            fmt::join(known, ", ")));
  }
  recognition.stt_cls = &found->second;
  recognition.stt_mode = settings.stt_mode;
  recognition.vestrel_ws_url = settings.vestrel_ws_url;
  recognition.vestrel_auth_token = settings.vestrel_auth_token;
  text.colon_command_mode = ColonCommandMode::STANDARD;
  text.cerner_section_demo = false;
  recognition.macro_keyterms.clear();

  recognition.stt_client = make_stt_client();
  logger().info("STT provider: {} (url={})", recognition.stt_cls->name, recognition.stt_client->proxy_url());
  recognition.stt_client->set_session_id(session.session_id);

  recognition.sync_slice_stt = false;
  text.last_sync_command_tail_word.reset();
  recognition.coarse_segment_stt = false;
  recognition.u3pro_word_count_settle_ms = 0;
  recognition.final_only_commits = false;
  stopping.stop_flush_deferred = false;
  recognition.dez_endpointing = false;
  recognition.max_age_backstop_enabled = true;
  recognition.turn_replace_enabled = false;
  refresh_stt_mode_attributes();
}

void Corvane::Impl::on_stt_status(const SttStatus& status) {
  logger().info("STT status: state={} provider={} attempt={} session={}", status.state,
                base::log_clip(status.provider), status.attempt, session.session_id);
  // Every transition of the fallback's connection says the session runs on
  // it.
  std::string code;
  if (recognition.stt_client && recognition.stt_client->failed_over()) code = STT_STATUS_CODE_PROVIDER_FAILOVER;
  SttStatusEvent event{status.state, code, status.provider, status.detail, true, status.attempt};
  // The event leaves after the client's callback has returned.
  asio::post(loop, [this, event] {
    if (event_bus) event_bus->emit_stt_status(event);
  });
}

void Corvane::Impl::on_stt_terminal_failure(const SttFailure& failure) {
  logger().error("STT terminal failure: code={} reason={} retryable={} attempts={} session={} detail={}",
                 base::log_clip(failure.code), base::log_clip(failure.reason), base::bool_text(failure.retryable),
                 failure.attempts, session.session_id, base::log_clip(failure.detail));
  SttStatusEvent event{std::string(STT_STATE_FAILED), failure.code, failure.reason, failure.detail,
                       failure.retryable, failure.attempts};
  asio::post(loop, [this, event] {
    if (event_bus) event_bus->emit_stt_status(event);
  });
}

// The mode flags belong to the active client: every client change derives
// them afresh, and the server's announcement on the new connection may
// change the commit mode again.
void Corvane::Impl::refresh_stt_mode_attributes() {
  const SttClient* client = recognition.stt_client.get();
  recognition.sync_slice_stt = client && client->uses_sync_slices();
  recognition.coarse_segment_stt = !recognition.sync_slice_stt && client && client->uses_coarse_stable_segments() &&
                                   profile_flag(services.getenv, kLeanProfileEnv, true);
  recognition.stt_session_config.reset();
  recognition.final_only_commits =
      recognition.coarse_segment_stt && final_only_commits_for(services.getenv, std::nullopt);
  apply_commit_mode_profile(*this);
  recognition.dez_endpointing =
      recognition.coarse_segment_stt && profile_flag(services.getenv, kDezEndpointingEnv, true);
  recognition.max_age_backstop_enabled = true;
  if (recognition.sync_slice_stt) {
    logger().info(
        "Assembly Sync STT active: slices close on stop / max duration / optional VAD pause; transcripts commit on "
        "arrival unless a parameterized command is still forming (select / go to / select X through Y)");
  }
  if (recognition.dez_endpointing) {
    logger().info(
        "U3-Pro DEZ endpointing active: commits driven by DEZ end_of_turn; Silero VAD is UI-only and the max-age "
        "backstop bounds pending text at {}ms while speaking",
        recognition.max_pending_age_while_speaking_ms);
  }
  recognition.turn_replace_enabled =
      recognition.coarse_segment_stt && profile_flag(services.getenv, kTurnReplaceEnv, false);
  // The construction's first refresh comes before the post-processor
  // exists, whose flag starts false.
  if (text.post_processor) {
    text.post_processor->stream_punctuation_is_authoritative =
        recognition.coarse_segment_stt && !text.no_auto_punct_active;
  }
}

// Once, for the recognition mode the engine is built with: a later session
// on another mode keeps these holds. A coarse-segment recogniser delivers
// whole words that are already confirmed upstream, so a cut waits less for
// the rest of a word; a parameterised command spoken across its end of turn
// (DEZ) or a closed sync slice waits longer for its argument.
void Corvane::Impl::adjust_boundary_holds_for_recognition_mode() {
  BoundaryConfig& config = text.boundary_detector->config();
  const std::int64_t command_hold_ms = recognition.u3pro_command_hold_ms;
  if (recognition.coarse_segment_stt) {
    config.in_word_continuation_hold_ms = profile_knob(services.getenv, kInWordContinuationHoldEnv, 150, 0, 5000);
    config.max_age_fragment_grace_ms = profile_knob(services.getenv, kMaxAgeFragmentGraceEnv, 300, 0, 5000);
    if (recognition.dez_endpointing && command_hold_ms > 0) {
      config.command_hold_ms = std::max(config.command_hold_ms, command_hold_ms);
    }
  }
  if (recognition.sync_slice_stt && command_hold_ms > 0) {
    config.command_hold_ms = std::max(config.command_hold_ms, command_hold_ms);
  }
}

void Corvane::Impl::build_post_editor() {
  std::unique_ptr<ProxyDocumentPostEditor> worker;
  try {
    worker = create_post_edit_worker({.timeout_ms = knobs.post_edit_timeout_ms,
                                      .vestrel_client = std::dynamic_pointer_cast<VestrelLlmClient>(services.vestrel_llm)});
  } catch (const std::invalid_argument& e) {
    logger().warning("Post-edit disabled: {}", e.what());
    return;
  }
  // Read at each result: every session start replaces the record. Both
  // counter families count each result: dashboards still read the llm_*
  // one, which nothing else feeds.
  post_editor = std::make_unique<StatTrackedPostEditor>(std::move(worker), [this](const PostEditResult& result) {
    reporting.session_stats->accumulate_post_edit(result);
    reporting.session_stats->accumulate_llm(result);
  });
  logger().info("Post-edit enabled (timeout={}ms)", knobs.post_edit_timeout_ms);
}

void Corvane::Impl::build_router_and_server_hooks() {
  RouterCallbacks cb;
  cb.start_pipeline = [this](StartPipelineArgs args) { return start_pipeline(std::move(args)); };
  cb.stop_pipeline = [this](std::string request_id) { return stop_pipeline(std::move(request_id)); };
  cb.graceful_shutdown = [this] { return graceful_shutdown(); };
  cb.update_auth_token = [this](const base::Secret& token) { update_auth_token(*this, token); };
  cb.set_literal_transcript = [this](bool enabled) { set_literal_transcript(*this, enabled); };
  cb.on_macro_phrases = [this](const std::vector<std::string>& phrases) { configure_macro_phrases(*this, phrases); };
  cb.on_device_selected = [this] { on_mic_device_selected(); };
  cb.prime_capture = [this] { return prime_capture(); };
  cb.wait_for_audio_host = [startup = audio.host_startup.get()](std::string command) {
    return startup->wait_for(std::move(command));
  };
  // Each reading counts in the current session's hop statistics.
  text.caret_sync =
      std::make_unique<CaretContextSync>(text.caret_tracker, *text.post_processor, text.context_ring, [this] {
        if (commit_side) commit_side->pre_inject_stats()->record_caret_reading();
      });
  cb.update_caret_context = [this](const CaretContextUpdate& update) { text.caret_sync->update_caret_context(update); };
  cb.sync_context_tail = [this](std::u32string tail_text) { return sync_context_tail(std::move(tail_text)); };
  cb.spawn_detached = [this](asio::awaitable<void> task) {
    lifecycle.command_tasks.spawn_awaitable("client_command", std::move(task));
  };
  command_router = std::make_unique<ClientCommandRouter>(RouterCollaborators{
      .mic = *audio.mic,
      .session = session,
      .boundary_detector = *text.boundary_detector,
      .formatter = *text.formatter,
      .event_bus = *event_bus,
      .session_settings = *this,
      .macro_post_editor = post_editor.get(),
      .phonetic_corrector = text.phonetic_corrector.get(),
      .audio_thread = audio.audio_thread.get(),
      .callbacks = std::move(cb),
  });
  ws_server->on_command = [this](ConnectionRef connection, std::string type, base::Json command,
                                 DareduzivWebSocketServer::CommandReply reply) {
    asio::co_spawn(loop, command_router->handle(std::move(connection), std::move(type), std::move(command)),
                   std::move(reply));
  };
}

std::shared_ptr<TurnTimingTracker> Corvane::Impl::new_session_turn_timing(const std::string& session_id) {
  return std::make_shared<TurnTimingTracker>(TurnTimingSettings{
      .session_id = session_id,
      .on_row = turn_timing_row_sink(*event_bus, loop_poster()),
      .wait_for_acks = true,
  });
}

void Corvane::Impl::build_session_limits() {
  CommitHold::Hooks hold;
  hold.client_count = [this] { return event_bus->client_count(); };
  hold.emit_commit = [this](const InjectCommit& commit) { event_bus->emit_inject_commit(commit); };
  hold.emit_turn_reconcile = [this](const TurnReconcileEvent& reconcile) { event_bus->emit_turn_reconcile(reconcile); };
  hold.defer = [this](std::function<void()> fn) { asio::post(loop, std::move(fn)); };
  presence.commit_hold = std::make_unique<CommitHold>(std::move(hold));

  SessionLimits::Hooks hooks;
  hooks.monotonic_s = services.monotonic_s;
  hooks.pipeline_running = [this] { return lifecycle.pipeline_running; };
  hooks.session_id = [this] { return session.session_id; };
  hooks.sync_slice_stt = [this] { return recognition.sync_slice_stt; };
  hooks.last_stt_token_time = [this] { return presence.last_stt_token_time; };
  hooks.session_start_time = [this] { return presence.session_start_time; };
  // A sync-slice session sends tokens only for closed slices, so speech
  // the classifier or the client still hears counts as dictation too.
  hooks.last_speech_frame_mono = [this] { return std::optional<double>(audio.vad_pipeline->last_speech_frame_mono()); };
  hooks.client_last_activity_monotonic = [this] {
    return recognition.stt_client ? recognition.stt_client->last_activity_monotonic() : std::nullopt;
  };
  hooks.client_idle_timeout_s = [this] { return presence.client_idle_timeout_s_; };
  hooks.client_max_duration_s = [this] { return presence.client_max_duration_s_; };
  hooks.emit_auto_stopped = [this](std::string_view session_id, std::string_view reason, std::string_view message) {
    event_bus->emit_session_auto_stopped(session_id, reason, message);
  };
  hooks.start_stop = [this](std::string request_id) {
    lifecycle.command_tasks.spawn("session_auto_stop", [this, request_id = std::move(request_id)](base::CancelToken) {
      return stop_pipeline(request_id);
    });
  };
  hooks.on_grace_started = [this] { presence.commit_hold->begin_hold(); };
  hooks.on_grace_expired = [this] { presence.commit_hold->end_hold(); };
  presence.limit_timers = services.make_limit_timers(loop);
  presence.limits = std::make_unique<SessionLimits>(std::move(hooks), *presence.limit_timers, presence.idle_timeout_s, presence.max_duration_s);

  event_bus->set_client_connected_callback([this] {
    presence.limits->on_client_connected();
    presence.commit_hold->on_client_connected();
  });
  event_bus->set_all_clients_disconnected_callback([this] { presence.limits->on_all_clients_disconnected(); });
}

// No waits inside: it is a coroutine only because the router awaits it.
asio::awaitable<void> Corvane::Impl::sync_context_tail(std::u32string tail_text) {
  text.caret_sync->sync_context_tail(tail_text);
  co_return;
}

// ---------------------------------------------------------------------------
// Corvane

Corvane::Corvane(CorvaneSettings settings, EngineServices services)
    : impl_(std::make_unique<Impl>(std::move(settings), std::move(services))) {}

Corvane::~Corvane() = default;
Corvane::Corvane(Corvane&&) noexcept = default;
Corvane& Corvane::operator=(Corvane&&) noexcept = default;

boost::asio::io_context& Corvane::loop() { return impl_->loop; }
const CorvaneSettings& Corvane::settings() const { return impl_->settings; }
const EngineKnobs& Corvane::knobs() const { return impl_->knobs; }
const EngineTimings& Corvane::timings() const { return impl_->timings; }
const std::string& Corvane::ws_host() const { return impl_->ws_host; }
std::int64_t Corvane::ws_port() const { return impl_->ws_port; }
const Session& Corvane::session() const { return impl_->session; }
bool Corvane::started() const { return impl_->lifecycle.loop_bound; }
bool Corvane::stopped() const { return impl_->lifecycle.stopped; }
bool Corvane::pipeline_running() const { return impl_->lifecycle.pipeline_running; }
bool Corvane::capture_primed() const { return impl_->audio.capture_primed; }

void Corvane::cancel_shutdown_waits() { impl_->lifecycle.shutdown_wait_token.cancel(); }

void Corvane::detach_from_loop() { impl_->detach_from_loop(); }

}  // namespace corvane
