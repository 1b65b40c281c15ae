#pragma once
// Reads what Windows publishes about one capture endpoint into
// EndpointCapabilities, and offers the endpoint lookup, volume activation and
// volume read that the input-level writer shares. Nothing here fails to its
// caller: an unreadable property is an absent field, a lookup that cannot
// complete an absent result, so a driver that hides these properties never
// blocks an open. COM calls run on the audio thread.
#include <memory>
#include <optional>
#include <string>

#include "corvane/audio/audio_host.h"
#include "corvane/audio/endpoint_capabilities.h"
#include "platform/core_audio/core_audio.h"

namespace corvane::audio {

// A fresh enumerator, or none off Windows or when COM refuses.
platform::core_audio::ComPtr<platform::core_audio::IMMDeviceEnumerator> create_device_enumerator(
    const AudioHost& host);
// The endpoint's device by its (trimmed) id, or none.
platform::core_audio::ComPtr<platform::core_audio::IMMDevice> resolve_endpoint_device(const AudioHost& host,
                                                                                    const std::string& endpoint_id);
// The device's endpoint volume, or none.
platform::core_audio::ComPtr<platform::core_audio::IAudioEndpointVolume> activate_endpoint_volume(
    platform::core_audio::IMMDevice& device);

// Level and mute read apart, so a driver that hides one still reports the
// other.
struct EndpointVolumeReading {
  std::optional<double> level;
  std::optional<bool> muted;
};
EndpointVolumeReading read_endpoint_volume_state(platform::core_audio::IAudioEndpointVolume& volume);

class EndpointCapabilityReader {
 public:
  virtual ~EndpointCapabilityReader() = default;
  // The endpoint's capabilities, or absent when unavailable; never throws.
  virtual std::optional<EndpointCapabilities> read(const std::string& endpoint_id) = 0;
};

// Reads nothing: for hosts other than Windows and callers that want no reads.
class NullEndpointCapabilityReader final : public EndpointCapabilityReader {
 public:
  std::optional<EndpointCapabilities> read(const std::string& endpoint_id) override;
};

// Reads through the MMDevice API, afresh on every call.
class MmDeviceEndpointCapabilityReader final : public EndpointCapabilityReader {
 public:
  explicit MmDeviceEndpointCapabilityReader(AudioHost host = this_host());
  std::optional<EndpointCapabilities> read(const std::string& endpoint_id) override;

 private:
  AudioHost host_;
};

// The reader for this host: the MMDevice one on Windows, otherwise the null one.
std::unique_ptr<EndpointCapabilityReader> make_endpoint_capability_reader(AudioHost host = this_host());

}  // namespace corvane::audio
