#pragma once
// The session orchestrator `Corvane`: top-level orchestrator for the
// dictation pipeline. Built once per engine process; its constructor reads
// the tuning knobs, builds every component that lives as long as the
// engine, gives every session field its idle value and wires the callbacks
// between them. Construction opens no microphone and no connection and does
// not start the UI-link server; it starts only the audio thread.
//
// The engine owns its one event loop (an io_context), which the process
// entry runs on its main thread; every asynchronous operation of the engine
// (corvane/engine_lifecycle.h) runs on it.
//
// Components that do not exist in this build are replaced by documented
// null forms (see production_services): the microphone is a silence source,
// the recognition client connects to nothing, and session recording is
// unavailable.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/secret.h"
#include "corvane/audio/conditioning.h"
#include "corvane/diagnostics/session_recorder.h"
#include "corvane/records/models.h"
#include "corvane/session/engine_knobs.h"
#include "corvane/session/session_teardown.h"
#include "corvane/stt/stt_mode.h"

namespace boost::asio {
class io_context;
}

namespace corvane {

class AudioHostStartup;
class HttpsSpellcheck;
class LimitTimers;
class LlmProxyClient;
class LoopClock;
class MicCapture;
class PressureTicks;
class SignedUrlUploader;
class SocketSpellcheck;
class VadPipeline;
struct VadPipelineSetup;
struct SttClientRegistry;
namespace audio {
class AudioRingBuffer;
class EndpointVolumeWriter;
class SerialAudioThread;
}  // namespace audio

// The constructor parameters.
struct CorvaneSettings {
  std::string ws_host = "localhost";
  std::int64_t ws_port = 8765;  // 0: any free port
  double vad_soft_pause_ms = 400.0;
  double vad_hard_pause_ms = 665.0;
  std::int64_t llm_max_pending_age_ms = 1800;
  std::int64_t llm_max_pending_age_while_speaking_ms = 2200;
  std::int64_t context_ring_max_words = 30;
  bool record_sessions = false;
  std::string vestrel_ws_url;
  std::string vestrel_api_url;
  base::Secret vestrel_auth_token;
  SttMode stt_mode = SttMode::ASSEMBLY;
};

// What the microphone capture is built with.
struct MicCaptureSetup {
  audio::AudioRingBuffer* ring_buffer = nullptr;
  std::optional<audio::AgcSettings> agc = {};
  audio::NoiseCanceller* noise_canceller = nullptr;
  // Called on the capture thread with each chunk and its sample rate.
  std::function<void(std::span<const std::int16_t>, std::int64_t)> on_raw_audio = {};
  // The engine's audio thread, already running, and the start-up the
  // device commands wait for: a microphone whose host needs a slow
  // initialise queues it there instead of running it in the engine's
  // construction. Either null: initialise at once.
  audio::SerialAudioThread* audio_thread = nullptr;
  AudioHostStartup* host_startup = nullptr;
};

// Waits and time limits of the engine. The defaults are the engine's; tests
// shorten them.
struct EngineTimings {
  double prime_capture_ttl_s = 3.0;         // a primed capture returns to its warm hold
  // A start, and the shut-down, wait this long for a stop's first phase in
  // progress; a start as long again for a microphone stop still running.
  double teardown_wait_s = 2.0;
  // A start also waits this long for the stopped sessions still draining
  // (their recognition's last final, their last commits and reconciles,
  // pipeline.stopped); the primed capture keeps the new press's audio
  // meanwhile.
  double previous_stop_wait_s = 1.0;
  double capture_live_timeout_s = 0.5;      // the start's wait for the first captured audio
  double stt_startup_cancel_wait_s = 2.0;   // unwinding a freshly launched recognition task
  double graceful_shutdown_delay_s = 0.1;   // engine.shutdown: let the response go out first
  double task_drain_timeout_s = 6.0;        // detached session work at shut-down
  double cancel_grace_s = 2.0;              // a cancelled task's time to end at shut-down
  double start_unwind_wait_s = 2.0;         // a start cancelled by the shut-down unwinds
  double audio_thread_join_s = 5.0;
  double ingest_stop_timeout_s = 0.5;
  double ws_close_timeout_s = 1.5;          // UI-link connections to close
  double ws_worker_drain_timeout_s = 2.0;   // UI-link command work to end
  double audio_host_init_wait_s = 10.0;     // device commands wait for the microphone host's initialise
  StopTimings stop;                         // the waits of both session stop phases
};

// The longest the engine's stop (corvane::stop) waits under its own bounds:
// a start still unwinding, a stop's first phase still running, the running
// session's first phase, the drains of the detached finalisations and
// uploads, the UI link, the session and background tasks and the audio
// thread.
double stop_bound_s(const EngineTimings& timings);

// The components the engine builds through factories, so that tests can put
// scripted stand-ins in their place. An empty member takes the production
// form (production_services).
struct EngineServices {
  std::function<std::unique_ptr<MicCapture>(const MicCaptureSetup&)> make_mic;
  std::shared_ptr<const SttClientRegistry> stt_clients;
  std::function<std::unique_ptr<VadPipeline>(const VadPipelineSetup&)> make_vad;
  SessionRecorderFactory make_recorder;
  audio::NoiseCancellerFactory make_noise_canceller;
  std::function<std::unique_ptr<audio::EndpointVolumeWriter>()> make_endpoint_volume_writer;
  // Folder of the engine's installed files (the noise-cancellation model is
  // looked up under it); the running program's folder when empty.
  std::filesystem::path base_dir;
  // Looks up the variables read after construction (CORVANE_LINK_TOKEN for
  // the UI-link server, KRISP_NC_ENABLED at each session stop); the process
  // environment when empty.
  std::function<std::optional<std::string>(std::string_view)> getenv;
  // Generates the fallback session id; "s_" and 8 random hex digits when
  // empty.
  std::function<std::string()> new_session_id;
  // The clock (monotonic seconds) and the one-shot timers of the session
  // time limits and the client-gone grace; the steady clock and timers on
  // the engine's loop when empty.
  std::function<double()> monotonic_s;
  std::function<std::unique_ptr<LimitTimers>(boost::asio::io_context&)> make_limit_timers;
  // Builds the uploader of session recordings when recording is on; HTTPS
  // uploads (HttpSignedUrlUploader) when empty.
  std::function<std::unique_ptr<SignedUrlUploader>()> make_uploader;
  // For tests only: called with the name of each engine call that the
  // session start's guarded resets and the two session-stop phases make,
  // just before it; what it throws becomes that call's failure.
  std::function<void(std::string_view call)> call_probe;
  // The commit path's clock and timers (its watchdog, spellcheck limits and
  // pre-inject breaker); the steady clock on the engine's loop when empty.
  std::shared_ptr<LoopClock> commit_clock;
  // The commit spellcheck's sources: when set, they stand in for the
  // recognition client's socket requests and for the proxy client's HTTPS
  // spellcheck (LlmHttpsSpellcheck over vestrel_llm when empty).
  std::function<std::shared_ptr<SocketSpellcheck>()> commit_socket_spellcheck;
  std::shared_ptr<HttpsSpellcheck> commit_https_spellcheck;
  // The backend proxy's language-model client; a VestrelLlmClient over
  // CorvaneSettings::vestrel_api_url when empty and the URL is set (https,
  // or plain http to loopback).
  std::shared_ptr<LlmProxyClient> vestrel_llm;
  // The pressure monitor's ticks; one a second on the steady clock when
  // empty.
  std::function<std::unique_ptr<PressureTicks>()> make_pressure_ticks;
  EngineTimings timings;
};

// The forms this build uses: the PortAudio microphone (MicCapture over this
// OS's PortAudio, its knobs read from the process environment when it is
// built), the recognition clients of production_stt_clients(), the Silero
// voice-activity pipeline, the session recorder over its writer thread
// (used when recording is on), the noise canceller over this OS's
// noise-suppression kit, the endpoint-volume writer (one that does nothing
// off Windows), the steady clock with loop timers for the session limits,
// HTTPS recording uploads and the process environment.
EngineServices production_services();

// True for a session id that may name files: 1 to 64 characters of
// A-Z, a-z, 0-9, '_' and '-'.
bool is_safe_session_id(std::string_view id);

class Corvane {
 public:
  static constexpr double POST_STOP_MIC_KEEP_OPEN_S = 0.0;

  // Builds the engine without starting anything but its audio thread.
  // Throws std::invalid_argument for a recognition mode that has no client
  // class, and whatever a component's construction throws.
  explicit Corvane(CorvaneSettings settings = {}, EngineServices services = {});
  ~Corvane();
  Corvane(Corvane&&) noexcept;
  Corvane& operator=(Corvane&&) noexcept;
  Corvane(const Corvane&) = delete;
  Corvane& operator=(const Corvane&) = delete;

  // The engine's event loop. Run it on one thread.
  boost::asio::io_context& loop();

  const CorvaneSettings& settings() const;
  const EngineKnobs& knobs() const;
  const EngineTimings& timings() const;
  const std::string& ws_host() const;
  // The configured port until `start`; after it, the port the server bound.
  std::int64_t ws_port() const;
  const Session& session() const;
  bool started() const;
  bool stopped() const;
  bool pipeline_running() const;
  bool capture_primed() const;

  // Ends every pending and future wait_for_shutdown with a cancellation
  // without setting the shut-down event (the loop is being torn down, for
  // example after a console interrupt). Call on the loop.
  void cancel_shutdown_waits();

  // Lets go of everything the engine holds on its loop (listener, server
  // connections) once the loop will not run again.
  void detach_from_loop();

  // For the asynchronous operations of corvane/engine_lifecycle.h.
  struct Impl;
  Impl& impl() { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace corvane
