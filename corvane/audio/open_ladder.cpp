#include "corvane/audio/open_ladder.h"

#include <utility>
#include <variant>

#include "corvane/audio/device_catalog.h"
#include "corvane/audio/open_policy.h"

namespace corvane::audio {

namespace {

// A device's index, or the system default paired with the current default
// input: never equal to an index, so the system default is always listed.
using SeenKey = std::variant<int, std::optional<int>>;

std::string non_empty(const std::optional<std::string>& text) { return text.value_or(""); }

class LadderBuilder {
 public:
  LadderBuilder(const LadderLookups& capture, LadderSelection selection)
      : capture_(capture), selection_(std::move(selection)) {}

  void add(std::optional<int> device, std::string_view reason) {
    const SeenKey key = device ? SeenKey(*device) : SeenKey(capture_.default_input_device_index());
    if (!seen_.insert(key).second) return;
    candidates_.push_back(candidate(device, reason));
  }

  void add_front(int device, std::string_view reason) {
    candidates_.insert(candidates_.begin(), candidate(device, reason));
    seen_.insert(SeenKey(device));
  }

  const LadderSelection& selection() const { return selection_; }
  std::vector<MicOpenCandidate> take() { return std::move(candidates_); }

 private:
  MicOpenCandidate candidate(std::optional<int> device, std::string_view reason) const {
    const MicDeviceRef ref = device_ref_for_candidate(capture_, selection_, device);
    MicOpenCandidate out;
    if (device) out.device_index = *device;
    out.fallback_reason = std::string(reason);
    out.host_api = ref.host_api;
    out.canonical_name = ref.canonical_name;
    return out;
  }

  const LadderLookups& capture_;
  LadderSelection selection_;
  std::set<SeenKey> seen_;
  std::vector<MicOpenCandidate> candidates_;
};

}  // namespace

MicDeviceRef device_ref_for_candidate(const LadderLookups& capture, const LadderSelection& selection,
                                      std::optional<int> device) {
  MicDeviceRef ref;
  ref.windows_endpoint_id = selection.windows_endpoint_id;
  if (!device) {
    ref.host_api = "default";
    ref.device_ref = selection.device_id;
    return ref;
  }
  ref.portaudio_index = *device;
  ref.host_api = capture.host_api_name_for_device(device);
  try {
    const platform::portaudio::DeviceInfo info = capture.portaudio().device_info(*device);
    ref.canonical_name = canonical_device_name(info.name);
    ref.device_ref = build_device_ref(capture.portaudio(), info);
  } catch (const std::exception&) {
    // A device PortAudio no longer describes keeps the identity its name gives.
    ref.canonical_name = canonical_device_name(capture.device_display_name(*device));
    ref.device_ref.reset();
  }
  return ref;
}

std::vector<MicOpenCandidate> build_open_candidates(const LadderLookups& capture, std::optional<int> requested_device) {
  LadderBuilder ladder(capture, capture.selection());
  if (!requested_device) {
    ladder.add(std::nullopt, "");
    return ladder.take();
  }
  const int requested = *requested_device;
  const LadderSelection& selection = ladder.selection();
  const std::string requested_name = capture.device_display_name(requested);
  const bool handheld = is_handheld_mic_name(requested_name) || is_handheld_mic_name(selection.device_name);
  const std::string endpoint = non_empty(selection.windows_endpoint_id);
  const MicName powermic_probe = requested_name.empty() ? selection.device_name : MicName(requested_name);
  const bool skip_requested = handheld && !endpoint.empty() &&
                              selection.skip_portaudio_wasapi_endpoint_id == endpoint && is_powermic_name(powermic_probe);
  if (!skip_requested) ladder.add(requested, "");

  const std::string sticky_endpoint = non_empty(selection.sticky_open_endpoint_id);
  if (selection.sticky_open_device_index && *selection.sticky_open_device_index != requested &&
      !sticky_endpoint.empty() && !endpoint.empty() && sticky_endpoint == endpoint) {
    ladder.add_front(*selection.sticky_open_device_index, FALLBACK_STICKY_LAST_GOOD);
  }

  const std::optional<int> sibling = capture.find_same_mic_mme_sibling(requested);
  if (sibling) {
    if (skip_requested) {
      ladder.add_front(*sibling, FALLBACK_SAME_MIC_MME);
    } else {
      ladder.add(*sibling, FALLBACK_SAME_MIC_MME);
    }
  }

  if (!handheld) {
    if (const std::optional<int> host = capture.resolve_host_api_index_for_device(requested)) {
      const std::optional<int> host_default = capture.default_input_device_for_host(*host);
      if (host_default && *host_default != requested) ladder.add(*host_default, FALLBACK_SAME_HOST_DEFAULT);
      std::set<int> exclude = {requested};
      if (host_default) exclude.insert(*host_default);
      if (sibling) exclude.insert(*sibling);
      if (const std::optional<int> alternative = capture.first_input_device_for_host(*host, exclude)) {
        ladder.add(*alternative, FALLBACK_SAME_HOST_ALT);
      }
    }
  }

  ladder.add(std::nullopt, FALLBACK_SYSTEM_DEFAULT);
  return ladder.take();
}

bool is_transient_wdm_ks_pin_error(std::string_view error_text) {
  return error_text.find("WdmSyncIoctl") != std::string_view::npos;
}

bool should_skip_catalog_refresh_for_open_failure(std::string_view error_text,
                                                  const std::optional<std::string>& validation_failure) {
  return is_transient_wdm_ks_pin_error(error_text) || validation_failure == "zero_callbacks";
}

}  // namespace corvane::audio
