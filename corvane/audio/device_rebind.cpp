/*
 * Saves a device's identity as text and later searches the current device list for it, from the
 * strongest key to the weakest. Each step runs only when its stored field is filled and the
 * earlier ones found nothing.
 */
#include "corvane/audio/device_rebind.h"

#include "corvane/audio/device_catalog.h"

namespace corvane::audio {

std::optional<DeviceBinding> bind_device(const platform::portaudio::PortAudio& pa, const AudioHost& host,
                                         const std::vector<LocalEndpointEntry>& local_devices, int index) {
  // Searching the catalogue means an output-only device yields no binding, even though PortAudio
  // knows its index.
  for (const DeviceCatalogEntry& entry : list_audio_devices(pa, host, local_devices)) {
    if (entry.index == index) {
      return DeviceBinding{entry.device_id, entry.windows_endpoint_id.value_or(""), entry.name, entry.hostapi};
    }
  }
  return std::nullopt;
}

std::optional<int> rebind_device(const platform::portaudio::PortAudio& pa, const AudioHost& host,
                                 const std::vector<LocalEndpointEntry>& local_devices, const DeviceBinding& binding) {
  // A reference always holds ':', so it never reads as a bare index.
  if (!binding.device_ref.empty()) {
    if (const auto found = find_device_by_id(pa, binding.device_ref)) return found;
  }
  if (!binding.windows_endpoint_id.empty()) {
    if (const auto found = find_device_by_windows_endpoint_id(pa, host, binding.windows_endpoint_id, local_devices)) {
      return found;
    }
  }
  if (binding.name.empty()) return std::nullopt;
  for (const DeviceCatalogEntry& entry : list_audio_devices(pa, host, local_devices)) {
    // The host API must match too, because PortAudio can list one microphone under several host
    // APIs with the same name.
    if (entry.name == binding.name && entry.hostapi == binding.host_api) return static_cast<int>(entry.index);
  }
  return std::nullopt;
}

}  // namespace corvane::audio
