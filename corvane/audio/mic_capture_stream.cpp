// The capture half of MicCapture: the open (warm resume, native WASAPI, the
// candidate ladder), the stream's block handler, stop, the switch, prewarm
// and the primer's start. Everything here runs on the audio thread.
#include <exception>
#include <stdexcept>
#include <utility>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "base/json.h"
#include "base/log.h"
#include "base/text_forms.h"
#include "corvane/audio/device_catalog.h"
#include "corvane/audio/device_lookups.h"
#include "corvane/audio/endpoint_info.h"
#include "corvane/audio/mic_capture.h"
#include "corvane/audio/open_attempt.h"
#include "corvane/audio/open_policy.h"
#include "corvane/audio/portaudio_host.h"
#include "corvane/audio/ring_buffer.h"
#include "corvane/audio/serial_audio_thread.h"
#include "corvane/config/config.h"
#include "platform/env/environment.h"

namespace corvane::audio {

namespace pa = platform::portaudio;

namespace {

// The function-local static is built on the first call and shared from then on, so no log line
// depends on the order in which static objects of different files are initialised.
const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.mic_capture");
  return log;
}

using Text = std::optional<std::string>;

// A missing index reads as kNoneText in the logs, where it stands for the system default input and
// not for a failed lookup.
std::string index_text(std::optional<int> index) {
  return index ? std::to_string(*index) : std::string(base::kNoneText);
}

// An absent text and an empty one count as the same "not set" throughout this file, so test
// optional names, ids and endpoints with this and not with has_value().
bool non_empty(const Text& text) { return text && !text->empty(); }

// Both times are seconds and the cast drops the fraction: opened at 12.0 and read at 12.3456 gives
// 345 ms, not 346.
std::int64_t ms_since(ValidationClock& clock, double since) {
  return static_cast<std::int64_t>((clock.now_s() - since) * 1000.0);
}

std::optional<std::int64_t> index_of(std::optional<int> device) {
  return device ? std::optional<std::int64_t>(*device) : std::nullopt;
}

// Rethrowing is the only way to look inside an exception_ptr. A null pointer gives an empty text,
// and something thrown that is not a std::exception gives "unknown error", so callers can log the
// result without a check of their own.
std::string error_text(const std::exception_ptr& failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return error.what();
  } catch (...) {
    return "unknown error";
  }
  return {};
}

}  // namespace

// What the open attempt, the warm resume and the native bridge ask of the
// capture, answered from its selection and its audio-thread state.
class MicCapture::StreamHost final : public OpenAttemptHost, public WarmResumeHost, public NativeBridgeHost {
 public:
  explicit StreamHost(MicCapture& mic) : mic_(mic) {}

  // -- Shared ----------------------------------------------------------------------
  WarmHold& warm_hold() override { return mic_.warm_; }
  CaptureHandles& handles() override { return mic_.handles_; }
  std::string device_display_name(std::optional<int> device) override {
    return mic_.lookups().device_display_name(device);
  }
  std::string host_api_name_for_device(std::optional<int> device) override {
    return mic_.host_api_name_for_device(device);
  }
  std::string new_attempt_id() override { return mic_.new_attempt_id(); }
  double monotonic_s() override { return mic_.clock_.now_s(); }
  void clear_native_idle_pump() override { mic_.clear_native_idle_pump(); }

  // -- The open attempt ------------------------------------------------------------
  bool is_windows() const override { return mic_.host_.is_windows; }
  bool use_exclusive() const override { return mic_.use_exclusive(); }
  std::int64_t audio_capture_rate() const override { return mic_.config_.audio_capture_rate; }
  std::optional<std::string> windows_endpoint_id() const override { return mic_.windows_endpoint_id(); }
  // Stores its answer in capture_channels_ as well as returning it, and stream_request and stop
  // read that member later. It therefore has to run before a stream is opened. The selected name
  // comes first, the catalogue's display name only when the selection has none, and the endpoint's
  // capabilities are handed over as a callback instead of being read here.
  int resolve_capture_channels(std::optional<int> device) override {
    std::string fallback = mic_.device_name().value_or("");
    if (fallback.empty()) fallback = device_display_name(device);
    mic_.capture_channels_ =
        audio::resolve_capture_channels(mic_.pa_, device, fallback, [this] { return mic_.endpoint_capabilities(); });
    return mic_.capture_channels_;
  }
  // Reads the current exclusive flag, so the result goes stale when that flag changes.
  // probe_exclusive calls it once after setting the flag and again after clearing it.
  std::int64_t resolve_capture_rate(std::optional<int> device) override {
    return audio::resolve_capture_rate(
        CaptureRateInputs{device, device_default_rate(device), mic_.use_exclusive(), mic_.config_.audio_capture_rate});
  }
  std::optional<int> device_default_rate(std::optional<int> device) override {
    return mic_.lookups().get_device_default_rate(device);
  }
  std::optional<int> host_api_index_for_device(std::optional<int> device) override {
    return mic_.lookups().resolve_host_api_index_for_device(device);
  }
  // Must precede open_stream for the same attempt: open_stream takes its rate from capture_rate(),
  // not from an argument. The auto-convert flag is kept because stop() puts it into the warm
  // hold's settings key and record_cold_open logs it.
  void prepare_rate(std::int64_t rate_hz, bool auto_convert) override {
    mic_.set_capture_rate(rate_hz);
    mic_.wasapi_auto_convert_used_ = auto_convert;
  }
  std::optional<pa::WasapiSettings> build_extra_settings(bool auto_convert, std::optional<int> device) override {
    const std::optional<int> host_api = host_api_index_for_device(device);
    return audio::build_extra_settings(mic_.host_, mic_.pa_, host_api, mic_.use_exclusive(), auto_convert);
  }
  CaptureStream open_stream(std::optional<int> device, std::shared_ptr<LiveValidationState> validation,
                            const std::optional<pa::WasapiSettings>& extra_settings) override {
    return mic_.open_stream(device, std::move(validation), extra_settings);
  }
  // The old failure is cleared before the check starts, so a validation that throws cannot leave
  // an earlier candidate's verdict behind. open_along_candidates reads last_validation_failure_ to
  // decide whether a catalogue refresh is worthwhile.
  LiveValidationResult validate(LiveValidationState& state, std::optional<int> device,
                                bool allow_low_cv_pass) override {
    mic_.last_validation_failure_.reset();
    LiveValidationRequest request;
    request.device = device;
    request.capture_rate = mic_.capture_rate();
    request.allow_low_cv_pass = allow_low_cv_pass;
    request.zero_callback_timeout_s = zero_callback_timeout_s(mic_.host_);
    request.clock = &mic_.clock_;
    LiveValidationResult result = validate_live_stream_health(state, request);
    mic_.last_validation_failure_ = result.failure;
    return result;
  }
  ValidationClock& clock() override { return mic_.clock_; }

  // -- The warm resume ---------------------------------------------------------------
  WarmMatchRequest match_request(std::optional<int> requested_device) override {
    return WarmMatchRequest{requested_device, mic_.windows_endpoint_id(), mic_.device_name()};
  }
  std::optional<std::string> sticky_open_endpoint_id() override { return mic_.sticky_open().endpoint_id; }
  std::string device_name() override { return mic_.device_name().value_or(""); }
  // A channel count of 0 means "not known" here and keeps the current count, while
  // set_stream_format below assigns whatever it is given.
  void resume_stream_format(std::int64_t rate_hz, int channels) override {
    mic_.set_capture_rate(rate_hz);
    if (channels != 0) mic_.capture_channels_ = channels;
  }
  // The audio:: qualifier matters: without it the name would resolve to this member. The same
  // holds for the other audio:: calls in this class that share a name with a method.
  bool try_warm_resume_native() override { return audio::try_warm_resume_native(*this); }
  void record_warm_open(std::optional<int> opened_device, const std::optional<std::string>& opened_endpoint) override {
    // A failed refresh fails the resume: the caller releases the hold and
    // opens cold.
    if (opened_device) mic_.refresh_selected_device_metadata(*opened_device);
    {
      // Runs after the metadata refresh, so an endpoint the refresh found wins and the opened one
      // only fills a gap. The sticky pair is written only when a device index is known, which
      // keeps its index and endpoint describing the same open.
      const std::lock_guard hold(mic_.state_mutex_);
      if (!non_empty(mic_.state_.windows_endpoint_id) && non_empty(opened_endpoint)) {
        mic_.state_.windows_endpoint_id = opened_endpoint;
      }
      if (opened_device) {
        mic_.state_.sticky.device_index = opened_device;
        mic_.state_.sticky.endpoint_id =
            non_empty(mic_.state_.windows_endpoint_id) ? mic_.state_.windows_endpoint_id : opened_endpoint;
      }
    }
    // Called once the lock above is released. The empty reason marks the resume as an open of the
    // requested microphone, not a fallback.
    mic_.record_opened_device(mic_.current_device_snapshot(), "");
  }

  // -- The native bridge ----------------------------------------------------------------
  const AudioHost& audio_host() override { return mic_.host_; }
  bool is_running() override { return mic_.is_running(); }
  // One state() snapshot feeds the selection and sticky fields, so a change made by another thread
  // cannot mix two selections. The warm endpoint is passed on only while a hold exists, because
  // warm_ can still carry values from an earlier one.
  NativeSelection selection() override {
    const State now = mic_.state();
    return NativeSelection{now.device_index,           now.device_name,
                           now.windows_endpoint_id,    now.sticky.native_endpoint_id,
                           now.sticky.endpoint_id,     mic_.warm_.held ? mic_.warm_.endpoint_id : std::nullopt};
  }
  void set_windows_endpoint_id(const std::string& endpoint) override {
    const std::lock_guard hold(mic_.state_mutex_);
    mic_.state_.windows_endpoint_id = endpoint;
  }
  void set_sticky_native_endpoint_id(const std::optional<std::string>& endpoint) override {
    const std::lock_guard hold(mic_.state_mutex_);
    mic_.state_.sticky.native_endpoint_id = endpoint;
  }
  void set_skip_portaudio_wasapi_endpoint_id(const std::optional<std::string>& endpoint) override {
    const std::lock_guard hold(mic_.state_mutex_);
    mic_.state_.sticky.skip_portaudio_wasapi_endpoint_id = endpoint;
  }
  std::vector<LocalEndpointEntry> local_windows_devices() override { return mic_.local_windows_devices(); }
  std::vector<DeviceCatalogEntry> list_audio_devices() override { return mic_.list_devices(); }
  Capabilities endpoint_capabilities(const std::string& endpoint_id) override {
    return mic_.endpoint_capabilities(endpoint_id);
  }
  StreamCategory stream_category_for(const Capabilities& capabilities) override {
    return mic_.stream_category_for(capabilities);
  }
  void release_warm_hold() override { mic_.release_warm_hold(); }
  void set_stream_format(std::int64_t rate_hz, int channels) override {
    mic_.set_capture_rate(rate_hz);
    mic_.capture_channels_ = channels;
  }
  std::int64_t effective_capture_rate() override { return mic_.capture_rate(); }
  void register_native_idle_pump() override { mic_.register_native_idle_pump(); }
  void record_opened_device() override { mic_.record_opened_device(mic_.current_device_snapshot(), ""); }
  std::shared_ptr<NativeFrameSink> frame_sink() override { return mic_.frame_sink_; }
  // Captures the MicCapture itself, not this host. The failure then goes to on_native_pump_error,
  // which takes the pump off the audio thread and tells the status handler.
  NativeWasapiCapture::PumpErrorCallback pump_error_callback() override {
    return [&mic = mic_](std::exception_ptr failure) { mic.on_native_pump_error(std::move(failure)); };
  }
  // The clock is captured by reference, so a clock supplied through the options has to outlive any
  // native capture built from them.
  NativeWasapiCapture::Options native_options() override {
    NativeWasapiCapture::Options options;
    options.host = mic_.host_;
    options.monotonic_s = [&clock = mic_.clock_] { return clock.now_s(); };
    return options;
  }

 private:
  // The host is owned by this same MicCapture through stream_host_, so the reference stays valid
  // for as long as the host exists.
  MicCapture& mic_;
};

// -- Construction ------------------------------------------------------------------------------

MicCapture::MicCapture(platform::portaudio::GuardedPortAudio& portaudio, MicCaptureOptions options)
    : pa_(portaudio),
      host_(std::move(options.host)),
      config_(std::move(options.config)),
      ring_(options.ring_buffer),
      agc_(options.agc),
      noise_canceller_(options.noise_canceller),
      on_raw_audio_(std::move(options.on_raw_audio)),
      capability_reader_(options.capability_reader),
      audio_jobs_(std::move(options.audio_jobs)),
      clock_(options.clock != nullptr ? *options.clock : steady_validation_clock()),
      agc_stage_(agc_ ? std::make_unique<AGC>(*agc_) : nullptr),
      conditioner_(ChunkConditioner::Stages{
          noise_canceller_,
          noise_canceller_ == nullptr ? NoiseTailFlush{}
                                      : NoiseTailFlush([nc = noise_canceller_] { return nc->flush(NoiseSource::capture); }),
          agc_stage_ == nullptr ? GainControl{}
                                : GainControl([agc = agc_stage_.get()](std::span<const std::int16_t> pcm) {
                                    // Holds a bare pointer into agc_stage_. Members are
                                    // initialised in the order the class declares them, whatever
                                    // this list says, so agc_stage_ and noise_canceller_ have to
                                    // be declared before conditioner_. Replacing agc_stage_ later
                                    // would leave this lambda pointing at the old stage.
                                    return agc->process(pcm);
                                  })}) {
  // A reader passed in stays the caller's and must outlive the capture. Otherwise one is made
  // here, own_capability_reader_ keeps it alive, and capability_reader_ is the pointer to use in
  // either case.
  if (capability_reader_ == nullptr) {
    own_capability_reader_ = make_endpoint_capability_reader(host_);
    capability_reader_ = own_capability_reader_.get();
  }
  // The category override is read once, at construction; changing the variable afterwards does not
  // reach this capture.
  const platform::env::Environment& env =
      options.environment != nullptr ? *options.environment : platform::env::process_environment();
  const std::string category = env_str(env, "WASAPI_STREAM_CATEGORY", STREAM_CATEGORY_AUTO);
  stream_category_override_ = parse_override(std::string_view(category));
  // Only the starting value: probe_exclusive changes state_.use_exclusive later, while config_
  // keeps what was asked for. start() needs both to tell "wanted" from "in force".
  state_.use_exclusive = config_.audio_wasapi_exclusive;
  // Built in the body because callback_setup reads ring_, on_raw_audio_ and the address of
  // conditioner_, which are all initialised by now. One sink serves the native captures for the
  // life of this object, set up as mono at the pipeline rate.
  frame_sink_ = std::make_shared<NativeFrameSink>(callback_setup(SAMPLE_RATE, 1));
  stream_host_ = std::make_unique<StreamHost>(*this);
}

// Delegates with a reference to the pointee, which moving the unique_ptr afterwards does not
// relocate. The pointer must not be null, since it is dereferenced at once. Filling owned_pa_ is
// what makes the destructor terminate PortAudio; with the other constructor that stays the
// caller's job.
MicCapture::MicCapture(std::unique_ptr<platform::portaudio::GuardedPortAudio> portaudio, MicCaptureOptions options)
    : MicCapture(*portaudio, std::move(options)) {
  owned_pa_ = std::move(portaudio);
}

// Both steps catch their own exceptions, because one leaving a destructor ends the process, and
// because a failed release must not keep the owned PortAudio from being terminated.
MicCapture::~MicCapture() {
  // Streams close before the PortAudio they came from goes.
  try {
    release_warm_hold();
  } catch (const std::exception& error) {
    logger().debug("Ignoring release at shut-down: {}", error.what());
  }
  if (!owned_pa_) return;
  try {
    owned_pa_->terminate();
  } catch (const std::exception& error) {
    logger().debug("Ignoring PortAudio terminate at shut-down: {}", error.what());
  }
}

// -- Handlers and the audio thread -------------------------------------------------------

void MicCapture::set_status_handler(std::function<void(const std::string& status)> handler) {
  const std::lock_guard hold(status_mutex_);
  status_handler_ = std::move(handler);
}

// The handler is copied under the lock and called after it is released. A handler may therefore
// call set_status_handler, and a slow one does not block that call. The price is that a handler
// just replaced can still receive one last status.
void MicCapture::report_status(const std::string& status) const {
  std::function<void(const std::string&)> handler;
  {
    const std::lock_guard hold(status_mutex_);
    handler = status_handler_;
  }
  if (handler) handler(status);
}

void MicCapture::bind_audio_thread(SerialAudioThread* thread) { audio_thread_ = thread; }

// A bound audio thread comes first, and audio_jobs_ is tried only when no thread is bound. If the
// chosen route refuses, or there is none, the job runs here on the calling thread, so it is never
// dropped. It is passed on as a copy for that reason: moving it into submit would leave nothing to
// run after a refusal.
void MicCapture::post_audio_job(std::function<void()> job) {
  if (SerialAudioThread* thread = audio_thread_.load()) {
    if (thread->submit(job)) return;
  } else if (audio_jobs_ && audio_jobs_(job)) {
    return;
  }
  job();
}

// The idle work holds a raw pointer to the native capture. It has to be taken off with
// clear_native_idle_pump before handles_.native is destroyed or replaced, or the thread would pump
// a dead object. Without a bound thread or a native capture nothing is registered.
void MicCapture::register_native_idle_pump() {
  SerialAudioThread* thread = audio_thread_.load();
  if (thread == nullptr || !handles_.native) return;
  thread->set_idle_work([native = handles_.native.get()] { native->pump_once(); });
}

void MicCapture::clear_native_idle_pump() {
  if (SerialAudioThread* thread = audio_thread_.load()) thread->set_idle_work({});
}

// The idle work goes first, so the failed capture is not pumped again, then the new state is
// published, and only then is the status handler told. A handler that asks for the state thus sees
// the failure already in it. Its exceptions end here instead of travelling back into the pump.
void MicCapture::on_native_pump_error(std::exception_ptr failure) {
  const std::string text = error_text(failure);
  logger().error("Native WASAPI pump died: {}", text);
  clear_native_idle_pump();
  publish_capture_state();
  try {
    report_status("Native WASAPI pump failed — Device unavailable: " + text);
  } catch (const std::exception& error) {
    logger().debug("status_handler raised after native pump death: {}", error.what());
  }
}

// Boost's generator is costly to seed and one instance may not be shared between threads without
// locking, so each thread keeps its own.
std::string MicCapture::new_attempt_id() const {
  static thread_local boost::uuids::random_generator generate;
  return boost::uuids::to_string(generate());
}

// Shared by the native frame sink and the PortAudio callbacks. The setup points at this object's
// conditioner and captures this, so whatever holds it must be gone before the MicCapture is. There
// is one conditioner for all of them, so its stages carry over from one stream to the next.
CaptureCallbackSetup MicCapture::callback_setup(std::int64_t rate_hz, int channels) {
  CaptureCallbackSetup setup;
  setup.capture_rate = rate_hz;
  setup.channels = static_cast<std::size_t>(channels);
  setup.conditioner = &conditioner_;
  // A capture built for its catalogue alone has no ring; its audio goes
  // nowhere.
  setup.sink = [ring = ring_](std::span<const std::int16_t> pcm) {
    if (ring != nullptr) ring->write(pcm);
  };
  // Read at every status, so a handler set later still applies.
  setup.status_handler = [this](const std::string& status) { report_status(status); };
  if (on_raw_audio_) setup.raw_tap = on_raw_audio_;
  return setup;
}

// -- Stream set-up ---------------------------------------------------------------------------

std::optional<int> MicCapture::resolve_device() const {
  // An explicit index wins. With only a host API chosen, the catalogue is searched for a device on
  // it under the shared lock, which keeps the device table from being renumbered during the walk.
  // An empty result means the system default.
  const State now = state();
  if (now.device_index) return now.device_index;
  if (!now.host_api_idx) return std::nullopt;
  const std::shared_lock walk(catalog_lock_);
  return find_device_on_host_api(pa_, std::nullopt, now.host_api_idx);
}

// The resampler set-up and the published rate change together; setting one alone would convert the
// audio from the wrong rate. resampling_ is touched outside the lock because state_mutex_ guards
// only state_.
void MicCapture::set_capture_rate(std::int64_t rate_hz) {
  resampling_ = setup_resampling(rate_hz, resampling_);
  const std::lock_guard hold(state_mutex_);
  state_.effective_capture_rate = rate_hz;
}

CaptureStreamRequest MicCapture::stream_request(std::optional<int> device,
                                               const std::optional<pa::WasapiSettings>& extra_settings) {
  // Takes rate and channels from the members, so set_capture_rate and resolve_capture_channels
  // must have run for this device first.
  CaptureStreamRequest request;
  request.device = device;
  request.capture_rate = capture_rate();
  request.channels = capture_channels_;
  // Without settings of its own a stream takes the device's, auto-convert
  // off.
  request.wasapi = extra_settings ? extra_settings : stream_host_->build_extra_settings(false, device);
  request.latency = config_.audio_latency;
  request.dither_off = config_.audio_dither_off;
  return request;
}

CaptureStream MicCapture::open_stream(std::optional<int> device, std::shared_ptr<LiveValidationState> validation,
                                      const std::optional<pa::WasapiSettings>& extra_settings) {
  // The request is made once and its rate goes to both the callback and the stream, so the two
  // agree on the samples' rate.
  const CaptureStreamRequest request = stream_request(device, extra_settings);
  auto callback = std::make_shared<CaptureCallback>(callback_setup(request.capture_rate, capture_channels_),
                                                    std::move(validation));
  CaptureStream opened;
  opened.stream = open_capture_stream(pa_, request, stream_callback_of(callback));
  // The handle is kept next to the stream because stop() calls flush_tail on it for a warm hold.
  // If opening throws, this line is not reached and handles_ is untouched.
  opened.callback = std::move(callback);
  return opened;
}

// Tries exclusive mode once. exclusive_probed is set before anything can fail, so later starts
// skip the probe whatever its result, and use_exclusive then keeps the verdict. The flag also has
// to be set before the rate is resolved, because the rate depends on it.
void MicCapture::probe_exclusive(std::optional<int> requested) {
  {
    const std::lock_guard hold(state_mutex_);
    state_.exclusive_probed = true;
    state_.use_exclusive = true;
  }
  set_capture_rate(stream_host_->resolve_capture_rate(requested));
  ExclusiveProbeRequest probe;
  probe.device = requested;
  probe.capture_rate = capture_rate();
  probe.channels = static_cast<std::size_t>(capture_channels_);
  probe.clock = &clock_;
  probe.open_stream = [this](std::optional<int> device, StreamBlockCallback callback) {
    return open_capture_stream(pa_, stream_request(device, std::nullopt), std::move(callback));
  };
  const ExclusiveProbeResult result = probe_exclusive_stream(probe);
  if (result.passed) {
    // The probe heard the microphone: its audio is the dictation's start.
    for (const PcmBlock& chunk : result.chunks) {
      // The conditioner may hold a chunk back and return nothing, so only finished chunks reach
      // the ring. They go through the same conditioner as live audio, in the order they were
      // heard, and before the real stream adds its own.
      std::optional<PcmBlock> conditioned = conditioner_.condition_chunk(chunk);
      if (conditioned && ring_ != nullptr) ring_->write(*conditioned);
    }
    return;
  }
  {
    // A failed probe goes back to shared mode, and the rate resolved for exclusive mode has to be
    // worked out again before the ladder opens anything.
    const std::lock_guard hold(state_mutex_);
    state_.use_exclusive = false;
  }
  set_capture_rate(stream_host_->resolve_capture_rate(requested));
}

// -- Start ----------------------------------------------------------------------------------------

void MicCapture::start() {
  // Goes from the cheapest way to the dearest: resume a held stream, open native WASAPI, then walk
  // the PortAudio candidates. The first to succeed ends the start. If the last one fails too, its
  // exception leaves this method, so callers must be ready for a throw. A start while running does
  // nothing.
  if (is_running()) {
    logger().debug("mic start skipped — already capturing");
    return;
  }
  const std::optional<int> requested = resolve_device();
  // Runs before the warm resume, which may then overwrite the count with the one the held stream
  // was opened with.
  stream_host_->resolve_capture_channels(requested);
  const bool resumed = try_warm_resume(*stream_host_, requested);
  publish_capture_state();
  if (resumed) return;

  const std::string attempt_id = new_attempt_id();
  const double open_start = clock_.now_s();
  const bool native = try_native_wasapi_open(*stream_host_, attempt_id, open_start);
  publish_capture_state();
  if (native) return;

  const State before = state();
  // The probe needs both the configured wish and no earlier probe. Its two outcomes leave the rate
  // set, just as the other branch does, so the ladder starts with a valid rate on either path.
  if (config_.audio_wasapi_exclusive && !before.exclusive_probed) {
    probe_exclusive(requested);
  } else {
    set_capture_rate(stream_host_->resolve_capture_rate(requested));
  }
  const State now = state();
  logger().info("Starting mic capture: capture={}Hz → pipeline={}Hz mono {} (device: {}, exclusive={})",
                now.effective_capture_rate, SAMPLE_RATE, DTYPE,
                non_empty(now.device_name) ? *now.device_name : std::string("system default"),
                base::bool_text(now.use_exclusive));
  {
    const std::lock_guard hold(state_mutex_);
    // Cleared only here, past the warm and native exits, so that a reason found after the ladder
    // belongs to this start.
    state_.last_fallback_reason.clear();
  }
  last_validation_failure_.reset();
  open_along_candidates(requested, attempt_id, open_start);
}

void MicCapture::open_along_candidates(std::optional<int> requested, const std::string& attempt_id,
                                       double open_start) {
  // The name decides the handheld special cases below. If the catalogue has no name for the index,
  // the selection's own is used, and with neither the text stays empty.
  std::string requested_name = lookups().device_display_name(requested);
  if (requested_name.empty()) requested_name = device_name().value_or("");
  const bool requested_handheld = is_handheld_mic_name(requested_name);
  std::vector<MicOpenCandidate> candidates = build_open_candidates(requested);
  std::vector<MicOpenAttempt> attempts;
  std::exception_ptr last_error;
  bool refreshed = false;
  std::optional<int> current_requested = requested;
  std::size_t position = 0;
  bool opened = false;

  // Indexed by hand instead of a range loop, because a failure can replace the whole list and send
  // position back to 0. A candidate without an index means the system default, and an empty
  // fallback reason marks the microphone that was asked for.
  while (position < candidates.size()) {
    const MicOpenCandidate& candidate = candidates[position];
    const std::optional<int> target =
        candidate.device_index ? std::optional<int>(static_cast<int>(*candidate.device_index)) : std::nullopt;
    const std::string reason = candidate.fallback_reason;
    const std::string reason_text = reason.empty() ? std::string("requested") : reason;
    // Candidates skipped here leave no attempt and no error. If every one is skipped, last_error
    // stays null and the method ends with its own "Rate ladder exhausted".
    if (require_exact_open() && !is_exact_open_fallback_allowed(reason)) {
      logger().info("Skipping open candidate under require_exact_open (device={}, fallback_reason={})",
                    index_text(target), reason_text);
      ++position;
      continue;
    }
    OpenAttemptOptions options;
    // Set only for the requested handheld itself; fallback candidates carry a reason and get the
    // normal treatment.
    options.skinny_wasapi = requested_handheld && reason.empty();
    options.allow_low_cv_pass = reason == FALLBACK_SAME_MIC_MME;
    // Live validation is left out in four cases: the sticky last-good candidate, the same
    // microphone over MME, any target equal to the device of the last recorded open, and a
    // handheld reached through a host API with "mme" in its name. With sticky index 5, for
    // example, a plain request for device 5 skips it too.
    options.skip_live_validation =
        reason == FALLBACK_STICKY_LAST_GOOD || reason == FALLBACK_SAME_MIC_MME ||
        (target && target == sticky_open().device_index) ||
        (requested_handheld && lower_text(host_api_name_for_device(target)).find("mme") != std::string::npos);
    try {
      std::optional<CaptureStream> stream = try_open(*stream_host_, target, options, attempt_id, attempts);
      // An empty result is turned into an exception so that it takes the same path below as an
      // open that throws: logged, perhaps followed by a refresh, then the next candidate.
      if (!stream) throw std::runtime_error("Rate ladder exhausted");
      handles_.portaudio = std::move(*stream);
      opened_device_index_ = target;
      // Opening the system default gives no index, so the default input is looked up to record
      // which device is really in use. If PortAudio reports none, the index stays empty and later
      // steps treat it as unknown.
      if (!opened_device_index_) {
        const std::shared_lock walk(catalog_lock_);
        const int default_input = pa_.default_input_device();
        if (default_input != pa::NO_DEVICE) opened_device_index_ = default_input;
      }
      // The system default may be an unrelated microphone. When a handheld was asked for, the
      // opened device's name has to belong to the same family; a name that cannot be read is
      // compared as empty.
      if (requested_handheld && reason == FALLBACK_SYSTEM_DEFAULT && !target) {
        std::string opened_name;
        try {
          if (opened_device_index_) opened_name = pa_.device_info(*opened_device_index_).name;
        } catch (const std::exception&) {
          opened_name.clear();
        }
        if (!handheld_family_matches(requested_name, opened_name)) {
          // The stream already sits in handles_, and the catch below does not clean that up, so it
          // is aborted and the handles and index are reset before the throw. Otherwise the
          // rejected stream would stay in place while the next candidate is tried.
          try {
            handles_.portaudio.stream->abort();
          } catch (const std::exception& error) {
            logger().debug("Ignoring cleanup after handheld family mismatch: {}", error.what());
          }
          handles_.portaudio = CaptureStream{};
          opened_device_index_.reset();
          throw std::runtime_error("System default is not the requested handheld mic family");
        }
      }
      {
        const std::lock_guard hold(state_mutex_);
        state_.last_fallback_reason = reason;
      }
      if (!reason.empty()) {
        logger().warning("Mic startup fell back to device {} (reason={}, requested_device={})", index_text(target),
                         reason, index_text(requested));
      }
      opened = true;
      break;
    } catch (const std::exception& error) {
      // Kept as an exception_ptr so that the last failure can be rethrown after the loop with its
      // original type.
      last_error = std::current_exception();
      const std::string text = error.what();
      log_device_open_failure_context(target, text);
      logger().warning("Mic startup open attempt failed (device={}, fallback_reason={}): {}", index_text(target),
                       reason_text, text);
      // The system default has no index to refresh, so an empty current_requested never gets in
      // here.
      if (!refreshed && current_requested && target == current_requested) {
        // One refresh per start, and only for the microphone that was
        // asked for: a renumbered catalogue is the likely cause.
        refreshed = true;
        // Some failures come from the host being busy for a moment, not from stale indexes.
        // Refreshing would not help then, so the walk simply moves on. The one refresh counts as
        // used even so.
        if (should_skip_catalog_refresh_for_open_failure(text, last_validation_failure_)) {
          logger().info("Skipping PortAudio catalog refresh after transient host open failure (validation={}, "
                        "error={})",
                        last_validation_failure_.value_or(std::string(base::kNoneText)), text);
          ++position;
          continue;
        }
        // Taken before the refresh, because a refresh can renumber the catalogue and still return
        // no device. Comparing the counter afterwards is the only sign of that here.
        const std::uint64_t generation_before = catalog_generation_;
        if (const std::optional<int> refreshed_device = refresh_selected_device_after_open_failure(target, text)) {
          // The microphone was found again under a possibly new index, so the list is rebuilt and
          // walked from the top. refreshed is already true, which limits this restart to one per
          // start and keeps the loop finite.
          current_requested = refreshed_device;
          candidates = build_open_candidates(refreshed_device);
          position = 0;
          continue;
        }
        if (catalog_generation_ != generation_before) {
          // The refresh renumbered the catalogue although the selection no
          // longer resolves: an index of the old candidates may name another
          // microphone now. Only the system default keeps its meaning.
          std::vector<MicOpenCandidate> rest;
          for (std::size_t i = position + 1; i < candidates.size(); ++i) {
            if (!candidates[i].device_index) rest.push_back(candidates[i]);
          }
          // The filter began behind the failed entry, so the new list starts with work still to
          // do. With candidates 7, 3 and system default, and 7 failing, only the system default is
          // left and position 0 points at it. With no such entry the list is empty and the loop
          // ends.
          candidates = std::move(rest);
          position = 0;
          continue;
        }
      }
      ++position;
    }
  }
  publish_capture_state();

  if (!opened) {
    {
      const std::lock_guard hold(state_mutex_);
      // A reason set earlier is kept. A failed system default leaves the reason empty, since no
      // particular device was asked for.
      if (current_requested && state_.last_fallback_reason.empty()) {
        state_.last_fallback_reason = "requested_device_open_failed";
      }
    }
    MicOpenSummary summary;
    summary.attempt_id = attempt_id;
    summary.attempts = std::move(attempts);
    summary.total_ms = ms_since(clock_, open_start);
    summary.fallback = state().last_fallback_reason;
    summary.user_visible = UserVisible::error;
    logger().info("{}", summary_log_text(summary));
    // The summary is logged before this, because nothing after the throw runs. last_error is null
    // when no candidate was tried at all.
    if (last_error) std::rethrow_exception(last_error);
    throw std::runtime_error("Rate ladder exhausted");
  }
  record_cold_open(opened_device_index_, open_start, attempt_id, std::move(attempts));
}

void MicCapture::record_cold_open(std::optional<int> opened, double open_start, const std::string& attempt_id,
                                  std::vector<MicOpenAttempt> attempts) {
  try {
    std::string host_api;
    std::string pa_name;
    if (opened) {
      const std::shared_lock walk(catalog_lock_);
      const pa::DeviceInfo info = pa_.device_info(*opened);
      pa_name = info.name;
      host_api = pa_.host_api_info(info.host_api).name;
    }
    // Saved before the refresh, which may leave the selection without an endpoint id; the block
    // below puts the old one back only in that case.
    const Text previous_endpoint = windows_endpoint_id();
    if (opened) refresh_selected_device_metadata(*opened);
    {
      const std::lock_guard hold(state_mutex_);
      if (!non_empty(state_.windows_endpoint_id) && non_empty(previous_endpoint)) {
        state_.windows_endpoint_id = previous_endpoint;
      }
    }
    // Taken after the endpoint has been repaired, so last_opened_device carries it too.
    const DeviceSnapshot opened_snapshot = current_device_snapshot();
    {
      const std::lock_guard hold(state_mutex_);
      state_.last_opened_device = opened_snapshot;
      // A default that could not be resolved to an index leaves the earlier sticky device alone.
      // Otherwise index and endpoint are replaced together, and later opens use them as the last
      // good microphone.
      if (opened) {
        state_.sticky.device_index = opened;
        state_.sticky.endpoint_id =
            non_empty(state_.windows_endpoint_id) ? state_.windows_endpoint_id : previous_endpoint;
      }
    }
    const std::int64_t request_to_open_ms = ms_since(clock_, open_start);
    const State now = state();
    MicOpenSummary summary;
    summary.attempt_id = attempt_id;
    summary.chosen_host = host_api;
    summary.chosen_device_index = index_of(opened);
    summary.attempts = std::move(attempts);
    summary.total_ms = request_to_open_ms;
    summary.fallback = now.last_fallback_reason;
    summary.user_visible = UserVisible::none;
    logger().info("{}", summary_log_text(summary));
    logger().info("mic_opened device={} device_index={} host_api={} exclusive={} capture_channels={} capture_rate={} "
                  "vad_rate={} stt_rate={} wasapi_auto_convert={} request_to_open_ms={} sticky={}",
                  non_empty(now.device_name) ? *now.device_name : pa_name, index_text(opened), host_api,
                  base::bool_text(now.use_exclusive), capture_channels_, now.effective_capture_rate,
                  VAD_SAMPLE_RATE_HZ, config_.stt_sample_rate_hz, base::bool_text(wasapi_auto_convert_used_),
                  request_to_open_ms, index_text(opened));
  } catch (const std::exception&) {
    // Bookkeeping never fails a stream that runs.
    record_opened_device(current_device_snapshot(), state().last_fallback_reason);
    const State now = state();
    logger().info("mic_opened device={} capture_rate={} vad_rate={} stt_rate={} wasapi_auto_convert={}",
                  non_empty(now.device_name) ? *now.device_name : std::string("unknown"), now.effective_capture_rate,
                  VAD_SAMPLE_RATE_HZ, config_.stt_sample_rate_hz, base::bool_text(wasapi_auto_convert_used_));
  }
}

// -- Stop -------------------------------------------------------------------------------------------

void MicCapture::stop(bool hold_warm) {
  const State now = state();
  if (hold_warm && warm_.held) return;  // held already: nothing runs
  if (handles_.native) {
    if (!hold_warm) {
      release_warm_hold();
      logger().info("Mic capture stopped");
      return;
    }
    // The pump comes off the audio thread before the capture is stopped, so that idle work does
    // not pump a capture that is paused.
    clear_native_idle_pump();
    try {
      handles_.native->stop(true);
    } catch (const std::exception& error) {
      logger().debug("Ignoring native stop during warm hold: {}", error.what());
      release_warm_hold();
      logger().info("Mic capture stopped");
      return;
    }
    // Flushed only after the stop, when no more frames should arrive, so the tail is the last
    // audio of this recording and does not show up at the start of the next one.
    frame_sink_->flush_tail();
    // Starting from a fresh WarmHold keeps fields of an earlier hold from surviving. The backend
    // and the settings key mark it as native.
    warm_ = WarmHold{};
    warm_.held = true;
    warm_.backend = std::string(WARM_BACKEND_NATIVE);
    warm_.device_index = now.device_index;
    warm_.rate = now.effective_capture_rate;
    warm_.channels = capture_channels_;
    warm_.endpoint_id = now.windows_endpoint_id;
    warm_.device_name = now.device_name.value_or("");
    warm_.extra_settings_key = std::string(NATIVE_EXTRA_SETTINGS_KEY);
    publish_capture_state();
    logger().info("Mic capture paused (warm hold, backend=native, until_event=mic_change|unplug|shutdown, "
                  "endpoint={}, name={})",
                  warm_.endpoint_id ? endpoint_log_id(*warm_.endpoint_id) : std::string(base::kNoneText),
                  warm_.device_name);
    return;
  }
  // Nothing is open, so there is nothing to release; a held flag left over is cleared, since a
  // hold without a stream could not be resumed.
  if (!handles_.portaudio.stream) {
    warm_.held = false;
    publish_capture_state();
    return;
  }
  if (!hold_warm) {
    release_warm_hold();
    logger().info("Mic capture stopped");
    return;
  }
  try {
    handles_.portaudio.stream->stop();
  } catch (const std::exception& error) {
    logger().debug("Ignoring stream.stop() during warm hold: {}", error.what());
    release_warm_hold();
    logger().info("Mic capture stopped");
    return;
  }
  // The stream has stopped, so its callback no longer runs and the tail can be flushed from this
  // thread without the two meeting.
  if (handles_.portaudio.callback) handles_.portaudio.callback->flush_tail();
  warm_ = WarmHold{};
  warm_.held = true;
  warm_.backend = std::string(WARM_BACKEND_PORTAUDIO);
  // Records the device that was opened, which after a fallback is not the selected one. With
  // device 4 selected but the system default opened as device 1, the hold says 1.
  warm_.device_index = opened_device_index_ ? opened_device_index_ : now.device_index;
  warm_.rate = now.effective_capture_rate;
  warm_.channels = capture_channels_;
  // When the selection has no endpoint, the one remembered from the last good open is used, so the
  // hold can still be matched by endpoint.
  warm_.endpoint_id = non_empty(now.windows_endpoint_id) ? now.windows_endpoint_id : now.sticky.endpoint_id;
  warm_.device_name = now.device_name.value_or("");
  if (warm_.device_name.empty()) warm_.device_name = lookups().device_display_name(warm_.device_index);
  // The fingerprint covers exclusive mode and auto-convert, the two settings the stream was opened
  // with, so that a hold made under other settings can be told apart.
  warm_.extra_settings_key = warm_extra_settings_fingerprint(now.use_exclusive, wasapi_auto_convert_used_);
  publish_capture_state();
  logger().info("Mic capture paused (warm hold, until_event=mic_change|unplug|shutdown, device={}, endpoint={}, "
                "name={})",
                index_text(warm_.device_index),
                warm_.endpoint_id ? endpoint_log_id(*warm_.endpoint_id) : std::string(base::kNoneText),
                warm_.device_name);
}

// Publishes afterwards because the prewarm works through the same host, and so on the same handles
// and warm hold, as a start does.
void MicCapture::prewarm() {
  audio::prewarm(*stream_host_);
  publish_capture_state();
}

// No index means the system default, which is accepted without a check. An index that PortAudio
// rejects with an exception counts as invalid, as does an output-only device with 0 input
// channels.
bool MicCapture::validate_device() const {
  const std::optional<int> index = device_index();
  if (!index) return true;
  try {
    const std::shared_lock walk(catalog_lock_);
    return pa_.device_info(*index).max_input_channels > 0;
  } catch (const std::exception&) {
    return false;
  }
}

// -- Switch -------------------------------------------------------------------------------------------

base::Json MicCapture::switch_outcome(bool success, const std::optional<std::string>& error, bool error_first,
                                      const std::string& name, const std::optional<std::string>& id,
                                      const std::string& endpoint, bool fallback, bool no_op,
                                      const std::string& fallback_reason) {
  // Reads the state afresh, so callers must finish restoring the selection and the reason first.
  // error_first sets only where "error" is written. Without an error the key is absent, but an
  // empty text still writes it, as a successful switch does while nothing is running.
  const State now = state();
  base::Json result = base::Json::object();
  result["success"] = success;
  if (error && error_first) result["error"] = *error;
  result["device_name"] = name;
  result["device_id"] = id ? base::Json(*id) : base::Json(nullptr);
  result["windows_endpoint_id"] = endpoint;
  result["requested_device"] =
      now.last_requested_device ? base::Json(*now.last_requested_device) : base::Json::object();
  result["resolved_device"] = now.last_resolved_device ? base::Json(*now.last_resolved_device) : base::Json::object();
  result["active_device"] = current_device_payload();
  result["fallback"] = fallback;
  result["no_op"] = no_op;
  result["fallback_reason"] = fallback_reason;
  if (error && !error_first) result["error"] = *error;
  return result;
}

// Reports every handled failure in the returned object instead of throwing. It ends in one of four
// ways: no selector given, the microphone already selected, a selection change alone while idle,
// or stop, select and start while capturing. In the last case a failure tries to bring the
// previous microphone back.
base::Json MicCapture::switch_device(const Text& device_name, const Text& device_id, const Text& windows_endpoint_id,
                                     bool require_exact_open) {
  set_last_requested_device(requested_device_payload(device_name, device_id, windows_endpoint_id));
  {
    const std::lock_guard hold(state_mutex_);
    state_.last_fallback_reason.clear();
  }
  const auto name_or_default = [](const State& now) {
    return non_empty(now.device_name) ? *now.device_name : std::string("system default");
  };
  if (!non_empty(device_name) && !non_empty(device_id) && !non_empty(windows_endpoint_id)) {
    const State now = state();
    return switch_outcome(false, std::string("No device selector provided"), true, name_or_default(now),
                          now.device_id, now.windows_endpoint_id.value_or(""), false, false, "no_selector");
  }
  // Nothing is stopped or reopened here, so a running capture goes on without a gap. The result is
  // a success with no_op set.
  if (matches_selected_device(device_name, device_id, windows_endpoint_id)) {
    logger().info("Requested mic already active; skipping switch (device_id={} windows_endpoint_id={} "
                  "device_name={})",
                  base::repr_text(device_id), base::repr_text(windows_endpoint_id), base::repr_text(device_name));
    const DeviceSnapshot resolved = current_device_snapshot();
    {
      const std::lock_guard hold(state_mutex_);
      state_.last_resolved_device = resolved;
    }
    const State now = state();
    return switch_outcome(true, std::nullopt, false, now.device_name.value_or(""), now.device_id,
                          now.windows_endpoint_id.value_or(""), false, true, now.last_fallback_reason);
  }

  // Copied before the selection is touched; both rollbacks below depend on it.
  const State saved = state();
  // Puts back the five selection fields and sets the reason under one lock, so no reader sees half
  // of each selection. Sticky data, the exclusive verdict and the last requested device are left
  // as they are.
  const auto restore_saved = [&](std::string reason) {
    const std::lock_guard hold(state_mutex_);
    state_.device_id = saved.device_id;
    state_.device_name = saved.device_name;
    state_.windows_endpoint_id = saved.windows_endpoint_id;
    state_.device_index = saved.device_index;
    state_.require_exact_open = saved.require_exact_open;
    state_.last_fallback_reason = std::move(reason);
  };
  const auto restore_reason = [this](std::string reason) {
    const std::lock_guard hold(state_mutex_);
    state_.last_fallback_reason = std::move(reason);
  };
  const bool was_running = is_running();

  // While idle, only the selection changes and no device is opened, so a microphone that cannot be
  // opened is not noticed until the next start().
  if (!was_running) {
    const bool found = select_device(device_name, device_id, windows_endpoint_id, require_exact_open);
    if (!found) {
      const std::lock_guard hold(state_mutex_);
      state_.last_fallback_reason = "requested_device_not_found";
    }
    const State now = state();
    const std::string name = found ? now.device_name.value_or("") : saved.device_name.value_or("");
    const Text id = found ? now.device_id : saved.device_id;
    const std::string endpoint = now.windows_endpoint_id.value_or(saved.windows_endpoint_id.value_or(""));
    return switch_outcome(found, found ? std::string() : std::string("Requested device could not be selected"),
                          false, name, id, endpoint, false, false, now.last_fallback_reason);
  }

  // A full release, not a warm hold: the stream belongs to the microphone being left. From here on
  // nothing is capturing, so each path below has to call start() to get audio again.
  stop(false);
  const bool found = select_device(device_name, device_id, windows_endpoint_id, require_exact_open);
  if (!found) {
    // The selection goes back before start(), which opens whatever is selected. A good restart is
    // reported as fallback = true with success = false: audio is running, but from the old
    // microphone.
    restore_saved("requested_device_not_found");
    std::string restart_error;
    bool restarted = false;
    try {
      start();
      restarted = true;
    } catch (const std::exception& error) {
      restart_error = error.what();
      logger().warning("Requested mic switch failed and previous mic could not restart: {}", restart_error);
    }
    // The restart's own start cleared the reason; the switch's stands.
    restore_reason("requested_device_not_found");
    const State now = state();
    return switch_outcome(false,
                          restart_error.empty() ? std::string("Requested device could not be selected") : restart_error,
                          false, name_or_default(now), now.device_id, now.windows_endpoint_id.value_or(""),
                          restarted, false, now.last_fallback_reason);
  }
  try {
    start();
    const State now = state();
    return switch_outcome(true, std::nullopt, false, now.device_name.value_or(""), now.device_id,
                          now.windows_endpoint_id.value_or(""), false, false, now.last_fallback_reason);
  } catch (const std::exception& error) {
    logger().warning("Mic restart failed after selecting {} ({}, endpoint={}): {}", base::repr_text(device_name),
                     base::repr_text(device_id), base::repr_text(windows_endpoint_id), error.what());
    std::string error_message = error.what();
    bool restored = false;
    // Without a saved id or name there is nothing definite to go back to. The failed selection
    // then stays in place, nothing is capturing, and fallback is false.
    if (non_empty(saved.device_id) || non_empty(saved.device_name)) {
      restore_saved("requested_device_open_failed");
      try {
        start();
        restored = true;
      } catch (const std::exception& restore_error) {
        // Both failures are kept in one text: a switch failing with "busy" and a restore failing
        // with "gone" gives "busy; restore failed: gone".
        error_message += std::string("; restore failed: ") + restore_error.what();
        logger().warning("Failed to restore previous mic after switch failure: {}", restore_error.what());
      }
      // start() may have cleared the reason or stored one for its own fallback, so the switch's
      // reason is written again before the outcome reads the state.
      restore_reason("requested_device_open_failed");
    }
    const State now = state();
    return switch_outcome(false, error_message, false, name_or_default(now), now.device_id,
                          now.windows_endpoint_id.value_or(""), restored, false, now.last_fallback_reason);
  }
}

}  // namespace corvane::audio
