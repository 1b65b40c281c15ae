/*
 * Answers device questions for the microphone capture by asking PortAudio and falling back to the
 * context snapshot where one applies. The simple lookups turn exceptions into an absent value or a
 * fallback, and the MME sibling search is composed from them. Nothing is cached, so two calls may
 * disagree if the devices change in between.
 */
#include "corvane/audio/device_lookups.h"

#include <cmath>
#include <exception>
#include <utility>

#include "base/log.h"
#include "corvane/audio/device_catalog.h"
#include "corvane/audio/open_policy.h"
#include "corvane/audio/portaudio_host.h"

namespace corvane::audio {

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.audio.mic_capture");
  return log;
}

}  // namespace

// PortAudio is held by reference and must outlive this object; the host and context are its own
// copies, so later changes in the capture do not show here.
DeviceLookups::DeviceLookups(const platform::portaudio::PortAudio& pa, AudioHost host, LookupContext context)
    : pa_(pa), host_(std::move(host)), context_(std::move(context)) {}

std::optional<int> DeviceLookups::get_device_default_rate(std::optional<int> device) const {
  if (!device) return std::nullopt;
  try {
    const double rate = pa_.device_info(*device).default_sample_rate;
    if (!std::isfinite(rate)) return std::nullopt;
    // The fraction is dropped. A reported rate of 0 comes back as 0, not as none, so callers must
    // handle both.
    return static_cast<int>(rate);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<int> DeviceLookups::default_input_device_index() const {
  try {
    const int index = pa_.default_input_device();
    return index < 0 ? std::nullopt : std::optional<int>(index);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

std::optional<int> DeviceLookups::resolve_host_api_index_for_device(std::optional<int> device) const {
  // Three steps: the given device, else the default input, else the preferred host API. A failed
  // device query also ends at the preferred one, so the answer may not be the device's real host
  // API.
  if (!device) device = default_input_device_index();
  if (!device) return context_.host_api_idx;
  try {
    return pa_.device_info(*device).host_api;
  } catch (const std::exception& error) {
    logger().debug("Could not resolve host API for device {}; using preferred host API: {}", *device, error.what());
    return context_.host_api_idx;
  }
}

std::optional<int> DeviceLookups::default_input_device_for_host(int host_api_idx) const {
  try {
    const int index = pa_.host_api_info(host_api_idx).default_input_device;
    if (index < 0) return std::nullopt;
    const platform::portaudio::DeviceInfo device = pa_.device_info(index);
    // A host default is turned down here without trying another device;
    // first_input_device_for_host does that search.
    if (device.max_input_channels < 1 || is_virtual_audio_device_name(device.name)) return std::nullopt;
    return index;
  } catch (const std::exception& error) {
    logger().debug("Could not resolve host default input device for host API {}: {}", host_api_idx, error.what());
    return std::nullopt;
  }
}

std::optional<int> DeviceLookups::first_input_device_for_host(int host_api_idx, const std::set<int>& exclude) const {
  std::string host_name;
  try {
    host_name = pa_.host_api_info(host_api_idx).name;
  } catch (const std::exception&) {
    return std::nullopt;
  }
  // Catalogue entries carry the host API's name, not its index, which is why the name is read
  // first. This listing stands outside the try block, so its exceptions reach the caller.
  for (const DeviceCatalogEntry& entry : list_audio_devices(pa_, host_, context_.local_windows_devices)) {
    const int index = static_cast<int>(entry.index);
    if (exclude.contains(index) || entry.hostapi != host_name || is_virtual_audio_device_name(entry.name)) continue;
    return index;
  }
  return std::nullopt;
}

std::string DeviceLookups::device_display_name(std::optional<int> device) const {
  if (device) {
    try {
      return pa_.device_info(*device).name;
    } catch (const std::exception&) {
      // Falls through to the selected name.
    }
  }
  return context_.device_name.value_or("");
}

std::optional<int> DeviceLookups::find_same_mic_mme_sibling(int requested_device) const {
  const std::optional<int> mme = resolve_mme_host_index(pa_);
  if (!mme) return std::nullopt;
  const std::optional<int> host = resolve_host_api_index_for_device(requested_device);
  // A device already on MME has no sibling to look for.
  if (host && *host == *mme) return std::nullopt;
  const std::string name = device_display_name(requested_device);
  if (name.empty()) return std::nullopt;
  const std::optional<int> found = find_device_on_host_api(pa_, name, mme);
  // Finding the requested device itself would offer the caller the same device again, so it counts
  // as no sibling.
  if (!found || *found == requested_device) return std::nullopt;
  return found;
}

}  // namespace corvane::audio
