#pragma once
// The audio stream category requested for a native capture: it selects the
// device maker's signal-processing chain. Built-in arrays need the
// communications chain (beam forming, gain control) for usable level;
// close-talk handhelds, cables and unidentified endpoints stay on the
// untouched default path. An operator may pin one category for every
// endpoint (WASAPI_STREAM_CATEGORY).
#include <optional>
#include <string_view>

#include "corvane/audio/endpoint_capabilities.h"

namespace corvane::audio {

// Values go to Windows unchanged.
enum class StreamCategory : int { OTHER = 0, COMMUNICATIONS = 3, SPEECH = 9, MEDIA = 11 };

inline constexpr std::string_view STREAM_CATEGORY_AUTO = "auto";

// "other", "communications", "speech", "media".
std::string_view label(StreamCategory category);

// The setting's value as an override: absent for unset, blank or "auto" (any
// case, blanks around); a label in any case gives its category; anything else
// logs a warning and gives absent.
std::optional<StreamCategory> parse_override(const std::optional<std::string_view>& value);

// The override when given; otherwise COMMUNICATIONS for a built-in endpoint
// and OTHER for everything else (no capabilities, software, USB, Bluetooth,
// unknown bus).
StreamCategory resolve_stream_category(const std::optional<EndpointCapabilities>& capabilities,
                                       std::optional<StreamCategory> override_category = std::nullopt);

}  // namespace corvane::audio
