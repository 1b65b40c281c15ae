#pragma once
// The engine's view of PortAudio's input devices: an identity for each that
// survives Windows renumbering its endpoints (the device reference), and the
// join of the app's Windows endpoint ids onto PortAudio's WASAPI devices.
// Plain functions with no state: every call asks PortAudio afresh, and any
// PortAudio failure reaches the caller.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json_fwd.h"
#include "corvane/audio/audio_host.h"
#include "corvane/audio/devices.h"
#include "platform/portaudio/portaudio.h"

namespace corvane::audio {

using platform::portaudio::PortAudio;

// The match key between names that Windows renumbers (canonical_mic_name).
std::string canonical_device_name(std::string_view name);
// "<host api>:<canonical name>:<whole default rate>:<input channels>",
// nothing escaped, no index.
std::string build_device_ref(const PortAudio& pa, const platform::portaudio::DeviceInfo& device);

// The app's endpoint list: `id` (else `endpoint_id`) and `label` (else
// `name`), trimmed; items lacking either are dropped. Throws
// std::invalid_argument when the list or one of its items is not an object.
std::vector<LocalEndpointEntry> sanitize_local_windows_devices(const base::Json& devices);

DeviceCatalogEntry build_device_catalog_entry(const PortAudio& pa, int index,
                                              const platform::portaudio::DeviceInfo& device,
                                              std::optional<int> default_input_idx,
                                              std::optional<std::string> windows_endpoint_id = std::nullopt);
// Joins an endpoint id onto a WASAPI entry only when exactly one endpoint
// and one WASAPI entry share its key; Windows only.
std::vector<DeviceCatalogEntry>& attach_windows_endpoint_ids(std::vector<DeviceCatalogEntry>& engine_devices,
                                                             const std::vector<LocalEndpointEntry>& local_devices,
                                                             const AudioHost& host);
DeviceSnapshot device_snapshot_from_catalog_entry(const DeviceCatalogEntry& entry);

// Every device with an input channel, in index order.
std::vector<DeviceCatalogEntry> list_audio_devices(const PortAudio& pa, const AudioHost& host,
                                                   const std::vector<LocalEndpointEntry>& local_devices = {});
// By decimal index or by device reference (exact, case-sensitive); the
// lowest index among equals.
std::optional<int> find_device_by_id(const PortAudio& pa, std::string_view device_id);
std::optional<int> find_device_by_windows_endpoint_id(const PortAudio& pa, const AudioHost& host,
                                                      std::string_view endpoint_id,
                                                      const std::vector<LocalEndpointEntry>& local_devices);
// First input device whose lower-cased name contains the lower-cased,
// trimmed request. A blank request and a nameless device match nothing, so a
// blank selection never lands on an arbitrary microphone.
std::optional<int> find_device_by_name(const PortAudio& pa, std::string_view name);

// Shared text helpers of the catalogue and the host-API search.
std::string lower_text(std::string_view text);
std::string trim_text(std::string_view text);

}  // namespace corvane::audio
