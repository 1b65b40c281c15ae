/*
 * Turns store notifications into a counter and reads a tour's status at the version the catalogue
 * holds.
 */
#include "app/onboarding/tour_status_watch.h"

#include "app/onboarding/walkthrough_tours.h"

namespace app {

TourProgressRevision::TourProgressRevision(TourProgressStore& store)
    : store_(store), listener_(store.addListener([this] {
        // Raised before the callback runs, so the callback already reads the new count.
        ++value_;
        if (onChange_) onChange_();
      })) {}

TourProgressRevision::~TourProgressRevision() { store_.removeListener(listener_); }

std::optional<TourStatus> tourStatus(TourProgressStore& store, TextView tourId) {
  const std::optional<WalkthroughTour> tour = findTourById(tourId);
  if (!tour) return std::nullopt;
  return store.statusOf(tourId, (*tour)->version);
}

}  // namespace app
