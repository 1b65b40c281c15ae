#pragma once
// A clock that moves only when told (or when a fake's wait lets time pass).
#include <atomic>
#include <chrono>

#include "runner/text_automation/automation_clock.h"

namespace runner::text_automation::testing {

class FakeAutomationClock final : public AutomationClock {
 public:
  time_point now() const override { return time_point(std::chrono::nanoseconds(ticks_.load())); }
  void advance(std::chrono::nanoseconds by) { ticks_ += by.count(); }

 private:
  std::atomic<std::int64_t> ticks_{std::chrono::nanoseconds(std::chrono::hours(1)).count()};
};

}  // namespace runner::text_automation::testing
