/*
 * Looks the host up afresh on each call, so a host that comes or goes between calls is noticed.
 */
#include "app/onboarding/tour_practice_claim.h"

#include "app/onboarding/tour_host.h"

namespace app {

bool TourPracticeClaim::claimsHotkeys() const {
  const TourHost* host = host_();
  return host != nullptr && host->practiceClaimsHotkeys();
}

PracticeFlowCard* TourPracticeClaim::flowCard() {
  TourHost* host = host_();
  return host != nullptr ? host->flowCard() : nullptr;
}

}  // namespace app
