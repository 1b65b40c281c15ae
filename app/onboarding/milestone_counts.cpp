#include "app/onboarding/milestone_counts.h"

#include <exception>

#include "app/core/logging/logging_service.h"
#include "app/onboarding/onboarding_milestone_store.h"
#include "base/failure.h"

namespace app {

MilestoneCounts::MilestoneCounts(OnboardingMilestoneStore& store, LoggingService& logging)
    : store_(store), logging_(logging) {}

std::optional<std::int64_t> MilestoneCounts::getValue(const std::string& key) { return store_.getValue(key); }

void MilestoneCounts::setMilestone(const std::string& key, std::int64_t value) { store_.setMilestone(key, value); }

void MilestoneCounts::showCount(const std::string& key, std::int64_t count) {
  if (key == kMacroDictationsMilestone) {
    macroDictations_ = count;
  } else if (key == kEhrAutofillMilestone) {
    ehrAutofillDictations_ = count;
  } else {
    return;
  }
  changed();
}

void MilestoneCounts::markEhrAutofillAchieved() {
  autofillOffered_ = true;
  changed();
}

void MilestoneCounts::clearAutofillOffer() {
  if (!autofillOffered_) return;
  autofillOffered_ = false;
  changed();
}

void MilestoneCounts::reloadForUser() {
  macroDictations_ = storedCount(kMacroDictationsMilestone);
  ehrAutofillDictations_ = storedCount(kEhrAutofillMilestone);
  autofillOffered_ = false;
  changed();
}

std::int64_t MilestoneCounts::storedCount(const char* key) {
  try {
    return store_.getValue(key).value_or(0);
  } catch (...) {
    // Signed out or the store closed: nothing counted yet.
    logging_.debug(std::string("Milestone ") + key + " unreadable: " + base::failure_message(std::current_exception()),
                   "OnboardingMilestoneStore");
    return 0;
  }
}

void MilestoneCounts::changed() {
  if (onChange_) onChange_();
}

}  // namespace app
