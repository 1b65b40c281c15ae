#pragma once
// What the dictation counts toward the onboarding, as the tours see it:
// the stored counters of macro dictations (all real ones, and those typed
// into the EHR) and the Autofill offer raised by a macro of three fields.
// The counts are read again whenever the signed-in user changes; the offer
// starts false for every user.
#include <cstdint>
#include <functional>
#include <string>

#include "app/dictation/macro_milestones.h"

namespace app {

class LoggingService;
class OnboardingMilestoneStore;

class MilestoneCounts final : public MacroMilestones {
 public:
  MilestoneCounts(OnboardingMilestoneStore& store, LoggingService& logging);

  std::optional<std::int64_t> getValue(const std::string& key) override;
  void setMilestone(const std::string& key, std::int64_t value) override;
  void showCount(const std::string& key, std::int64_t count) override;
  void markEhrAutofillAchieved() override;

  // The signed-in user changed: both counts are read again (0 when absent
  // or unreadable) and the offer is withdrawn.
  void reloadForUser();
  std::int64_t macroDictations() const { return macroDictations_; }
  std::int64_t ehrAutofillDictations() const { return ehrAutofillDictations_; }
  bool autofillOffered() const { return autofillOffered_; }
  // Only the EHR tour cards take the offer back.
  void clearAutofillOffer();
  // Called after every change of a count or of the offer.
  void listen(std::function<void()> onChange) { onChange_ = std::move(onChange); }

 private:
  std::int64_t storedCount(const char* key);
  void changed();

  OnboardingMilestoneStore& store_;
  LoggingService& logging_;
  std::int64_t macroDictations_ = 0;
  std::int64_t ehrAutofillDictations_ = 0;
  bool autofillOffered_ = false;
  std::function<void()> onChange_;
};

}  // namespace app
