#include "app/onboarding/ehr_try_it_screen.h"

#include <utility>

#include "app/store/records/clock.h"

namespace app {

void EhrTryItActivity::setActivityTime(std::int64_t epochMs) {
  if (epochMs > 0) activityTime_ = epochMs;
}

EhrTryItScreen::EhrTryItScreen(EhrTryItActivity& activity, const WallClock& clock, const ListenFocus& listenFocus)
    : activity_(activity), clock_(clock) {
  if (listenFocus) stopListening_ = listenFocus([this] { onWindowFocus(); });
}

EhrTryItScreen::~EhrTryItScreen() {
  if (stopListening_) std::exchange(stopListening_, nullptr)();
}

void EhrTryItScreen::onWindowFocus() {
  const std::int64_t micros = clock_.now().microsecondsSinceEpoch();
  // Rounded down, before the epoch too.
  const std::int64_t millis = micros >= 0 ? micros / 1000 : -((-micros + 999) / 1000);
  activity_.setActivityTime(millis);
}

}  // namespace app
