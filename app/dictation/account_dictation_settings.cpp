#include "app/dictation/account_dictation_settings.h"

namespace app {

QCoro::Task<SttModeChoice> AccountDictationSettings::resolveSessionSttMode(std::optional<FeatureFlag> flags) {
  const SessionSttInputs inputs = deps_.sttInputs ? deps_.sttInputs() : SessionSttInputs{};
  co_return app::resolveSessionSttMode(flags, inputs);
}

}  // namespace app
