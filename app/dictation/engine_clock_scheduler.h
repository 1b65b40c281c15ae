#pragma once
// The Scheduler face of the engine link's clock, for the parts of the
// dictation side that take a scheduler: their waits then run on the clock
// the controller runs on (the fake one in tests).
#include "app/core/time/scheduler.h"
#include "app/engine_link/engine_clock.h"

namespace app {

class EngineClockScheduler final : public Scheduler {
 public:
  explicit EngineClockScheduler(EngineClock& clock) : clock_(clock) {}
  void after(std::chrono::milliseconds delay, std::function<void()> action) override {
    clock_.after(delay, std::move(action));
  }

 private:
  EngineClock& clock_;
};

}  // namespace app
