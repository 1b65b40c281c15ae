#include "app/onboarding/tour_auto_start.h"

#include <QTimer>

#include "app/onboarding/tour_controller.h"
#include "app/onboarding/tour_offers.h"

namespace app {

TourAutoStart::TourAutoStart(TourAutoStartDeps deps)
    : deps_(std::move(deps)), lastActive_(deps_.controller.state()->activeTourId) {}

void TourAutoStart::startPendingTour() {
  if (deps_.controller.state()->activeTourId || deps_.controller.pendingTourId()) return;
  if (!deps_.onboardingEnabled()) return;
  const std::optional<Text> tourId = pendingAutoStartTour(deps_.progress, deps_.siteEhrSupportsTours());
  if (tourId) deps_.controller.startTour(*tourId, false);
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
