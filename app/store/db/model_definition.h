#pragma once
// What the store hands the database when it opens: the model and the ten
// bindings, entity i of the model paired with binding i.
#include <tuple>

#include "app/store/db/bindings.h"

namespace app {

struct StoreModelDefinition {
  const StoreModel* model = nullptr;
  std::tuple<EntityBinding<HotkeyBindingEntity>, EntityBinding<AuthStorageEntity>,
             EntityBinding<AnalyticsEventEntity>, EntityBinding<DareduzivSessionEntity>, EntityBinding<MacroEntity>,
             EntityBinding<UserProfileEntity>, EntityBinding<DictionaryEnrichmentEntity>,
             EntityBinding<UserPreferenceEntity>, EntityBinding<TourProgressEntity>,
             EntityBinding<OnboardingMilestoneEntity>>
      bindings;

  template <class T>
  const EntityBinding<T>& binding() const {
    return std::get<EntityBinding<T>>(bindings);
  }
};

StoreModelDefinition buildModelDefinition();

}  // namespace app
