#include "corvane/audio/endpoint_volume.h"

#include <fmt/format.h>

#include "base/text_forms.h"

namespace corvane::audio {

EndpointVolumeWriteResult NullEndpointVolumeWriter::ensure_minimum_level(const std::string&, double, bool) {
  EndpointVolumeWriteResult result;
  result.error = ENDPOINT_VOLUME_UNSUPPORTED;
  return result;
}

std::unique_ptr<EndpointVolumeWriter> make_endpoint_volume_writer() {
  return std::make_unique<NullEndpointVolumeWriter>();
}

std::optional<EndpointVolumeLogLine> describe_endpoint_volume_result(const EndpointVolumeWriteResult& result,
                                                                     const std::string& endpoint_id,
                                                                     const std::string& reason,
                                                                     double target_scalar) {
  if (result.error == ENDPOINT_VOLUME_UNSUPPORTED) return std::nullopt;
  auto level_text = [](const std::optional<EndpointVolumeState>& state) {
    return state ? fmt::format("{:.2f}", state->level_scalar) : std::string(base::kNoneText);
  };
  auto muted_text = [](const std::optional<EndpointVolumeState>& state) {
    return state ? std::string(base::bool_text(state->muted)) : std::string(base::kNoneText);
  };
  EndpointVolumeLogLine line;
  line.level = result.applied ? base::log::Level::info : base::log::Level::warning;
  line.message = fmt::format(
      "mic_auto_level reason={} endpoint={} target={:.2f} applied={} write_attempted={} before={} muted_before={} "
      "after={} muted_after={}{}",
      reason, endpoint_id, target_scalar, base::bool_text(result.applied), base::bool_text(result.write_attempted),
      level_text(result.previous), muted_text(result.previous), level_text(result.capabilities),
      muted_text(result.capabilities), result.error.empty() ? "" : " error=" + result.error);
  return line;
}

}  // namespace corvane::audio
