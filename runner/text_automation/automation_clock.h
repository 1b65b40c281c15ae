#pragma once
// The automation thread's clock: the waits of the methods are measured on
// it, so that tests drive them with a fake one.
#include <chrono>

namespace runner::text_automation {

class AutomationClock {
 public:
  using time_point = std::chrono::steady_clock::time_point;
  virtual ~AutomationClock() = default;
  virtual time_point now() const = 0;
};

class SteadyAutomationClock final : public AutomationClock {
 public:
  time_point now() const override { return std::chrono::steady_clock::now(); }
};

}  // namespace runner::text_automation
