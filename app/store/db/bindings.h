#pragma once
// The binding of each of the ten entities (see entity_binding.h).
#include "app/store/db/entities.h"
#include "app/store/db/entity_binding.h"

namespace app {

EntityBinding<HotkeyBindingEntity> hotkeyBindingBinding();
EntityBinding<AuthStorageEntity> authStorageBinding();
EntityBinding<AnalyticsEventEntity> analyticsEventBinding();
EntityBinding<DareduzivSessionEntity> dareduzivSessionBinding();
EntityBinding<MacroEntity> macroBinding();
EntityBinding<UserProfileEntity> userProfileBinding();
EntityBinding<DictionaryEnrichmentEntity> dictionaryEnrichmentBinding();
EntityBinding<UserPreferenceEntity> userPreferenceBinding();
EntityBinding<TourProgressEntity> tourProgressBinding();
EntityBinding<OnboardingMilestoneEntity> onboardingMilestoneBinding();

}  // namespace app
