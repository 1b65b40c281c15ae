#include "app/engine_link/engine_clock.h"

#include <algorithm>
#include <coroutine>
#include <vector>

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
  const std::uint64_t id = next_id_++;
  pending_.emplace(id, std::make_pair(monotonicNow() + delay, std::move(action)));
  QTimer::singleShot(delay, Qt::PreciseTimer, &context_, [this, id] { run(id); });
}

void QtEngineClock::run(std::uint64_t id) {
  auto found = pending_.find(id);
  if (found == pending_.end()) return;
  Action action = std::move(found->second.second);
  pending_.erase(found);
  action();
}

void QtEngineClock::runPending() {
  // A wait that schedules another runs in the next round; a task that
  // keeps rescheduling itself is cut off.
  constexpr int kRounds = 64;
  for (int round = 0; round < kRounds && !pending_.empty(); ++round) {
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::uint64_t>> due;
    for (const auto& [id, entry] : pending_) due.emplace_back(entry.first, id);
    std::sort(due.begin(), due.end());
    for (const auto& [at, id] : due) run(id);
  }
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
