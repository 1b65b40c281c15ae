#pragma once
// A wall clock the test sets and moves on by hand.
#include <cstdint>

#include "app/store/records/clock.h"

namespace app::test {

class SteppedClock final : public WallClock {
 public:
  TimePoint now() const override { return time; }
  void advanceSeconds(int seconds) {
    time = TimePoint::local(time.microsecondsSinceEpoch() + std::int64_t{seconds} * 1000000);
  }
  TimePoint time = TimePoint::fromLocalFields(2025, 3, 1, 12).value();
};

}  // namespace app::test
