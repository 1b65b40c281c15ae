#pragma once
// The macro tours offered by themselves: the first time a user who has
// used the app on an earlier day opens the macro editor or the macro
// library, the tour that fits them starts ("create_macro" in the editor
// for a user without macros, "macro_placeholders" in the library for one
// with some), unless either macro tour has an outcome already.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "app/onboarding/walkthrough_tours.h"
#include "app/store/records/macro_records.h"

namespace app {

class OnboardingMilestoneStore;
class TourProgressStore;
class WallClock;

struct MacroTourOfferFacts {
  bool onboardingEnabled = false;
  bool tourActive = false;
  // The signed-in user's id from the loaded profile.
  std::optional<std::int64_t> signedInUserId{};
  // The user's macros; none while the list loads.
  std::optional<std::vector<Macro>> macros{};
};

struct MacroTourOfferDeps {
  TourProgressStore& progress;
  OnboardingMilestoneStore& milestones;
  const WallClock& clock;
  std::function<MacroTourOfferFacts()> facts;
  // The tour controller's start (tour id, user initiated, whether the
  // onboarding health check runs first when it is due).
  std::function<void(TextView tourId, bool userInitiated, bool runHealthCheck)> startTour;
};

// The surface a macro tour opens on.
MacroTourSurface macroTourSurface(const WalkthroughTour& tour);

class MacroTourOffers {
 public:
  explicit MacroTourOffers(MacroTourOfferDeps deps) : deps_(std::move(deps)) {}

  // A user is known and today is after their first-seen day (asking
  // records today as that day the first time).
  bool macroTourDue(const MacroTourOfferFacts& facts);
  std::optional<WalkthroughTour> macroTourToOffer();
  std::optional<WalkthroughTour> macroTourForSurface(MacroTourSurface surface);
  // A screen of `surface` opened: its tour starts when it is the one on
  // offer, not as the user's own request, after the onboarding health check
  // when one is due and `runHealthCheck` allows it.
  void startMacroTourFor(MacroTourSurface surface, bool runHealthCheck = true);

 private:
  MacroTourOfferDeps deps_;
};

}  // namespace app
