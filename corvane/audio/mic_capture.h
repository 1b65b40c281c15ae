#pragma once
// The engine's microphone over PortAudio: which input device it opens, the
// device list and payloads the app sees, the catalogue kept in step with
// the app's Windows endpoints, and capture itself: the start sequence (warm
// resume, native WASAPI, then the candidate ladder with its rate ladders),
// the stream's block handler into the ring, stop with or without a warm
// hold, the device switch and the primer's start. One object lives as long
// as the engine.
//
// Threads: selection, reset, the catalogue refresh, start, stop, prewarm and
// the switch run on the audio thread, one at a time; the event loop reads
// the device list, the payloads, the selection context and the running
// flags. The selection sits behind one state lock, which is never held
// across a PortAudio call: operations copy what they need, ask PortAudio,
// then write back. A second, reader-writer lock keeps whole catalogue walks
// apart from a re-initialisation, which renumbers every device: a walk
// never mixes two enumerations, and stored indices are re-resolved to the
// same microphones before anyone reads them. The stream handles and the
// warm-hold record belong to the audio thread; what other threads read of
// them (running, held) is published as flags.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <shared_mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/audio/agc.h"
#include "corvane/audio/audio_host.h"
#include "corvane/audio/capture_chain.h"
#include "corvane/audio/conditioning.h"
#include "corvane/audio/config.h"
#include "corvane/audio/device_rebind.h"
#include "corvane/audio/devices.h"
#include "corvane/audio/endpoint_info.h"
#include "corvane/audio/mic_capture_interface.h"
#include "corvane/audio/mic_open.h"
#include "corvane/audio/native_bridge.h"
#include "corvane/audio/open_ladder.h"
#include "corvane/audio/stream_category.h"
#include "corvane/audio/stream_setup.h"
#include "corvane/audio/warm_hold.h"
#include "platform/portaudio/guarded_portaudio.h"

namespace platform::env {
class Environment;
}

namespace corvane::audio {

class AudioRingBuffer;
class DeviceLookups;

// Called on the capture thread with each pre-resample chunk and its rate.
using RawAudioHook = std::function<void(std::span<const std::int16_t> pcm, std::int64_t sample_rate)>;
// Queues a job on the engine's audio thread behind every job already queued;
// false when it cannot (the thread is gone).
using AudioJobPoster = std::function<bool(std::function<void()> job)>;

// What last opened well for the selection, and the endpoint whose native
// open failed; a new selection of another microphone forgets all four.
struct StickyOpen {
  std::optional<int> device_index;
  std::optional<std::string> endpoint_id;
  std::optional<std::string> native_endpoint_id;
  std::optional<std::string> skip_portaudio_wasapi_endpoint_id;

  bool operator==(const StickyOpen&) const = default;
};

// The selection as texts, each empty when absent.
struct DeviceSelector {
  std::string device_name;
  std::string device_id;
  std::string windows_endpoint_id;

  bool operator==(const DeviceSelector&) const = default;
};

struct MicCaptureOptions {
  AudioHost host;
  AudioConfig config;
  AudioRingBuffer* ring_buffer = nullptr;  // none: the catalogue alone, audio goes nowhere
  std::optional<AgcSettings> agc;
  NoiseCanceller* noise_canceller = nullptr;
  RawAudioHook on_raw_audio;
  // Shared with the engine; when absent the capture makes this host's own.
  EndpointCapabilityReader* capability_reader = nullptr;
  // WASAPI_STREAM_CATEGORY is read from here; the process environment when
  // absent.
  const platform::env::Environment* environment = nullptr;
  // Where the endpoint sync's release and refresh run when no audio thread
  // is bound; inline when empty or when it refuses. The capture outlives
  // every job it posts (the engine stops its audio thread first).
  AudioJobPoster audio_jobs;
  // Time of the open: validation waits, settle pauses, durations; the
  // steady clock when null.
  ValidationClock* clock = nullptr;
};

class MicCapture final : public corvane::MicCapture, private LadderLookups {
 public:
  // `portaudio` is initialised and outlives the capture. Opens nothing.
  MicCapture(platform::portaudio::GuardedPortAudio& portaudio, MicCaptureOptions options);
  // Owns `portaudio`, initialised, and terminates it after the last stream
  // closed.
  MicCapture(std::unique_ptr<platform::portaudio::GuardedPortAudio> portaudio, MicCaptureOptions options);
  ~MicCapture() override;
  MicCapture(const MicCapture&) = delete;
  MicCapture& operator=(const MicCapture&) = delete;

  // -- The engine's interface ---------------------------------------------------
  void set_status_handler(std::function<void(const std::string& status)> handler) override;
  void bind_audio_thread(SerialAudioThread* thread) override;
  std::vector<DeviceCatalogEntry> list_devices() override;
  // Stores the app's endpoints at once and answers how many it kept; the
  // release of a held endpoint that went away and any refresh follow as one
  // audio-thread job (a refresh for an endpoint id the catalogue lacks on
  // Windows, for a device name it lacks on Linux). Throws
  // std::invalid_argument for a malformed list.
  std::int64_t sync_local_devices(const base::Json& devices) override;
  base::Json switch_device(const std::optional<std::string>& device_name,
                           const std::optional<std::string>& device_id,
                           const std::optional<std::string>& windows_endpoint_id, bool require_exact_open) override;
  base::Json selection_context() const override;
  base::Json current_device_payload() const override;
  std::optional<std::string> device_name() const override;
  std::optional<std::string> device_id() const override;
  std::optional<std::string> windows_endpoint_id() const override;
  bool is_running() const override;
  void start() override;
  void stop(bool hold_warm) override;
  bool is_warm_held() const override;
  void prewarm() override;
  std::int64_t capture_rate() const override;
  bool krisp_active() const override;
  void set_krisp_enabled(bool enabled) override;
  std::vector<std::int16_t> apply_noise_suppression(std::span<const std::int16_t> pcm) override;
  // True with no selection, else whether the selected index still names an
  // input device.
  bool validate_device() const;

  // -- Selection ------------------------------------------------------------------
  // The selected PortAudio index; none follows the system default, or the
  // selected microphone is not present.
  std::optional<int> device_index() const;
  // By endpoint id, then device reference or index, then name (preferred host
  // API first); a refresh and one more try when nothing resolves. False
  // leaves the selection as it was.
  bool select_device(const std::optional<std::string>& name, const std::optional<std::string>& device_id,
                     const std::optional<std::string>& windows_endpoint_id, bool require_exact_open = false);
  std::optional<int> resolve_device_index(const std::optional<std::string>& name,
                                          const std::optional<std::string>& device_id,
                                          const std::optional<std::string>& windows_endpoint_id) const;
  // Whether a switch to these selectors would change nothing.
  bool matches_selected_device(const std::optional<std::string>& device_name,
                               const std::optional<std::string>& device_id,
                               const std::optional<std::string>& windows_endpoint_id) const;
  // Whether `idx` is the microphone already selected, held or stuck open, so
  // that its warm hold and last good open stay.
  bool is_same_physical_mic_selection(int idx, const std::optional<std::string>& name,
                                      const std::optional<std::string>& windows_endpoint_id) const;
  void set_selected_device(int idx, bool require_exact_open);
  // Throws the PortAudio error for an index PortAudio does not know.
  void refresh_selected_device_metadata(int idx);
  void reset_to_default();

  static DeviceSnapshot requested_device_payload(const std::optional<std::string>& device_name,
                                                 const std::optional<std::string>& device_id,
                                                 const std::optional<std::string>& windows_endpoint_id);
  DeviceSnapshot current_device_snapshot() const;
  DeviceSelector selected_device_selector() const;
  // The switch records what it was asked for.
  void set_last_requested_device(std::optional<DeviceSnapshot> requested);

  // -- After a failed open -----------------------------------------------------------
  // One warning line; never throws.
  void log_device_open_failure_context(std::optional<int> attempted_device, std::string_view error) const;
  // Refreshes the catalogue once and selects the selection anew; the new
  // index, or none when nothing was refreshed or nothing resolves.
  std::optional<int> refresh_selected_device_after_open_failure(std::optional<int> attempted_device,
                                                                std::string_view error);

  // -- Catalogue refresh -----------------------------------------------------------------
  // Initialises PortAudio again (Windows, macOS and Linux, never while
  // capturing)
  // and re-resolves the selection, the last good open and a native hold to
  // the same microphones under the new numbering; what is gone loses its
  // index. True when PortAudio was initialised again.
  bool refresh_portaudio_device_catalog(std::string_view reason);
  std::vector<DeviceCatalogEntry> current_wasapi_devices() const;
  std::vector<LocalEndpointEntry> local_windows_devices() const;
  std::optional<int> host_api_index() const;

  // -- Lookups and the open ladder ---------------------------------------------------------
  // The device and host-API questions over a snapshot of the selection.
  DeviceLookups lookups() const;
  std::vector<MicOpenCandidate> build_open_candidates(std::optional<int> requested_device) const;
  std::string host_api_name_for_device(std::optional<int> device) const override;

  // -- Endpoint queries ------------------------------------------------------------------------
  // The given endpoint, else the selected one; none for neither or when
  // Windows reports nothing. Never throws.
  std::optional<EndpointCapabilities> endpoint_capabilities(const std::optional<std::string>& endpoint_id = {});
  StreamCategory stream_category_for(const std::optional<EndpointCapabilities>& capabilities) const;

  // -- Warm hold ---------------------------------------------------------------------------------
  // Closes the held or running backend and forgets the hold.
  void release_warm_hold();
  // Releases a hold whose endpoint left the app's non-empty endpoint list.
  void release_warm_hold_if_endpoint_gone();
  WarmHold warm_hold() const;
  // Records a hold without a backend, as a refresh or a selection sees one.
  void set_warm_hold(WarmHold hold);

  // -- What the open left ------------------------------------------------------------------------
  StickyOpen sticky_open() const;
  void set_sticky_open(StickyOpen sticky);
  void record_opened_device(std::optional<DeviceSnapshot> opened, std::string fallback_reason);
  bool use_exclusive() const;
  bool require_exact_open() const;
  // The failing verdict of the last live validation.
  std::optional<std::string> last_validation_failure() const;

 private:
  class StreamHost;
  friend class StreamHost;

 private:
  struct State {
    std::optional<int> device_index;
    std::optional<std::string> device_id;
    std::optional<std::string> device_name;
    std::optional<std::string> windows_endpoint_id;
    bool require_exact_open = false;
    std::optional<int> host_api_idx;  // filled in by state() from host_api_idx_
    std::vector<LocalEndpointEntry> local_windows_devices;
    std::optional<DeviceSnapshot> last_requested_device;
    std::optional<DeviceSnapshot> last_resolved_device;
    std::optional<DeviceSnapshot> last_opened_device;
    std::string last_fallback_reason;
    StickyOpen sticky;
    bool use_exclusive = false;
    bool exclusive_probed = false;
    std::int64_t effective_capture_rate = SAMPLE_RATE;
  };

  State state() const;
  // The walks below assume the caller keeps a re-initialisation away.
  std::vector<DeviceCatalogEntry> catalog(const std::vector<LocalEndpointEntry>& local) const;
  std::optional<DeviceCatalogEntry> catalog_entry(int idx, const std::vector<LocalEndpointEntry>& local) const;
  DeviceSnapshot snapshot_of(const State& state) const;
  std::optional<int> resolve(const State& state, const std::optional<std::string>& name,
                             const std::optional<std::string>& device_id,
                             const std::optional<std::string>& windows_endpoint_id) const;
  bool refresh_allowed_here() const;
  void run_sync_job();
  void refresh_for_devices_missing_by_name(const std::vector<LocalEndpointEntry>& local);
  void post_audio_job(std::function<void()> job);

  // The open, on the audio thread.
  std::optional<int> resolve_device() const;
  void set_capture_rate(std::int64_t rate_hz);
  void open_along_candidates(std::optional<int> requested, const std::string& attempt_id, double open_start);
  void record_cold_open(std::optional<int> opened, double open_start, const std::string& attempt_id,
                        std::vector<MicOpenAttempt> attempts);
  void probe_exclusive(std::optional<int> requested);
  CaptureStreamRequest stream_request(std::optional<int> device,
                                     const std::optional<platform::portaudio::WasapiSettings>& extra_settings);
  CaptureStream open_stream(std::optional<int> device, std::shared_ptr<LiveValidationState> validation,
                            const std::optional<platform::portaudio::WasapiSettings>& extra_settings);
  CaptureCallbackSetup callback_setup(std::int64_t rate_hz, int channels);
  std::string new_attempt_id() const;
  void report_status(const std::string& status) const;
  void on_native_pump_error(std::exception_ptr failure);
  void register_native_idle_pump();
  void clear_native_idle_pump();
  // The running and held flags as other threads read them.
  void publish_capture_state();
  base::Json switch_outcome(bool success, const std::optional<std::string>& error, bool error_first,
                            const std::string& name, const std::optional<std::string>& id,
                            const std::string& endpoint, bool fallback, bool no_op,
                            const std::string& fallback_reason);
  // What the selection, the last good open and a held stream's indices
  // meant, each none when it had no index.
  struct StoredBindings {
    std::optional<DeviceBinding> selected;
    std::optional<DeviceBinding> sticky;
    std::optional<DeviceBinding> warm;
  };
  StoredBindings bind_stored_indices(const State& state) const;
  void rebind_stored_indices(const State& before, std::optional<int> warm_before, const StoredBindings& bindings);

  // LadderLookups, over the live state.
  LadderSelection selection() const override;
  const platform::portaudio::PortAudio& portaudio() const override;
  std::string device_display_name(int device) const override;
  std::optional<int> default_input_device_index() const override;
  std::optional<int> find_same_mic_mme_sibling(int device) const override;
  std::optional<int> resolve_host_api_index_for_device(int device) const override;
  std::optional<int> default_input_device_for_host(int host_api) const override;
  std::optional<int> first_input_device_for_host(int host_api, const std::set<int>& exclude) const override;

  std::unique_ptr<platform::portaudio::GuardedPortAudio> owned_pa_;
  platform::portaudio::GuardedPortAudio& pa_;
  const AudioHost host_;
  const AudioConfig config_;
  AudioRingBuffer* const ring_;
  const std::optional<AgcSettings> agc_;
  NoiseCanceller* const noise_canceller_;
  const RawAudioHook on_raw_audio_;
  std::unique_ptr<EndpointCapabilityReader> own_capability_reader_;
  EndpointCapabilityReader* capability_reader_;
  std::optional<StreamCategory> stream_category_override_;
  const AudioJobPoster audio_jobs_;
  ValidationClock& clock_;
  std::atomic<SerialAudioThread*> audio_thread_{nullptr};
  mutable std::mutex status_mutex_;
  std::function<void(const std::string&)> status_handler_;

  // Conditioning every capture path shares.
  std::unique_ptr<AGC> agc_stage_;
  ChunkConditioner conditioner_;
  std::shared_ptr<NativeFrameSink> frame_sink_;

  // The audio thread's: the open streams, the hold and the set-up of the
  // stream that opened last.
  WarmHold warm_;
  CaptureHandles handles_;
  int capture_channels_ = 1;
  ResamplingSetup resampling_;
  bool wasapi_auto_convert_used_ = false;
  std::optional<std::string> last_validation_failure_;
  std::optional<int> opened_device_index_;
  std::unique_ptr<StreamHost> stream_host_;
  // Counts re-initialisations, so an open can tell its candidates went stale.
  std::atomic<std::uint64_t> catalog_generation_{0};
  std::atomic<bool> capture_open_{false};
  std::atomic<bool> warm_held_{false};

  // Whole catalogue walks share it; a re-initialisation holds it alone.
  // Taken before the state lock, never inside it.
  mutable std::shared_mutex catalog_lock_;
  mutable std::mutex state_mutex_;
  State state_;
  // The preferred host API, asked for at the first read of the state rather
  // than at construction, when PortAudio may still be initialising on the
  // audio thread; asked again after every re-initialisation. Under the
  // state lock.
  mutable std::once_flag host_api_asked_;
  mutable std::optional<int> host_api_idx_;
};

}  // namespace corvane::audio
