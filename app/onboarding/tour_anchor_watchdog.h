#pragma once
// The missing-anchor watchdog of the tour layer: a spotlit step whose
// element cannot be measured would keep the window dimmed and its taps
// blocked, so once such a step has gone 6 s without a hole the tour is
// ended for the missing anchor. Armed after each rebuild of the layer; the
// same step does not restart it, another step or a hole cancels it.
//
// Everything runs on the UI thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "app/store/records/text.h"

namespace app {

class Scheduler;

struct TourAnchorWatchdogDeps {
  Scheduler& scheduler;
  // The current step's id; none without a step.
  std::function<std::optional<Text>()> currentStepId;
  // The current step's anchor can be measured now (a hole may still wait
  // for its scroll).
  std::function<bool()> anchorMeasured;
  std::function<void(const Text& stepId)> abortForMissingAnchor;
};

class TourAnchorWatchdog {
 public:
  static constexpr std::chrono::seconds kBound{6};

  explicit TourAnchorWatchdog(TourAnchorWatchdogDeps deps) : deps_(std::move(deps)) {}
  ~TourAnchorWatchdog() { *alive_ = false; }
  TourAnchorWatchdog(const TourAnchorWatchdog&) = delete;
  TourAnchorWatchdog& operator=(const TourAnchorWatchdog&) = delete;

  // After a rebuild: `needsAnchor` for a spotlit coachmark without a
  // practice, `hasHole` when its anchor was measured.
  void arm(const std::optional<Text>& stepId, bool needsAnchor, bool hasHole);
  // The step it guards; none while it is idle.
  const std::optional<Text>& guardedStep() const { return guarded_; }

 private:
  void fired(std::uint64_t generation);

  TourAnchorWatchdogDeps deps_;
  std::optional<Text> guarded_;
  std::uint64_t generation_ = 0;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace app
