#include "corvane/audio/open_policy.h"

#include <algorithm>
#include <array>

#include "base/regex.h"
#include "base/unicode.h"
#include "base/utf.h"

namespace corvane::audio {

namespace {

constexpr std::array<std::string_view, 2> kHandheldTokens = {"powermic", "speechmike"};
constexpr std::array<std::string_view, 7> kVirtualAudioTokens = {
    "vb-audio", "vb cable", "vb-cable", "cable output", "cable input", "virtual cable", "virtual-audio"};
constexpr std::array<std::string_view, 7> kArrayMicTokens = {
    "microphone array", "mic array", "smart sound", "digital microphones", "realtek", "built-in", "builtin"};
constexpr std::array<std::string_view, 8> kStereoInterfaceTokens = {
    "scarlett", "focusrite", "2i2", "4i4", "18i8", "motu", "tascam", "audio interface"};
constexpr std::array<std::string_view, 3> kExactOpenAllowedFallbacks = {"", FALLBACK_SAME_MIC_MME,
                                                                        FALLBACK_STICKY_LAST_GOOD};

bool is_voice_form_factor(std::int64_t f) {
  return f == FORM_FACTOR_MICROPHONE || f == FORM_FACTOR_HEADSET || f == FORM_FACTOR_HANDSET;
}

std::string lower(std::string_view text) {
  return base::u32_to_utf8(base::unicode::to_lower(base::utf8_to_u32(text)));
}

bool has_name(const MicName& name) { return name && !name->empty(); }

template <std::size_t N>
bool contains_any(const std::string& lowered, const std::array<std::string_view, N>& tokens) {
  return std::any_of(tokens.begin(), tokens.end(),
                     [&](std::string_view token) { return lowered.find(token) != std::string::npos; });
}

template <std::size_t N>
bool name_has_token(const MicName& name, const std::array<std::string_view, N>& tokens) {
  return has_name(name) && contains_any(lower(*name), tokens);
}

bool name_contains(const MicName& name, std::string_view token) {
  return has_name(name) && lower(*name).find(token) != std::string::npos;
}

}  // namespace

std::string canonical_mic_name(std::string_view name) {
  static const std::string ws = base::u32_to_utf8(base::kWhitespaceClass);
  static const base::Regex renumbering = base::Regex::from_utf8("\\((\\d+)" + ws + "*-" + ws + "*");
  static const base::Regex spaces = base::Regex::from_utf8(ws + "+");
  const std::u32string lowered = base::unicode::to_lower(base::unicode::strip(base::utf8_to_u32(name)));
  return base::u32_to_utf8(spaces.replace(renumbering.replace(lowered, U"("), U" "));
}

bool is_handheld_mic_name(const MicName& name) { return name_has_token(name, kHandheldTokens); }
bool is_powermic_name(const MicName& name) { return name_contains(name, "powermic"); }
bool is_speechmike_name(const MicName& name) { return name_contains(name, "speechmike"); }
bool is_virtual_audio_device_name(const MicName& name) { return name_has_token(name, kVirtualAudioTokens); }
bool is_windows_array_mic_name(const MicName& name) { return name_has_token(name, kArrayMicTokens); }

bool is_virtual_audio_device(const MicName& name, const Capabilities& capabilities) {
  if (capabilities && capabilities->is_known_bus()) return capabilities->is_software_device();
  return is_virtual_audio_device_name(name);
}

bool is_integrated_capture_endpoint(const MicName& name, const Capabilities& capabilities) {
  if (capabilities && capabilities->is_known_bus()) return capabilities->is_integrated();
  return is_windows_array_mic_name(name);
}

bool should_use_native_wasapi(const MicName& name, const Capabilities& capabilities) {
  if (!has_name(name) && !capabilities) return false;
  // A software cable has nothing to keep warm and no processing chain.
  if (is_virtual_audio_device(name, capabilities)) return false;
  if (capabilities && capabilities->form_factor) {
    // Line inputs stay on PortAudio, which picks the loudest of several jacks.
    if (*capabilities->form_factor == FORM_FACTOR_LINE_LEVEL) return false;
    if (is_voice_form_factor(*capabilities->form_factor)) return true;
  }
  if (capabilities && capabilities->is_integrated()) return true;
  return is_handheld_mic_name(name) || is_windows_array_mic_name(name);
}

bool should_open_stereo_mix(const MicName& name, int max_input_channels, const Capabilities& capabilities) {
  if (max_input_channels < 2) return false;
  // Arrays and close-talk capsules open mono and the host downmixes.
  if (is_integrated_capture_endpoint(name, capabilities) || is_handheld_mic_name(name)) return false;
  if (capabilities && capabilities->form_factor) {
    if (*capabilities->form_factor == FORM_FACTOR_LINE_LEVEL) return true;
    if (is_voice_form_factor(*capabilities->form_factor)) return false;
  }
  return contains_any(lower(name.value_or("")), kStereoInterfaceTokens);
}

bool same_handheld_product_family(const MicName& left_name, const MicName& right_name) {
  if (!has_name(left_name) || !has_name(right_name)) return false;
  if (is_powermic_name(left_name) && is_powermic_name(right_name)) return true;
  return is_speechmike_name(left_name) && is_speechmike_name(right_name);
}

bool handheld_family_matches(const MicName& requested_name, const MicName& opened_name) {
  if (!is_handheld_mic_name(requested_name)) return true;
  if (!has_name(opened_name)) return false;
  if (canonical_mic_name(*requested_name) == canonical_mic_name(*opened_name)) return true;
  return same_handheld_product_family(requested_name, opened_name);
}

bool is_exact_open_fallback_allowed(std::string_view fallback_reason) {
  return std::find(kExactOpenAllowedFallbacks.begin(), kExactOpenAllowedFallbacks.end(), fallback_reason) !=
         kExactOpenAllowedFallbacks.end();
}

bool should_skip_remaining_wasapi_rates(std::string_view failure_message) {
  return failure_message.find("WdmSyncIoctl") != std::string_view::npos ||
         failure_message.find("PaErrorCode -9999") != std::string_view::npos;
}

}  // namespace corvane::audio
