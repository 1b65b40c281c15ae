#pragma once
// The account's first-seen day, kept in step with the backend: the day the
// backend first saw the user wins when it is earlier than the stored one;
// without it, the day is kept locally and reported once as a "seen"
// interaction, tried again on every user-info fetch until it succeeds.
#include <qcoro/qcorotask.h>

#include <string_view>

#include "app/core/failures/failures.h"
#include "base/json.h"

namespace app {

class OnboardingMilestoneStore;
class UiInteractionRepository;
class WallClock;

inline constexpr std::string_view kFirstSeenInteractionKey = "ovelin_dareduziv_first_seen";

class FirstSeenDayRecorder {
 public:
  virtual ~FirstSeenDayRecorder() = default;
  // `uiInteractionCreatedAt`: the reply's map from element key to the time
  // stamp text of its first interaction, or null.
  virtual QCoro::Task<Outcome<Unit>> sync(base::Json uiInteractionCreatedAt) = 0;
};

class MilestoneFirstSeenDayRecorder final : public FirstSeenDayRecorder {
 public:
  MilestoneFirstSeenDayRecorder(OnboardingMilestoneStore& milestones, UiInteractionRepository& interactions,
                                const WallClock& clock)
      : milestones_(milestones), interactions_(interactions), clock_(clock) {}

  // A store that cannot be read (signed out meanwhile) or a refused report
  // is the sync's failure; the report is then tried at the next fetch.
  QCoro::Task<Outcome<Unit>> sync(base::Json uiInteractionCreatedAt) override;

 private:
  OnboardingMilestoneStore& milestones_;
  UiInteractionRepository& interactions_;
  const WallClock& clock_;
};

}  // namespace app
