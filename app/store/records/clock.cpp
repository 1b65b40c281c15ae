#include "app/store/records/clock.h"

#include <chrono>

namespace app {

TimePoint SystemWallClock::now() const {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  return TimePoint::local(std::chrono::duration_cast<std::chrono::microseconds>(since).count());
}

Duration elapsedSince(const std::optional<TimePoint>& start, const WallClock& clock) {
  if (!start) return Duration();
  const std::int64_t elapsed = clock.now().microsecondsSinceEpoch() - start->microsecondsSinceEpoch();
  return elapsed > 0 ? Duration::microseconds(elapsed) : Duration();
}

}  // namespace app
