#include "app/engine_link/engine_clock.h"

#include <coroutine>

#include <QTimer>

namespace app {

TimerHandle EngineClock::after(std::chrono::milliseconds delay, Action action) {
  auto cancelled = std::make_shared<bool>(false);
  schedule(delay, [cancelled, action = std::move(action)] {
    if (!*cancelled) action();
  });
  return TimerHandle(std::move(cancelled));
}

void QtEngineClock::schedule(std::chrono::milliseconds delay, Action action) {
  QTimer::singleShot(delay, Qt::PreciseTimer, std::move(action));
}

namespace {

struct SleepAwaiter {
  EngineClock& clock;
  std::chrono::milliseconds delay;
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> waiter) {
    clock.after(delay, [waiter] { waiter.resume(); });
  }
  void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<void> sleepFor(EngineClock& clock, std::chrono::milliseconds delay) {
  SleepAwaiter awaiter{clock, delay};
  co_await awaiter;
}

}  // namespace app
