/*
 * Goes through the tours from walkthroughTours() and looks each one up in the reply, so an
 * interaction under a key that no current tour and version produces is ignored. Each tour's
 * entries are reduced to at most one status, which is saved, and the same JSON then goes to the
 * tip writer. An exception from the loop or the tip writer ends as a failure result.
 */
#include "app/onboarding/tour_interactions_writer.h"

#include <optional>

#include "app/core/logging/logging_service.h"
#include "app/onboarding/scratchpad_tip_seen_writer.h"
#include "app/onboarding/tour_progress_store.h"
#include "app/onboarding/ui_interaction_lists.h"
#include "app/onboarding/walkthrough_tours.h"
#include "base/failure.h"

namespace app {

namespace {

// The first entry that tells how the tour ended; other entries ("viewed")
// say nothing about it.
std::optional<TourStatus> outcomeOf(const std::vector<std::string>& types) {
  // Order decides: "viewed", "skipped", "completed" gives dismissed, because "skipped" comes
  // first.
  for (const std::string& type : types) {
    if (type == "completed" || type == "completed_reengagement") return TourStatus::completed;
    if (type == "skipped" || type == "skipped_reengagement") return TourStatus::dismissed;
  }
  return std::nullopt;
}

}  // namespace

QCoro::Task<Outcome<Unit>> StoreTourInteractionsWriter::reconcile(base::Json uiInteractions) {
  if (!hasInteractions(uiInteractions)) co_return Unit{};
  try {
    int count = 0;
    for (const WalkthroughTour& tour : walkthroughTours()) {
      const std::optional<TourStatus> status =
          outcomeOf(interactionTypes(uiInteractions, tourInteractionKey(tour->id, tour->version)));
      // A tour without an outcome keeps whatever status is stored locally.
      if (!status) continue;
      progress_.save(tour->id, tour->version, *status);
      ++count;
    }
    logging_.debug("Reconciled " + std::to_string(count) + " tour completion(s) from /user_info",
                   "TourInteractionsWriter");
    tips_.write(uiInteractions);
  } catch (...) {
    co_return makeFailure<UnknownFailure>("Failed to reconcile tour interactions: " +
                                          base::failure_message(std::current_exception()));
  }
  co_return Unit{};
}

}  // namespace app
