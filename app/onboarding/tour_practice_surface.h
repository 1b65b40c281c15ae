#pragma once
// The practice surface of the main window as the tour controller drives
// it: the in-app text target's practice flag, the text carried between
// practice steps, and the demo macro lent to the dictation's macro list
// while the EHR tour's cards show.
#include <vector>

#include "app/onboarding/practice_area.h"
#include "app/onboarding/tour_seams.h"
#include "app/store/records/collections.h"
#include "app/store/records/macro_records.h"

namespace app {

class InAppTextTargetRegistry;

// The user's macros with the demo macro added while it is published,
// unless one of theirs already answers to its trigger.
List<Macro> withDemoMacro(const List<Macro>& macros, bool published);

class InAppTourPracticeSurface final : public TourPracticeSurface {
 public:
  InAppTourPracticeSurface(InAppTextTargetRegistry& target, TourPracticeText& text) : target_(target), text_(text) {}

  void setInAppTargetEnabled(bool enabled) override;
  void clearInAppTargetCallbacks() override {}
  void resetPracticeText() override { text_.clear(); }
  void publishDemoMacro(bool shown) override { demoPublished_ = shown; }
  bool demoPublished() const { return demoPublished_; }

 private:
  InAppTextTargetRegistry& target_;
  TourPracticeText& text_;
  bool demoPublished_ = false;
};

}  // namespace app
