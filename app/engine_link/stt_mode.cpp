#include "app/engine_link/stt_mode.h"

#include "app/engine_link/engine_environment.h"

namespace app {

SttModeChoice resolveSessionSttMode(const std::optional<FeatureFlag>& sessionFlags, const SessionSttInputs& inputs) {
  std::optional<std::string> raw = inputs.appEnv ? inputs.appEnv("EVAL_FEATURE_FLAGS_JSON") : std::nullopt;
  const std::optional<FeatureFlag> evalFlags =
      parseEvalFeatureFlags(raw ? std::optional<std::string_view>(*raw) : std::nullopt);
  return SttModeChoice{chooseSttMode(evalFlags, inputs.storedSyncApiValue, sessionFlags), false, inputs.activeJwt};
}

}  // namespace app
