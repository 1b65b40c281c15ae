/*
 * Raises a capture endpoint's master level to a minimum and clears its mute, then reports what
 * happened. The writer resolves the id to a volume interface, takes a snapshot, calls only the
 * setters that are needed and takes a second snapshot. The result holds both snapshots, from which
 * changed() and the log line are derived. Failures travel as short error strings in that result,
 * and describe_write_result turns it into one line for the caller to log.
 */
#include "corvane/audio/endpoint_volume.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "base/text_forms.h"
#include "corvane/audio/endpoint_info.h"
#include "corvane/config/config.h"
#include "platform/core_audio/core_audio.h"

namespace corvane::audio {

namespace ca = platform::core_audio;

namespace {

const base::log::Logger& logger() {
  static const base::log::Logger log("corvane.wasapi_endpoint_volume");
  return log;
}

// Windows keeps the level as a float, so 0.9 reads back as about 0.89999998 and an exact
// comparison would write again on every call. With the tolerance the limit for 0.9 is 0.895: a
// level of 0.896 is left alone, 0.89 is raised.
constexpr double kAtTargetTolerance = 0.005;

// Fills level and mute only; form factor and enumerator stay at their defaults, so these records
// say nothing about the bus.
EndpointCapabilities snapshot(ca::IAudioEndpointVolume& volume, const std::string& endpoint_id) {
  const EndpointVolumeReading reading = read_endpoint_volume_state(volume);
  EndpointCapabilities s;
  s.endpoint_id = endpoint_id;
  s.volume_scalar = reading.level;
  s.is_muted = reading.muted;
  return s;
}

// An unreadable level gets the floor.
bool is_below_target(const std::optional<double>& level, double target) {
  return !level || *level < target - kAtTargetTolerance;
}

// Empty on success, else the refusal; a refused level skips the unmute.
std::string write_level_and_mute(ca::IAudioEndpointVolume& volume, const std::string& endpoint_id,
                                  std::optional<double> target, bool clear_mute) {
  // No target means the level is already high enough and must not be touched, or a higher setting
  // would be lowered.
  if (target) {
    const ca::Hresult hr = volume.SetMasterVolumeLevelScalar(static_cast<float>(*target), nullptr);
    if (!ca::is_success(hr)) {
      // ComError is built here only for its message text; it is not thrown.
      logger().warning("SetMasterVolumeLevelScalar({:.2f}) refused for endpoint {}\n{}", *target,
                       endpoint_log_id(endpoint_id), ca::ComError("SetMasterVolumeLevelScalar", hr).what());
      return SET_LEVEL_REFUSED;
    }
  }
  // Reached only when the level needed no write or was accepted. If the unmute is then refused,
  // the raised level stays although the result is a failure.
  if (clear_mute) {
    const ca::Hresult hr = volume.SetMute(0, nullptr);
    if (!ca::is_success(hr)) {
      logger().warning("SetMute(False) refused for endpoint {}\n{}", endpoint_log_id(endpoint_id),
                       ca::ComError("SetMute", hr).what());
      return UNMUTE_REFUSED;
    }
  }
  return {};
}

template <class T>
std::optional<bool> field_moved(const std::optional<T>& before, const std::optional<T>& after) {
  // One unreadable side makes the comparison unknown rather than unchanged.
  if (!before || !after) return std::nullopt;
  return *before != *after;
}

std::string tri_state_label(const std::optional<bool>& value) {
  return value ? std::string(base::bool_text(*value)) : "?";
}

std::string level_label(const std::optional<EndpointCapabilities>& capabilities) {
  const auto percent = level_percent_of(capabilities);
  return percent ? fmt::format("{}%", *percent) : "?";
}

std::string muted_label(const std::optional<EndpointCapabilities>& capabilities) {
  return tri_state_label(capabilities ? capabilities->is_muted : std::nullopt);
}

}  // namespace

std::optional<bool> EndpointVolumeWriteResult::changed() const {
  if (!previous || !capabilities) return std::nullopt;
  const auto level = field_moved(previous->volume_scalar, capabilities->volume_scalar);
  const auto mute = field_moved(previous->is_muted, capabilities->is_muted);
  // One known move settles the answer even if the other field is unknown: level 0.4 to 0.9 with an
  // unreadable mute gives true. An equal level with an unreadable mute gives absent, and false
  // needs both fields known and equal.
  if (level.value_or(false) || mute.value_or(false)) return true;
  if (!level || !mute) return std::nullopt;
  return false;
}

EndpointVolumeWriteResult NullEndpointVolumeWriter::ensure_minimum_level(const std::string&, double, bool) {
  EndpointVolumeWriteResult result;
  result.error = ENDPOINT_VOLUME_UNSUPPORTED;
  return result;
}

// The two error texts tell which step failed, finding the device or activating its volume. The
// volume interface holds its own COM reference, so it outlives the device released on return.
std::pair<ca::ComPtr<ca::IAudioEndpointVolume>, std::string> activate_endpoint_volume_by_id(
    const AudioHost& host, const std::string& endpoint_id) {
  auto device = resolve_endpoint_device(host, endpoint_id);
  if (!device) return {{}, ENDPOINT_VOLUME_UNAVAILABLE};
  auto volume = activate_endpoint_volume(*device);
  if (!volume) return {{}, VOLUME_UNAVAILABLE};
  return {std::move(volume), {}};
}

// The activator must be callable; invoking an empty std::function throws.
MmDeviceEndpointVolumeWriter::MmDeviceEndpointVolumeWriter(VolumeActivator activate_volume)
    : activate_volume_(std::move(activate_volume)) {}

EndpointVolumeWriteResult MmDeviceEndpointVolumeWriter::ensure_minimum_level(const std::string& endpoint_id,
                                                                             double minimum_scalar, bool unmute) {
  const std::string id(strip_whitespace(endpoint_id));
  EndpointVolumeWriteResult result;
  auto [volume, error] = activate_volume_(id);
  if (!volume) {
    // Covers an activator that returns neither an interface nor a reason, so a failure carries
    // some error text.
    result.error = error.empty() ? ENDPOINT_VOLUME_UNAVAILABLE : error;
    return result;
  }
  // Clamped before any comparison or write, so a request of 1.5 becomes 1.0.
  const double target = clamp_volume_scalar(minimum_scalar);
  result.previous = snapshot(*volume, id);
  const bool raise_level = is_below_target(result.previous->volume_scalar, target);
  // An unreadable mute state counts as muted.
  const bool clear_mute = unmute && result.previous->is_muted != std::optional<bool>(false);
  // Success without a write. The second snapshot is a copy of the first, so changed() gives false,
  // or absent when the mute state could not be read.
  if (!raise_level && !clear_mute) {
    result.applied = true;
    result.capabilities = result.previous;
    return result;
  }
  // Passing no target leaves the level alone: at 0.97 and muted, with a minimum of 0.9, only the
  // unmute is sent.
  result.error =
      write_level_and_mute(*volume, id, raise_level ? std::optional<double>(target) : std::nullopt, clear_mute);
  result.applied = result.error.empty();
  result.write_attempted = true;
  // Read back after a refusal too, so a level that was raised before the unmute failed shows up in
  // the report.
  result.capabilities = snapshot(*volume, id);
  return result;
}

std::unique_ptr<EndpointVolumeWriter> make_endpoint_volume_writer() { return make_endpoint_volume_writer_for(this_host()); }

std::unique_ptr<EndpointVolumeWriter> make_endpoint_volume_writer_for(const AudioHost& host) {
  // The setting is consulted when the writer is made, not on each call.
  if (!host.is_windows || !env_bool("MIC_AUTO_LEVEL_ENABLED", true)) {
    return std::make_unique<NullEndpointVolumeWriter>();
  }
  // The host is captured by copy because the writer keeps the lambda after this reference has
  // gone.
  return std::make_unique<MmDeviceEndpointVolumeWriter>(
      [host](const std::string& endpoint_id) { return activate_endpoint_volume_by_id(host, endpoint_id); });
}

double clamp_volume_scalar(double scalar) {
  // std::clamp would return NaN unchanged, since comparisons with NaN are false.
  if (std::isnan(scalar)) return RECOMMENDED_ENDPOINT_VOLUME_SCALAR;
  return std::clamp(scalar, 0.0, 1.0);
}

double clamp_volume_scalar(std::string_view scalar) {
  const auto value = parse_float_text(scalar);
  return value ? clamp_volume_scalar(*value) : RECOMMENDED_ENDPOINT_VOLUME_SCALAR;
}

std::optional<int> level_percent_of(const std::optional<EndpointCapabilities>& capabilities) {
  if (!capabilities || !capabilities->volume_scalar) return std::nullopt;
  // NaN is replaced before the cast below, because converting it to int is undefined behaviour.
  const double level = std::isnan(*capabilities->volume_scalar) ? 0.0 : std::clamp(*capabilities->volume_scalar, 0.0, 1.0);
  return static_cast<int>(base::round_half_even(level * 100.0));
}

std::optional<EndpointVolumeLogLine> describe_write_result(const EndpointVolumeWriteResult& result,
                                                           const std::string& endpoint_id, const std::string& reason,
                                                           double target_scalar) {
  // The null writer's result yields no line, so hosts without level control do not log a failure
  // at each open.
  if (result.error == ENDPOINT_VOLUME_UNSUPPORTED) return std::nullopt;
  const std::string outcome = result.applied ? (result.write_attempted ? "wrote" : "already_at_target")
                                             : "failed error=" + (result.error.empty() ? "unknown" : result.error);
  EndpointVolumeLogLine line;
  line.level = result.applied ? base::log::Level::info : base::log::Level::warning;
  line.message = fmt::format(
      "mic_auto_level reason={} endpoint={} outcome={} target_level={}% previous_level={} current_level={} "
      "previous_muted={} current_muted={} changed={}",
      reason, endpoint_log_id(endpoint_id), outcome,
      static_cast<long long>(base::round_half_even(target_scalar * 100.0)), level_label(result.previous),
      level_label(result.capabilities), muted_label(result.previous), muted_label(result.capabilities),
      tri_state_label(result.changed()));
  return line;
}

}  // namespace corvane::audio
