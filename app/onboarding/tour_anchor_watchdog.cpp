#include "app/onboarding/tour_anchor_watchdog.h"

#include "app/core/time/scheduler.h"

namespace app {

void TourAnchorWatchdog::arm(const std::optional<Text>& stepId, bool needsAnchor, bool hasHole) {
  if (!stepId || !needsAnchor || hasHole) {
    // A timer already running sees the new generation and does nothing.
    if (guarded_) ++generation_;
    guarded_.reset();
    return;
  }
  if (guarded_ == stepId) return;
  guarded_ = stepId;
  const std::uint64_t generation = ++generation_;
  deps_.scheduler.after(kBound, [this, generation, alive = alive_] {
    if (*alive) fired(generation);
  });
}

void TourAnchorWatchdog::fired(std::uint64_t generation) {
  if (generation != generation_ || !guarded_) return;
  const Text stepId = *guarded_;
  guarded_.reset();
  if (deps_.currentStepId() != stepId || deps_.anchorMeasured()) return;
  deps_.abortForMissingAnchor(stepId);
}

}  // namespace app
