#pragma once
// The write side of a Windows capture endpoint's input slider: whenever the
// engine selects or opens a microphone it raises the endpoint's master level
// to at least 90% and unmutes it, never lowering a higher level someone chose.
// A slider left low costs signal-to-noise ahead of the converter that no gain
// downstream recovers. Nothing here throws: every failure is a result with a
// short reason, so a driver that refuses the write never blocks an open.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "base/log.h"
#include "corvane/audio/audio_host.h"
#include "corvane/audio/endpoint_capabilities.h"
#include "platform/core_audio/core_audio.h"

namespace corvane::audio {

inline constexpr double RECOMMENDED_ENDPOINT_VOLUME_SCALAR = 0.9;

inline constexpr const char* ENDPOINT_VOLUME_UNAVAILABLE = "endpoint_unavailable";
inline constexpr const char* VOLUME_UNAVAILABLE = "volume_unavailable";
inline constexpr const char* SET_LEVEL_REFUSED = "set_level_refused";
inline constexpr const char* UNMUTE_REFUSED = "unmute_refused";
inline constexpr const char* ENDPOINT_VOLUME_UNSUPPORTED = "unsupported";

struct EndpointVolumeWriteResult {
  bool applied = false;          // the endpoint ends at or above the minimum (and unmuted when asked)
  bool write_attempted = false;  // a setter was called
  // Level-and-mute snapshots before and after; absent when not opened.
  std::optional<EndpointCapabilities> previous = std::nullopt;
  std::optional<EndpointCapabilities> capabilities = std::nullopt;
  std::string error = {};  // short reason when not applied

  bool operator==(const EndpointVolumeWriteResult&) const = default;

  // Whether level or mute moved; absent when an unreadable side leaves it
  // unknown and nothing known moved.
  std::optional<bool> changed() const;
};

class EndpointVolumeWriter {
 public:
  virtual ~EndpointVolumeWriter() = default;
  // Runs on the audio thread; never throws.
  virtual EndpointVolumeWriteResult ensure_minimum_level(const std::string& endpoint_id, double minimum_scalar,
                                                         bool unmute) = 0;
};

// Touches nothing: every call reports "unsupported".
class NullEndpointVolumeWriter final : public EndpointVolumeWriter {
 public:
  EndpointVolumeWriteResult ensure_minimum_level(const std::string& endpoint_id, double minimum_scalar,
                                                 bool unmute) override;
};

// An endpoint id to its volume interface, or none with "endpoint_unavailable"
// or "volume_unavailable".
using VolumeActivator = std::function<
    std::pair<platform::core_audio::ComPtr<platform::core_audio::IAudioEndpointVolume>, std::string>(
        const std::string& endpoint_id)>;
std::pair<platform::core_audio::ComPtr<platform::core_audio::IAudioEndpointVolume>, std::string>
activate_endpoint_volume_by_id(const AudioHost& host, const std::string& endpoint_id);

// Writes through IAudioEndpointVolume, resolving the endpoint afresh on every
// call and reading level and mute off the same handle before and after.
class MmDeviceEndpointVolumeWriter final : public EndpointVolumeWriter {
 public:
  explicit MmDeviceEndpointVolumeWriter(VolumeActivator activate_volume);
  EndpointVolumeWriteResult ensure_minimum_level(const std::string& endpoint_id, double minimum_scalar,
                                                 bool unmute) override;

 private:
  VolumeActivator activate_volume_;
};

// The engine's writer: off Windows, or with MIC_AUTO_LEVEL_ENABLED off, the
// one that does nothing.
std::unique_ptr<EndpointVolumeWriter> make_endpoint_volume_writer();
std::unique_ptr<EndpointVolumeWriter> make_endpoint_volume_writer_for(const AudioHost& host);

// 0..1; NaN gives the recommended level; text is read as a real, and text
// that is no number gives the recommended level.
double clamp_volume_scalar(double scalar);
double clamp_volume_scalar(std::string_view scalar);

// The level as a whole percentage (clamped, halves to even), or absent.
std::optional<int> level_percent_of(const std::optional<EndpointCapabilities>& capabilities);

// The level and the one "mic_auto_level" line that describe a write's
// outcome; nothing for the writer that does nothing.
struct EndpointVolumeLogLine {
  base::log::Level level = base::log::Level::info;
  std::string message;
};
std::optional<EndpointVolumeLogLine> describe_write_result(const EndpointVolumeWriteResult& result,
                                                           const std::string& endpoint_id, const std::string& reason,
                                                           double target_scalar);

}  // namespace corvane::audio
