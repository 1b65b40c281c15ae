#pragma once
// Capture of a Windows endpoint through native shared-mode WASAPI, by its
// endpoint id, instead of through PortAudio: which endpoint the selection
// means, prewarm into a warm hold, the warm resume of that hold, the cold
// native open a start tries before the PortAudio ladder, and the frame sink
// that brings native blocks into the same conditioning and ring as the
// PortAudio callback. Runs on the audio thread, which owns the COM objects.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/audio/audio_host.h"
#include "corvane/audio/capture_chain.h"
#include "corvane/audio/devices.h"
#include "corvane/audio/native_capture.h"
#include "corvane/audio/open_policy.h"
#include "corvane/audio/stream_category.h"
#include "corvane/audio/warm_hold.h"

namespace corvane::audio {

inline constexpr std::string_view NATIVE_HOST_LABEL = "native_wasapi";

// Native blocks at the capture's mix rate into conditioning and the ring,
// through one handler per stream, each block resampled on its own.
class NativeFrameSink {
 public:
  // `setup` without a rate: the rate is the blocks' own.
  explicit NativeFrameSink(CaptureCallbackSetup setup);
  void on_frames(std::vector<std::int16_t> block, int rate_hz);
  // After the last packet of a stop.
  void flush_tail();
  // A frame callback for NativeWasapiCapture that keeps this sink alive.
  static NativeWasapiCapture::FrameCallback callback_of(std::shared_ptr<NativeFrameSink> sink);

 private:
  CaptureCallbackSetup setup_;
  std::unique_ptr<CaptureCallback> callback_;
};

// The selection as the bridge reads it.
struct NativeSelection {
  std::optional<int> device_index;
  std::optional<std::string> device_name;
  std::optional<std::string> windows_endpoint_id;
  std::optional<std::string> sticky_native_endpoint_id;
  std::optional<std::string> sticky_open_endpoint_id;
  std::optional<std::string> warm_endpoint_id;
};

// No microphone was ever selected: capture follows the Windows default.
bool is_system_default_selection(const NativeSelection& selection);

// The Windows default capture endpoint's id, asked of the MMDevice API
// directly (the app's catalogue sync never runs for a user without a saved
// microphone). Empty off Windows or on any failure. Needs the audio
// thread's COM apartment.
std::string default_capture_endpoint_id(const AudioHost& host);

// What the bridge asks of the capture.
class NativeBridgeHost {
 public:
  virtual ~NativeBridgeHost() = default;
  virtual const AudioHost& audio_host() = 0;
  virtual bool is_running() = 0;
  virtual NativeSelection selection() = 0;
  virtual void set_windows_endpoint_id(const std::string& endpoint) = 0;
  virtual void set_sticky_native_endpoint_id(const std::optional<std::string>& endpoint) = 0;
  virtual void set_skip_portaudio_wasapi_endpoint_id(const std::optional<std::string>& endpoint) = 0;
  virtual std::string device_display_name(std::optional<int> device) = 0;
  virtual std::vector<LocalEndpointEntry> local_windows_devices() = 0;
  // The device catalogue with endpoint ids joined; its errors reach the
  // caller.
  virtual std::vector<DeviceCatalogEntry> list_audio_devices() = 0;
  virtual Capabilities endpoint_capabilities(const std::string& endpoint_id) = 0;
  virtual StreamCategory stream_category_for(const Capabilities& capabilities) = 0;
  virtual WarmHold& warm_hold() = 0;
  virtual CaptureHandles& handles() = 0;
  virtual void release_warm_hold() = 0;
  // The capture rate (resampling set up for it) and channel count of the
  // native stream become the capture's.
  virtual void set_stream_format(std::int64_t rate_hz, int channels) = 0;
  virtual std::int64_t effective_capture_rate() = 0;
  virtual void register_native_idle_pump() = 0;
  virtual void clear_native_idle_pump() = 0;
  // The opened device as events carry it, and an empty fallback reason.
  virtual void record_opened_device() = 0;
  virtual std::shared_ptr<NativeFrameSink> frame_sink() = 0;
  virtual NativeWasapiCapture::PumpErrorCallback pump_error_callback() = 0;
  // Options every native capture starts from (the host, the clock).
  virtual NativeWasapiCapture::Options native_options() = 0;
  virtual std::string new_attempt_id() = 0;
  virtual double monotonic_s() = 0;
};

// The best endpoint id for the selection, or empty: the Windows default for
// a default selection, the stored endpoint ids, then the app's catalogue and
// PortAudio's devices by canonical name (and, for a handheld, by product
// family).
std::string resolve_handheld_windows_endpoint(NativeBridgeHost& host);

// Opens the selected endpoint into a native warm hold without capturing.
// True when held, or already running or warm.
bool prewarm(NativeBridgeHost& host);
// Starts a held native client for the same endpoint; false (the hold
// released) on a mismatch or failure.
bool try_warm_resume_native(NativeBridgeHost& host);
// The cold native open, recorded under the start's attempt id; on failure
// the endpoint is marked for the PortAudio ladder to skip.
bool try_native_wasapi_open(NativeBridgeHost& host, const std::string& attempt_id, double open_started);

}  // namespace corvane::audio
