#pragma once
// One-shot timers on the UI thread's event loop, injected so that tests run
// time-dependent logic on a fake clock. QtScheduler is the program's.
#include <chrono>
#include <functional>

#include <QObject>

namespace app {

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // Calls `action` once, `delay` from now, on the event loop.
  virtual void after(std::chrono::milliseconds delay, std::function<void()> action) = 0;
};

// Its timers end with it: an action never runs after its owner is gone.
class QtScheduler final : public Scheduler {
 public:
  void after(std::chrono::milliseconds delay, std::function<void()> action) override;

 private:
  QObject context_;
};

}  // namespace app
