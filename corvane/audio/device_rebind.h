#pragma once
// Re-initialising PortAudio renumbers its devices, so a stored device index
// (the selection, the sticky last-good device, a held stream's device) may
// afterwards name another microphone. A binding remembers what the index
// meant, and turns it back into the current index of the same microphone:
// by device reference, then endpoint id, then exact name on the same host
// API; none when the microphone is gone, never a guess.
#include <optional>
#include <string>
#include <vector>

#include "corvane/audio/audio_host.h"
#include "corvane/audio/devices.h"
#include "platform/portaudio/portaudio.h"

namespace corvane::audio {

struct DeviceBinding {
  std::string device_ref;
  std::string windows_endpoint_id;
  std::string name;
  std::string host_api;

  bool operator==(const DeviceBinding&) const = default;
};

// What `index` means now; none when PortAudio does not know it.
std::optional<DeviceBinding> bind_device(const platform::portaudio::PortAudio& pa, const AudioHost& host,
                                         const std::vector<LocalEndpointEntry>& local_devices, int index);
std::optional<int> rebind_device(const platform::portaudio::PortAudio& pa, const AudioHost& host,
                                 const std::vector<LocalEndpointEntry>& local_devices, const DeviceBinding& binding);

}  // namespace corvane::audio
