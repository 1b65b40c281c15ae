#pragma once
// The Windows input level of the selected microphone endpoint: the engine
// raises it to at least 90% and unmutes it, never lowering a higher level.
// Only a Windows build has a real writer; elsewhere the writer does nothing
// and says so.
#include <memory>
#include <optional>
#include <string>

#include "base/log.h"

namespace corvane::audio {

inline constexpr double RECOMMENDED_ENDPOINT_VOLUME_SCALAR = 0.9;

struct EndpointVolumeState {
  double level_scalar = 0.0;  // 0..1
  bool muted = false;

  bool operator==(const EndpointVolumeState&) const = default;
};

struct EndpointVolumeWriteResult {
  bool applied = false;          // the endpoint ends at or above the minimum, unmuted
  bool write_attempted = false;
  std::optional<EndpointVolumeState> previous = {};      // before; absent when not opened
  std::optional<EndpointVolumeState> capabilities = {};  // after; absent when not opened
  std::string error = {};  // short reason when not applied

  bool operator==(const EndpointVolumeWriteResult&) const = default;
};

inline constexpr const char* ENDPOINT_VOLUME_UNSUPPORTED = "unsupported";

class EndpointVolumeWriter {
 public:
  virtual ~EndpointVolumeWriter() = default;
  // Runs on the audio thread; never throws.
  virtual EndpointVolumeWriteResult ensure_minimum_level(const std::string& endpoint_id, double minimum_scalar,
                                                         bool unmute) = 0;
};

// The writer that does nothing: every call reports the error "unsupported".
class NullEndpointVolumeWriter final : public EndpointVolumeWriter {
 public:
  EndpointVolumeWriteResult ensure_minimum_level(const std::string& endpoint_id, double minimum_scalar,
                                                 bool unmute) override;
};

// This build runs off Windows, where there is no endpoint input level to
// write: the writer that does nothing.
std::unique_ptr<EndpointVolumeWriter> make_endpoint_volume_writer();

// The level and the one "mic_auto_level" line that describe a write's
// outcome; nothing for the writer that does nothing.
struct EndpointVolumeLogLine {
  base::log::Level level = base::log::Level::info;
  std::string message;
};
std::optional<EndpointVolumeLogLine> describe_endpoint_volume_result(const EndpointVolumeWriteResult& result,
                                                                     const std::string& endpoint_id,
                                                                     const std::string& reason,
                                                                     double target_scalar);

}  // namespace corvane::audio
