#pragma once
// The engine's microphone over PortAudio: which input device it opens, the
// device list and payloads the app sees, and the catalogue kept in step with
// the app's Windows endpoints. One object lives as long as the engine.
//
// Threads: selection, reset, the catalogue refresh and every open run on the
// audio thread, one at a time; the event loop reads the device list, the
// payloads and the selection context. All mutable state sits behind one
// state lock, which is never held across a PortAudio call: operations copy
// what they need, ask PortAudio, then write back. A second, reader-writer
// lock keeps whole catalogue walks apart from a re-initialisation, which
// renumbers every device: a walk never mixes two enumerations, and stored
// indices are re-resolved to the same microphones before anyone reads them.
//
// The stream half (opening, the capture callback, switch and stop, the
// primer, warm resume) comes separately. Until then `start`, `stop`,
// `prewarm`, `switch_device` and `apply_noise_suppression` throw
// std::logic_error, and what that half holds (a warm hold, the last good
// open, a running stream) is recorded through the seams at the end.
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
#include "corvane/audio/audio_host.h"
#include "corvane/audio/conditioning.h"
#include "corvane/audio/config.h"
#include "corvane/audio/device_rebind.h"
#include "corvane/audio/devices.h"
#include "corvane/audio/endpoint_info.h"
#include "corvane/audio/mic_capture_interface.h"
#include "corvane/audio/mic_open.h"
#include "corvane/audio/open_ladder.h"
#include "corvane/audio/stream_category.h"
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

// A stream or native client kept open, not capturing, between dictations.
struct HeldMicrophone {
  std::optional<int> device_index;
  std::int64_t rate = 0;
  std::int64_t channels = 0;
  std::optional<std::string> endpoint_id;
  std::string device_name;
  std::string backend;  // "portaudio" or "native"

  bool operator==(const HeldMicrophone&) const = default;
};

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
  AudioRingBuffer* ring_buffer = nullptr;
  std::optional<AgcSettings> agc;
  NoiseCanceller* noise_canceller = nullptr;
  RawAudioHook on_raw_audio;
  // Shared with the engine; when absent the capture makes this host's own.
  EndpointCapabilityReader* capability_reader = nullptr;
  // WASAPI_STREAM_CATEGORY is read from here; the process environment when
  // absent.
  const platform::env::Environment* environment = nullptr;
  // Where the endpoint sync's release and refresh run; inline when empty or
  // when it refuses. The capture outlives every job it posts (the engine
  // stops its audio thread first).
  AudioJobPoster audio_jobs;
  // Closes whatever stream or native client the capture holds; the capture
  // then forgets the hold itself. Nothing to close when empty.
  std::function<void()> release_backend;
};

class MicCapture final : public corvane::MicCapture, private LadderLookups {
 public:
  // `portaudio` is initialised and outlives the capture. Opens nothing.
  MicCapture(platform::portaudio::GuardedPortAudio& portaudio, MicCaptureOptions options);
  ~MicCapture() override;
  MicCapture(const MicCapture&) = delete;
  MicCapture& operator=(const MicCapture&) = delete;

  // -- The engine's interface ---------------------------------------------------
  std::vector<DeviceCatalogEntry> list_devices() override;
  // Stores the app's endpoints at once and answers how many it kept; the
  // release of a held endpoint that went away and any refresh follow as one
  // audio-thread job. Throws std::invalid_argument for a malformed list.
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
  std::optional<DeviceCatalogEntry> catalog_entry_for_index(int idx) const;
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
  // Initialises PortAudio again (Windows and macOS, never while capturing)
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
  // Closes the held backend and forgets the hold.
  void release_warm_hold();
  // Releases a hold whose endpoint left the app's non-empty endpoint list.
  void release_warm_hold_if_endpoint_gone();

  // -- Seams of the stream half ----------------------------------------------------------------
  std::optional<HeldMicrophone> warm_hold() const;
  void set_warm_hold(std::optional<HeldMicrophone> hold);
  StickyOpen sticky_open() const;
  void set_sticky_open(StickyOpen sticky);
  void set_capture_running(bool running);
  void record_opened_device(std::optional<DeviceSnapshot> opened, std::string fallback_reason);
  bool use_exclusive() const;
  bool require_exact_open() const;

 private:
  struct State {
    std::optional<int> device_index;
    std::optional<std::string> device_id;
    std::optional<std::string> device_name;
    std::optional<std::string> windows_endpoint_id;
    bool require_exact_open = false;
    std::optional<int> host_api_idx;
    std::vector<LocalEndpointEntry> local_windows_devices;
    std::optional<DeviceSnapshot> last_requested_device;
    std::optional<DeviceSnapshot> last_resolved_device;
    std::optional<DeviceSnapshot> last_opened_device;
    std::string last_fallback_reason;
    std::optional<HeldMicrophone> warm;
    StickyOpen sticky;
    bool use_exclusive = false;
    bool exclusive_probed = false;
    std::int64_t effective_capture_rate = SAMPLE_RATE;
    bool running = false;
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
  // What the selection, the last good open and a held stream's indices
  // meant, each none when it had no index.
  struct StoredBindings {
    std::optional<DeviceBinding> selected;
    std::optional<DeviceBinding> sticky;
    std::optional<DeviceBinding> warm;
  };
  StoredBindings bind_stored_indices(const State& state) const;
  void rebind_stored_indices(const State& before, const StoredBindings& bindings);

  // LadderLookups, over the live state.
  LadderSelection selection() const override;
  const platform::portaudio::PortAudio& portaudio() const override;
  std::string device_display_name(int device) const override;
  std::optional<int> default_input_device_index() const override;
  std::optional<int> find_same_mic_mme_sibling(int device) const override;
  std::optional<int> resolve_host_api_index_for_device(int device) const override;
  std::optional<int> default_input_device_for_host(int host_api) const override;
  std::optional<int> first_input_device_for_host(int host_api, const std::set<int>& exclude) const override;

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
  const std::function<void()> release_backend_;
  std::atomic<bool> krisp_enabled_{true};

  // Whole catalogue walks share it; a re-initialisation holds it alone.
  // Taken before the state lock, never inside it.
  mutable std::shared_mutex catalog_lock_;
  mutable std::mutex state_mutex_;
  State state_;
};

}  // namespace corvane::audio
