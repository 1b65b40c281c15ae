#pragma once
// The practice surface of the main window as the tour controller drives
// it: the in-app text target's practice flag, the text carried between
// practice steps, and the demo macro lent to the dictation's macro list
// while the EHR tour's cards show.
#include "app/onboarding/practice_area.h"
#include "app/onboarding/tour_seams.h"

namespace app {

class InAppTextTargetRegistry;
class TourDemoMacro;

class InAppTourPracticeSurface final : public TourPracticeSurface {
 public:
  // Without `lent` the demo macro reaches no macro list.
  InAppTourPracticeSurface(InAppTextTargetRegistry& target, TourPracticeText& text, TourDemoMacro* lent = nullptr)
      : target_(target), text_(text), lent_(lent) {}

  void setInAppTargetEnabled(bool enabled) override;
  void clearInAppTargetCallbacks() override {}
  void resetPracticeText() override { text_.clear(); }
  void publishDemoMacro(bool shown) override;
  bool demoPublished() const { return demoPublished_; }

 private:
  InAppTextTargetRegistry& target_;
  TourPracticeText& text_;
  TourDemoMacro* lent_;
  bool demoPublished_ = false;
};

}  // namespace app
