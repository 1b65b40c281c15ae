#pragma once
// The onboarding health check as the tour controller runs it before a
// tour opens: the controller hears every change of the check's state, and
// the advice of a failure is the one the home screen's card shows.
#include <functional>
#include <string>

#include "app/onboarding/tour_seams.h"
#include "app/targets/system_check/system_check_rules.h"

namespace app {

class DetachedTasks;
class OnboardingHealthCheck;

// The advice shown for a failed probe's detail code.
std::string onboardingAdviceFor(const std::optional<Text>& detailCode);

TourHealthView tourHealthViewOf(const OnboardingHealthState& state);

class OnboardingTourHealth final : public TourHealthCheck {
 public:
  OnboardingTourHealth(OnboardingHealthCheck& check, DetachedTasks& tasks) : check_(check), tasks_(tasks) {}

  bool lastGood() const override;
  void run() override;

 private:
  OnboardingHealthCheck& check_;
  DetachedTasks& tasks_;
};

}  // namespace app
