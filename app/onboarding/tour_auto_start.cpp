#include "app/onboarding/tour_auto_start.h"

#include <QTimer>

#include "app/core/time/scheduler.h"
#include "app/onboarding/tour_controller.h"
#include "app/onboarding/tour_offers.h"

namespace app {

TourAutoStart::TourAutoStart(TourAutoStartDeps deps)
    : deps_(std::move(deps)), lastActive_(deps_.controller.state()->activeTourId) {}

void TourAutoStart::startPendingTour() { startPendingTour(true); }

void TourAutoStart::startPendingTour(bool waitForEngine) {
  if (deps_.controller.state()->activeTourId || deps_.controller.pendingTourId()) return;
  if (!deps_.onboardingEnabled()) return;
  deps_.readMacroTourDue();
  const std::optional<Text> tourId = pendingAutoStartTour(deps_.progress, deps_.siteEhrSupportsTours());
  if (!tourId) return;
  if (waitForEngine && deps_.scheduler != nullptr && !deps_.engineReady()) {
    if (waitingForEngine_) return;
    waitingForEngine_ = true;
    const std::uint64_t generation = ++waitGeneration_;
    deps_.scheduler->after(kEngineWaitBound, [this, alive = alive_, generation] {
      if (!*alive || !waitingForEngine_ || generation != waitGeneration_) return;
      waitingForEngine_ = false;
      startPendingTour(false);
    });
    return;
  }
  waitingForEngine_ = false;
  deps_.controller.startTour(*tourId, false);
}

void TourAutoStart::engineReadinessChanged() {
  if (!waitingForEngine_ || !deps_.engineReady()) return;
  waitingForEngine_ = false;
  ++waitGeneration_;
  startPendingTour(false);
}

void TourAutoStart::controllerChanged() {
  const TourControllerState& state = deps_.controller.state();
  const std::optional<Text> before = std::exchange(lastActive_, state->activeTourId);
  const bool welcomeEnded = before == Text(U"welcome") && !state->activeTourId;
  if (!welcomeEnded || state->abortedTourId == Text(U"welcome")) return;
  QTimer::singleShot(0, [this, alive = alive_] {
    if (*alive) startPendingTour();
  });
}

}  // namespace app
