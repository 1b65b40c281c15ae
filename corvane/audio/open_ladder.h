#pragma once
// The order in which a capture start tries microphones: the requested
// device (after the device that last opened for the same Windows endpoint),
// then fallbacks as close as possible to the same physical microphone, and
// PortAudio's system default last. A handheld dictation microphone never
// walks other devices of its host API, which can land on a virtual cable.
// Also the two tests applied to open failures. Logs nothing; catches nothing
// from the capture's lookups.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/audio/mic_open.h"
#include "platform/portaudio/portaudio.h"

namespace corvane::audio {

// What the ladder reads of the capture: its selection fields, as one
// snapshot, and its device lookups. MicCapture provides it.
struct LadderSelection {
  std::optional<std::string> device_name;
  std::optional<std::string> device_id;
  std::optional<std::string> windows_endpoint_id;
  std::optional<std::string> skip_portaudio_wasapi_endpoint_id;
  std::optional<int> sticky_open_device_index;
  std::optional<std::string> sticky_open_endpoint_id;
};

class LadderLookups {
 public:
  virtual ~LadderLookups() = default;
  virtual LadderSelection selection() const = 0;
  virtual const platform::portaudio::PortAudio& portaudio() const = 0;
  virtual std::string device_display_name(int device) const = 0;
  virtual std::optional<int> default_input_device_index() const = 0;
  virtual std::optional<int> find_same_mic_mme_sibling(int device) const = 0;
  virtual std::optional<int> resolve_host_api_index_for_device(int device) const = 0;
  virtual std::optional<int> default_input_device_for_host(int host_api) const = 0;
  virtual std::optional<int> first_input_device_for_host(int host_api, const std::set<int>& exclude) const = 0;
  // "default" for the system default.
  virtual std::string host_api_name_for_device(std::optional<int> device) const = 0;
};

// Never empty: the system default is always the last entry.
std::vector<MicOpenCandidate> build_open_candidates(const LadderLookups& capture, std::optional<int> requested_device);
MicDeviceRef device_ref_for_candidate(const LadderLookups& capture, const LadderSelection& selection,
                                      std::optional<int> device);

// PortAudio's WDM-KS cold-pin error, which an immediate retry clears.
bool is_transient_wdm_ks_pin_error(std::string_view error_text);
// Quirks of the same device, for which a device-list refresh only adds
// latency.
bool should_skip_catalog_refresh_for_open_failure(std::string_view error_text,
                                                  const std::optional<std::string>& validation_failure = std::nullopt);

}  // namespace corvane::audio
