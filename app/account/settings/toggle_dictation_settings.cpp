#include "app/account/settings/toggle_dictation_settings.h"

#include "app/account/settings/dareduziv_setting_toggles.h"

namespace app {

bool ToggleDictationSettings::noAutoPunctuation() const {
  if (toggles_.punctuation == nullptr || !toggles_.punctuation->value()) return false;
  const std::optional<FeatureFlag> flags = rest_.featureFlags();
  return flags && (*flags)->qwenNoAutoPunctEnabled;
}

bool ToggleDictationSettings::cernerSectionDemo() const {
  if (toggles_.cernerDemo == nullptr || !toggles_.cernerDemo->value()) return false;
  const std::optional<FeatureFlag> flags = rest_.featureFlags();
  return flags && (*flags)->developerEnabled;
}

QCoro::Task<Outcome<Unit>> ToggleDictationSettings::disableNoAutoPunctuation() {
  if (toggles_.punctuation == nullptr) co_return Unit{};
  QCoro::Task<std::optional<std::string>> changing = toggles_.punctuation->change(false);
  const std::optional<std::string> error = co_await std::move(changing);
  if (error) co_return makeFailure<UnknownFailure>(*error);
  co_return Unit{};
}

}  // namespace app
