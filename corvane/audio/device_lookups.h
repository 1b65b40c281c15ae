#pragma once
// The capture's questions about PortAudio devices and host APIs, answered
// afresh at each call: default rates, the default input, a device's host
// API, a host API's default or another usable input, display names and the
// same microphone under MME. All but the catalogue listing inside
// first_input_device_for_host absorb PortAudio failures and answer none.
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "corvane/audio/audio_host.h"
#include "corvane/audio/devices.h"
#include "platform/portaudio/portaudio.h"

namespace corvane::audio {

// What the lookups read of the capture, as one snapshot.
struct LookupContext {
  std::optional<int> host_api_idx;          // the preferred host API
  std::optional<std::string> device_name;   // the selected device's name
  std::vector<LocalEndpointEntry> local_windows_devices;
};

class DeviceLookups {
 public:
  DeviceLookups(const platform::portaudio::PortAudio& pa, AudioHost host, LookupContext context);

  std::optional<int> get_device_default_rate(std::optional<int> device) const;
  std::optional<int> default_input_device_index() const;
  // The preferred host API when the device's own cannot be read.
  std::optional<int> resolve_host_api_index_for_device(std::optional<int> device) const;
  // None for a virtual cable or a device without input.
  std::optional<int> default_input_device_for_host(int host_api_idx) const;
  std::optional<int> first_input_device_for_host(int host_api_idx, const std::set<int>& exclude) const;
  std::string device_display_name(std::optional<int> device) const;
  std::optional<int> find_same_mic_mme_sibling(int requested_device) const;

 private:
  const platform::portaudio::PortAudio& pa_;
  AudioHost host_;
  LookupContext context_;
};

}  // namespace corvane::audio
