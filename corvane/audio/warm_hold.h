#pragma once
// The microphone kept open between dictations: a stopped PortAudio stream
// or an initialised native client, resumed at the next start instead of a
// cold open. There is no idle timer: the hold lasts until the microphone
// changes, the held endpoint leaves the app's catalogue, or shut-down.
//
// The hold is matched by endpoint id and canonical label, not by PortAudio
// index alone: a selection resolves to a WASAPI index while the hold keeps
// the MME sibling that actually opened.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/audio/capture_chain.h"
#include "corvane/audio/devices.h"
#include "corvane/audio/native_capture.h"

namespace corvane::audio {

inline constexpr std::string_view WARM_BACKEND_PORTAUDIO = "portaudio";
inline constexpr std::string_view WARM_BACKEND_NATIVE = "native";
inline constexpr std::string_view NATIVE_EXTRA_SETTINGS_KEY = "native_wasapi";

// What was held; the no-hold values are the defaults.
struct WarmHold {
  bool held = false;
  std::string backend;                 // WARM_BACKEND_PORTAUDIO or WARM_BACKEND_NATIVE
  std::optional<int> device_index;     // the index that opened (it may be the MME sibling)
  std::int64_t rate = 0;
  int channels = 0;
  std::optional<std::string> endpoint_id;
  std::string device_name;
  std::string extra_settings_key;

  bool operator==(const WarmHold&) const = default;
};

// The capture's stream handles, running or held.
struct CaptureHandles {
  CaptureStream portaudio;
  std::unique_ptr<NativeWasapiCapture> native;
};

// "exclusive=False:auto_convert=True".
std::string warm_extra_settings_fingerprint(bool use_exclusive, bool auto_convert_used);

struct WarmMatchRequest {
  std::optional<int> requested_device;  // absent: the system default
  std::optional<std::string> windows_endpoint_id;
  std::optional<std::string> device_name;
};
using DeviceDisplayName = std::function<std::string(std::optional<int> device)>;

// Whether the hold is the same physical microphone as the request: the same
// index, the same endpoint id, the same canonical label, or two handhelds of
// one product family.
bool warm_hold_matches_request(const WarmHold& hold, const WarmMatchRequest& request,
                               const DeviceDisplayName& display_name);

// Closes any held or running stream and native client and clears the hold;
// never fails on account of the handles. `clear_native_idle_pump` stops the
// audio thread's pumping first.
void release_warm_hold(WarmHold& hold, CaptureHandles& handles, const std::function<void()>& clear_native_idle_pump);

// Releases the hold when its endpoint is not in the app's catalogue; an
// empty catalogue, or a hold without an endpoint, keeps it. True when it
// released.
bool release_warm_hold_if_endpoint_gone(WarmHold& hold, CaptureHandles& handles,
                                        const std::vector<LocalEndpointEntry>& local_windows_devices,
                                        const std::function<void()>& clear_native_idle_pump);

// What a warm resume asks of the capture.
class WarmResumeHost {
 public:
  virtual ~WarmResumeHost() = default;
  virtual WarmHold& warm_hold() = 0;
  virtual CaptureHandles& handles() = 0;
  virtual WarmMatchRequest match_request(std::optional<int> requested_device) = 0;
  virtual std::string device_display_name(std::optional<int> device) = 0;
  virtual std::string host_api_name_for_device(std::optional<int> device) = 0;
  virtual std::optional<std::string> sticky_open_endpoint_id() = 0;
  virtual std::string device_name() = 0;
  virtual std::string new_attempt_id() = 0;
  virtual double monotonic_s() = 0;
  // The held stream's rate (resampling set up for it) and, when not 0, its
  // channel count become the capture's.
  virtual void resume_stream_format(std::int64_t rate_hz, int channels) = 0;
  // The native hold's own resume.
  virtual bool try_warm_resume_native() = 0;
  virtual void clear_native_idle_pump() = 0;
  // Capture runs again on `opened_device`: refresh the selection's metadata,
  // take `opened_endpoint` as the selected endpoint when the refresh left
  // none, and record the opened device, an empty fallback reason and the
  // sticky device and endpoint.
  virtual void record_warm_open(std::optional<int> opened_device, const std::optional<std::string>& opened_endpoint) = 0;
};

// True when capture runs again on the held stream; false when the caller has
// to open cold (no hold, a mismatch or a failed resume, the latter two
// releasing it). A native hold is the native bridge's to resume.
bool try_warm_resume(WarmResumeHost& host, std::optional<int> requested_device);

}  // namespace corvane::audio
