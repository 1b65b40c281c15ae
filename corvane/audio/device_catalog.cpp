/*
 * Builds catalogue entries from PortAudio's input devices and searches them by reference, index,
 * endpoint id or name. App endpoints are first reduced to entries with a match key; listing then
 * joins their ids onto the devices through that same key. The endpoint search goes through the
 * full listing, because only the join supplies those ids, while the other searches query PortAudio
 * directly.
 */
#include "corvane/audio/device_catalog.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>
#include <utility>

#include "base/json.h"
#include "base/unicode.h"
#include "base/utf.h"
#include "corvane/audio/open_policy.h"

namespace corvane::audio {

using platform::portaudio::DeviceInfo;

std::string lower_text(std::string_view text) {
  return base::u32_to_utf8(base::unicode::to_lower(base::utf8_to_u32(text)));
}

std::string trim_text(std::string_view text) {
  return base::u32_to_utf8(std::u32string(base::unicode::strip(base::utf8_to_u32(text))));
}

namespace {

// The fraction is dropped, so 44100.7 gives 44100; infinity and NaN give 0, since casting them to
// an integer is undefined.
long long whole(double value) { return std::isfinite(value) ? static_cast<long long>(value) : 0; }

// A member's text: strings as they are, numbers and booleans in JSON form.
std::string member_text(const base::Json& item, const char* key) {
  const auto found = item.find(key);
  if (found == item.end() || found->is_null()) return {};
  if (found->is_string()) return found->get<std::string>();
  return found->dump();
}

// A missing, null or empty first key leads to the fallback key; the result is empty when neither
// holds text.
std::string first_present(const base::Json& item, const char* key, const char* fallback_key) {
  std::string value = member_text(item, key);
  if (value.empty()) value = member_text(item, fallback_key);
  return trim_text(value);
}

}  // namespace

std::string canonical_device_name(std::string_view name) { return canonical_mic_name(name); }

std::string build_device_ref(const PortAudio& pa, const DeviceInfo& device) {
  // For host "Windows WASAPI", canonical name "headset", rate 48000.0 and 2 inputs the reference
  // is "windows wasapi:headset:48000:2". Changing any part or its format stops references stored
  // earlier from matching.
  const std::string host = lower_text(trim_text(pa.host_api_info(device.host_api).name));
  return host + ":" + canonical_device_name(device.name) + ":" + std::to_string(whole(device.default_sample_rate)) +
         ":" + std::to_string(std::max(device.max_input_channels, 0));
}

std::vector<LocalEndpointEntry> sanitize_local_windows_devices(const base::Json& devices) {
  if (!devices.is_array()) throw std::invalid_argument("local devices must be a list");
  std::vector<LocalEndpointEntry> kept;
  for (const base::Json& item : devices) {
    // A wrongly shaped item rejects the whole list, whereas an object without usable text costs
    // only itself.
    if (!item.is_object()) throw std::invalid_argument("each local device must be an object");
    std::string id = first_present(item, "id", "endpoint_id");
    std::string label = first_present(item, "label", "name");
    if (id.empty() || label.empty()) continue;
    // Must run before the next line, which moves the label's text away.
    std::string key = canonical_device_name(label);
    kept.push_back(LocalEndpointEntry{std::move(id), std::move(label), std::move(key)});
  }
  return kept;
}

DeviceCatalogEntry build_device_catalog_entry(const PortAudio& pa, int index, const DeviceInfo& device,
                                              std::optional<int> default_input_idx,
                                              std::optional<std::string> windows_endpoint_id) {
  DeviceCatalogEntry entry;
  entry.index = index;
  entry.device_id = build_device_ref(pa, device);
  entry.name = device.name;
  entry.match_key = canonical_device_name(device.name);
  entry.hostapi = pa.host_api_info(device.host_api).name;
  entry.max_input_channels = device.max_input_channels;
  // PortAudio reports 0 when it knows no rate; it reaches the app as null.
  if (device.default_sample_rate > 0.0) entry.default_samplerate = device.default_sample_rate;
  // With no default input known, no entry is marked as default.
  entry.is_default = default_input_idx && *default_input_idx == index;
  entry.windows_endpoint_id = std::move(windows_endpoint_id);
  return entry;
}

std::vector<DeviceCatalogEntry>& attach_windows_endpoint_ids(std::vector<DeviceCatalogEntry>& engine_devices,
                                                             const std::vector<LocalEndpointEntry>& local_devices,
                                                             const AudioHost& host) {
  if (!host.is_windows || local_devices.empty()) return engine_devices;
  // Both maps hold pointers into the two vectors, so neither vector may be resized until the join
  // is done.
  std::map<std::string, std::vector<const LocalEndpointEntry*>> local_by_key;
  for (const LocalEndpointEntry& local : local_devices) local_by_key[local.match_key].push_back(&local);
  std::map<std::string, std::vector<DeviceCatalogEntry*>> wasapi_by_key;
  for (DeviceCatalogEntry& entry : engine_devices) {
    // Entries without a key are left out, so an endpoint whose key is empty finds no partner
    // either. The host test is a substring match on lower-cased text, which "Windows WASAPI"
    // passes.
    if (entry.match_key.empty() || lower_text(entry.hostapi).find("wasapi") == std::string::npos) continue;
    wasapi_by_key[entry.match_key].push_back(&entry);
  }
  for (const auto& [key, locals] : local_by_key) {
    const auto wasapi = wasapi_by_key.find(key);
    // An ambiguous key is skipped rather than guessed: with two endpoints and one WASAPI entry
    // under the same key, nothing tells which endpoint the entry is. Skipped entries keep the id
    // they had.
    if (locals.size() != 1 || wasapi == wasapi_by_key.end() || wasapi->second.size() != 1) continue;
    wasapi->second.front()->windows_endpoint_id = locals.front()->id;
  }
  return engine_devices;
}

DeviceSnapshot device_snapshot_from_catalog_entry(const DeviceCatalogEntry& entry) {
  // The snapshot has no "absent" state for the endpoint id; an empty string stands for it. The
  // values are positional and must follow the field order of DeviceSnapshot.
  return DeviceSnapshot{entry.device_id, entry.name, entry.windows_endpoint_id.value_or(""), entry.hostapi,
                        entry.is_default};
}

std::vector<DeviceCatalogEntry> list_audio_devices(const PortAudio& pa, const AudioHost& host,
                                                   const std::vector<LocalEndpointEntry>& local_devices) {
  const int count = pa.device_count();
  const int default_input = pa.default_input_device();
  // PortAudio answers with a negative index when there is no default input.
  const std::optional<int> default_idx =
      default_input >= 0 ? std::optional<int>(default_input) : std::optional<int>(std::nullopt);
  std::vector<DeviceCatalogEntry> entries;
  for (int index = 0; index < count; ++index) {
    const DeviceInfo device = pa.device_info(index);
    // Skipping output-only devices makes list position and PortAudio index differ: with inputs at
    // 0 and 2, the second entry has index 2. Use the entry's index to open a device, never its
    // position.
    if (device.max_input_channels > 0) entries.push_back(build_device_catalog_entry(pa, index, device, default_idx));
  }
  // The join returns a reference to the local vector; without the move the returned list would be
  // copied from it.
  return std::move(attach_windows_endpoint_ids(entries, local_devices, host));
}

std::optional<int> find_device_by_id(const PortAudio& pa, std::string_view device_id) {
  const std::string wanted = trim_text(device_id);
  if (wanted.empty()) return std::nullopt;
  const int count = pa.device_count();
  for (int index = 0; index < count; ++index) {
    const DeviceInfo device = pa.device_info(index);
    if (device.max_input_channels < 1) continue;
    // The index is compared as text, so "3" finds device 3 but "03" does not. An index that
    // belongs to an output-only device is never matched.
    if (std::to_string(index) == wanted || build_device_ref(pa, device) == wanted) return index;
  }
  return std::nullopt;
}

std::optional<int> find_device_by_windows_endpoint_id(const PortAudio& pa, const AudioHost& host,
                                                      std::string_view endpoint_id,
                                                      const std::vector<LocalEndpointEntry>& local_devices) {
  const std::string wanted = trim_text(endpoint_id);
  if (wanted.empty()) return std::nullopt;
  for (const DeviceCatalogEntry& entry : list_audio_devices(pa, host, local_devices)) {
    // An entry without an id never equals the request. Off Windows no ids are attached, so the
    // search finds nothing there.
    if (entry.windows_endpoint_id == wanted) return static_cast<int>(entry.index);
  }
  return std::nullopt;
}

std::optional<int> find_device_by_name(const PortAudio& pa, std::string_view name) {
  // The blank check below matters because an empty needle is contained in every name. A request
  // for " USB " becomes "usb" and finds "Microphone (USB Audio)".
  const std::string needle = trim_text(lower_text(name));
  if (needle.empty()) return std::nullopt;
  const int count = pa.device_count();
  for (int index = 0; index < count; ++index) {
    const DeviceInfo device = pa.device_info(index);
    if (device.max_input_channels < 1 || device.name.empty()) continue;
    if (lower_text(device.name).find(needle) != std::string::npos) return index;
  }
  return std::nullopt;
}

}  // namespace corvane::audio
