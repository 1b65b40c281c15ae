#pragma once
// What Windows itself publishes about one capture endpoint: its form factor,
// the bus enumerator it arrives on, its master input level and its mute
// state. Routing keys off what an endpoint is rather than what it is called;
// label tokens stay the fallback for endpoints whose properties are
// unreadable. Pure data, the same on every host.
#include <cstdint>
#include <optional>
#include <string>

namespace corvane::audio {

// The Windows EndpointFormFactor values.
inline constexpr std::int64_t FORM_FACTOR_REMOTE_NETWORK_DEVICE = 0;
inline constexpr std::int64_t FORM_FACTOR_SPEAKERS = 1;
inline constexpr std::int64_t FORM_FACTOR_LINE_LEVEL = 2;
inline constexpr std::int64_t FORM_FACTOR_HEADPHONES = 3;
inline constexpr std::int64_t FORM_FACTOR_MICROPHONE = 4;
inline constexpr std::int64_t FORM_FACTOR_HEADSET = 5;
inline constexpr std::int64_t FORM_FACTOR_HANDSET = 6;
inline constexpr std::int64_t FORM_FACTOR_UNKNOWN_DIGITAL_PASSTHROUGH = 7;
inline constexpr std::int64_t FORM_FACTOR_SPDIF = 8;
inline constexpr std::int64_t FORM_FACTOR_DIGITAL_AUDIO_DISPLAY_DEVICE = 9;
inline constexpr std::int64_t FORM_FACTOR_UNKNOWN = 10;

struct EndpointCapabilities {
  std::string endpoint_id;
  std::optional<std::int64_t> form_factor = std::nullopt;  // stored as read, no range check
  std::string enumerator = {};                              // trimmed, upper-case; empty when unreadable
  std::optional<double> volume_scalar = std::nullopt;      // 0..1 as Windows reports it, not clamped
  std::optional<bool> is_muted = std::nullopt;

  bool operator==(const EndpointCapabilities&) const = default;

  // By exact membership of `enumerator` in fixed sets of bus names.
  bool is_software_device() const;  // a virtual cable or loopback
  bool is_integrated() const;       // built into the machine
  bool is_external() const;         // a removable bus (USB, Bluetooth)
  bool is_known_bus() const;        // any of the three
};

// The compact fragment for open and prewarm lines:
// "form_factor=4 bus=USB endpoint_volume=42% muted=False", or
// "capabilities=unavailable" without a record.
std::string describe(const std::optional<EndpointCapabilities>& capabilities);

// The first 48 characters of an endpoint id, as every log line shows it.
std::string endpoint_log_id(const std::string& endpoint_id);

}  // namespace corvane::audio
