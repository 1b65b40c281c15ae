/*
 * Sorts an endpoint into software, integrated or external by looking its bus enumerator up in
 * three fixed name sets, and renders capabilities and ids as short log text. It makes no system
 * calls; the results depend on the record passed in alone.
 */
#include "corvane/audio/endpoint_capabilities.h"

#include <algorithm>
#include <array>
#include <string_view>

#include <fmt/format.h>

#include "base/text_forms.h"
#include "base/utf.h"

namespace corvane::audio {

namespace {

// Lookups compare whole strings with case, so `enumerator` must already be trimmed and upper-case:
// "USB" matches, "usb" does not. The three sets share no name, so an endpoint falls into at most
// one class.
constexpr std::array<std::string_view, 4> kSoftwareEnumerators = {"SWD", "ROOT", "MMDEVAPI", "SOFTWAREDEVICE"};
constexpr std::array<std::string_view, 4> kIntegratedEnumerators = {"INTELAUDIO", "ACPI", "HDAUDIO", "PCI"};
constexpr std::array<std::string_view, 6> kExternalEnumerators = {"USB",    "BTHENUM",    "BTHHFENUM",
                                                                  "BTHLEDEVICE", "BTHA2DP", "BTH"};

template <std::size_t N>
bool member(const std::array<std::string_view, N>& set, const std::string& value) {
  return !value.empty() && std::find(set.begin(), set.end(), value) != set.end();
}

}  // namespace

bool EndpointCapabilities::is_software_device() const { return member(kSoftwareEnumerators, enumerator); }
bool EndpointCapabilities::is_integrated() const { return member(kIntegratedEnumerators, enumerator); }
bool EndpointCapabilities::is_external() const { return member(kExternalEnumerators, enumerator); }
bool EndpointCapabilities::is_known_bus() const { return is_software_device() || is_integrated() || is_external(); }

std::string describe(const std::optional<EndpointCapabilities>& capabilities) {
  if (!capabilities) return "capabilities=unavailable";
  const auto& c = *capabilities;
  const std::string form = c.form_factor ? std::to_string(*c.form_factor) : std::string(base::kNoneText);
  // Halves go to the even number: 0.125 becomes 12.5 and prints "12%". The value is not clamped
  // first.
  const std::string volume =
      c.volume_scalar ? fmt::format("{:.0f}%", base::round_half_even(*c.volume_scalar * 100.0)) : "unknown";
  const std::string muted = c.is_muted ? std::string(base::bool_text(*c.is_muted)) : std::string(base::kNoneText);
  return fmt::format("form_factor={} bus={} endpoint_volume={} muted={}", form,
                     c.enumerator.empty() ? "unknown" : c.enumerator, volume, muted);
}

std::string endpoint_log_id(const std::string& endpoint_id) {
  // Cuts by code points, not bytes, so a multi-byte character is never split.
  const std::u32string text = base::utf8_to_u32(endpoint_id);
  if (text.size() <= 48) return endpoint_id;
  return base::u32_to_utf8(std::u32string_view(text).substr(0, 48));
}

}  // namespace corvane::audio
