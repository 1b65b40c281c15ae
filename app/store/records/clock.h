#pragma once
// The wall clock, injected wherever a record is stamped with the time or a
// time is measured, so that tests can set it.
#include <optional>

#include "app/store/records/time_point.h"

namespace app {

class WallClock {
 public:
  virtual ~WallClock() = default;
  // The current time, in local time.
  virtual TimePoint now() const = 0;
};

// The system's clock.
class SystemWallClock final : public WallClock {
 public:
  TimePoint now() const override;
};

// The time since `start` by `clock`: zero when no start is stored, and zero
// when the clock reads earlier than the start.
Duration elapsedSince(const std::optional<TimePoint>& start, const WallClock& clock);

}  // namespace app
