#include "app/store/db/model_definition.h"

namespace app {

StoreModelDefinition buildModelDefinition() {
  return StoreModelDefinition{
      &buildStoreModel(),
      {hotkeyBindingBinding(), authStorageBinding(), analyticsEventBinding(), dareduzivSessionBinding(),
       macroBinding(), userProfileBinding(), dictionaryEnrichmentBinding(), userPreferenceBinding(),
       tourProgressBinding(), onboardingMilestoneBinding()}};
}

}  // namespace app
