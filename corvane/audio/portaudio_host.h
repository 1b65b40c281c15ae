#pragma once
// Host-API selection and the tolerant device search over PortAudio's lists:
// which host API the engine opens microphones through (the AUDIO_HOST_API
// setting, else WASAPI on Windows, else PortAudio's default) and which input
// device a requested name means. Stateless; every call reads the lists
// afresh and PortAudio failures reach the caller.
#include <optional>
#include <string>
#include <string_view>

#include "corvane/audio/audio_host.h"
#include "platform/portaudio/portaudio.h"

namespace corvane::audio {

// The first host API whose lower-cased name contains `name` lower-cased;
// none for an empty name.
std::optional<int> resolve_host_api_index(const platform::portaudio::PortAudio& pa, std::string_view name);
// `audio_host_api` is the setting as loaded (trimmed, lower-cased, empty
// when unset). An unmatched setting logs a warning and gives none.
std::optional<int> preferred_host_api_index(const platform::portaudio::PortAudio& pa, const AudioHost& host,
                                            const std::string& audio_host_api);
// The best input device for `name`, restricted to `host_api_idx` when given:
// substring passes both ways, then word overlap of at least a half. Without
// a name: the host API's default input, else the first candidate. A named
// request never falls back to another device.
std::optional<int> find_device_on_host_api(const platform::portaudio::PortAudio& pa,
                                           const std::optional<std::string>& name, std::optional<int> host_api_idx);
std::optional<int> resolve_mme_host_index(const platform::portaudio::PortAudio& pa);

}  // namespace corvane::audio
