#include "app/onboarding/macro_tour_offers.h"

#include "app/macros/macro_facts.h"
#include "app/onboarding/onboarding_milestone_store.h"
#include "app/onboarding/tour_progress_store.h"
#include "app/store/db/store_errors.h"
#include "app/store/records/clock.h"
#include "app/store/records/time_point.h"

namespace app {

namespace {

// The macro tours are offered once: either outcome of either ends it.
bool eitherMacroTourTaken(TourProgressStore& progress) {
  for (const bool hasMacros : {false, true}) {
    const WalkthroughTour& tour = macroTourFor(hasMacros);
    if (progress.statusOf(tour->id, tour->version)) return true;
  }
  return false;
}

}  // namespace

MacroTourSurface macroTourSurface(const WalkthroughTour& tour) {
  return tour->id == macroTourFor(true)->id ? MacroTourSurface::library : MacroTourSurface::editor;
}

bool MacroTourOffers::macroTourDue(const MacroTourOfferFacts& facts) {
  if (!facts.signedInUserId) return false;
  try {
    const std::int64_t firstSeen = deps_.milestones.recordFirstSeenDay(deps_.clock);
    return localDayNumber(deps_.clock.now()) > firstSeen;
  } catch (const StateError&) {
    // Signed out meanwhile: no day is known.
    return false;
  }
}

std::optional<WalkthroughTour> MacroTourOffers::macroTourToOffer() {
  const MacroTourOfferFacts facts = deps_.facts();
  if (!facts.onboardingEnabled || facts.tourActive || !macroTourDue(facts) || !facts.macros) return std::nullopt;
  if (eitherMacroTourTaken(deps_.progress)) return std::nullopt;
  return macroTourFor(!withoutOffDuplicates(*facts.macros).empty());
}

std::optional<WalkthroughTour> MacroTourOffers::macroTourForSurface(MacroTourSurface surface) {
  std::optional<WalkthroughTour> offered = macroTourToOffer();
  if (!offered || macroTourSurface(*offered) != surface) return std::nullopt;
  return offered;
}

void MacroTourOffers::startMacroTourFor(MacroTourSurface surface, bool runHealthCheck) {
  const std::optional<WalkthroughTour> tour = macroTourForSurface(surface);
  if (tour) deps_.startTour((*tour)->id, false, runHealthCheck);
}

}  // namespace app
