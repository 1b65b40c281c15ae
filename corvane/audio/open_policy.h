#pragma once
// The pure rules consulted whenever the engine chooses and opens a
// microphone: which labels are handheld dictation microphones, virtual cables
// or built-in arrays; whether a Windows endpoint is captured natively; whether
// PortAudio opens two channels to mix down; whether the device that opened is
// still the requested handheld; which fallbacks an exact open permits; which
// WASAPI failures end one device's rate ladder. No state, no I/O, any thread.
// What Windows reports about the endpoint wins over label tokens.
#include <optional>
#include <string>
#include <string_view>

#include "corvane/audio/endpoint_capabilities.h"

namespace corvane::audio {

// Fallback reasons of the open candidates; reported to the app unchanged.
inline constexpr std::string_view FALLBACK_SAME_MIC_MME = "requested_device_open_failed_fell_back_to_same_mic_mme";
inline constexpr std::string_view FALLBACK_SAME_HOST_DEFAULT =
    "requested_device_open_failed_fell_back_to_same_host_default";
inline constexpr std::string_view FALLBACK_SAME_HOST_ALT =
    "requested_device_open_failed_fell_back_to_same_host_alternative";
inline constexpr std::string_view FALLBACK_SYSTEM_DEFAULT = "selected_device_open_failed_fell_back_to_default";
inline constexpr std::string_view FALLBACK_STICKY_LAST_GOOD = "sticky_last_good_open";

using MicName = std::optional<std::string>;  // absent and empty mean no name alike
using Capabilities = std::optional<EndpointCapabilities>;

// Trimmed, lower-cased, Windows' "(2- " renumbering removed from inside
// parentheses, white-space runs collapsed to one space. The one rule for
// comparing labels across host interfaces.
std::string canonical_mic_name(std::string_view name);

bool is_handheld_mic_name(const MicName& name);
bool is_powermic_name(const MicName& name);
bool is_speechmike_name(const MicName& name);
bool is_virtual_audio_device_name(const MicName& name);
bool is_virtual_audio_device(const MicName& name, const Capabilities& capabilities = std::nullopt);
bool is_windows_array_mic_name(const MicName& name);
bool is_integrated_capture_endpoint(const MicName& name, const Capabilities& capabilities = std::nullopt);
bool should_use_native_wasapi(const MicName& name, const Capabilities& capabilities = std::nullopt);
bool should_open_stereo_mix(const MicName& name, int max_input_channels,
                            const Capabilities& capabilities = std::nullopt);
bool same_handheld_product_family(const MicName& left_name, const MicName& right_name);
bool handheld_family_matches(const MicName& requested_name, const MicName& opened_name);
bool is_exact_open_fallback_allowed(std::string_view fallback_reason);
// From the open error's message text.
bool should_skip_remaining_wasapi_rates(std::string_view failure_message);

}  // namespace corvane::audio
