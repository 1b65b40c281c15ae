#pragma once
// One input device of the engine's device catalogue, as the device commands
// hand it to the app.
#include <cstdint>
#include <optional>
#include <string>

#include "base/json_fwd.h"

namespace corvane::audio {

struct DeviceCatalogEntry {
  std::int64_t index = 0;                     // PortAudio device index
  std::string device_id;                      // stable device reference
  std::string name;                           // as PortAudio reports it
  std::string match_key;                      // canonical device name of `name`
  std::string hostapi;                        // host API name as reported
  std::int64_t max_input_channels = 0;
  std::optional<double> default_samplerate;   // null when PortAudio gives none
  bool is_default = false;
  // The app's endpoint id joined onto this device; null when none was
  // joined, which is always so off Windows.
  std::optional<std::string> windows_endpoint_id;

  bool operator==(const DeviceCatalogEntry&) const = default;
};

// One Windows capture endpoint of the app's local list, sanitised.
struct LocalEndpointEntry {
  std::string id;         // endpoint id, trimmed, never empty
  std::string name;       // label, trimmed, never empty
  std::string match_key;  // canonical device name of `name`

  bool operator==(const LocalEndpointEntry&) const = default;
};

// The five device fields that protocol payloads carry; missing values are
// empty text.
struct DeviceSnapshot {
  std::string device_id;
  std::string device_name;
  std::string windows_endpoint_id;
  std::string hostapi;
  bool is_default = false;

  bool operator==(const DeviceSnapshot&) const = default;
};
void to_json(base::Json& json, const DeviceSnapshot& value);

// Keys in field order. The reader is lenient: a missing or mistyped field
// keeps its default.
void to_json(base::Json& json, const DeviceCatalogEntry& value);
void from_json(const base::Json& json, DeviceCatalogEntry& value);

}  // namespace corvane::audio
