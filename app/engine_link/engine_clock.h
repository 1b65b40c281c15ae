#pragma once
// Time for the engine link and the engine process: the monotonic and local
// clocks and cancellable one-shot timers on the UI thread's event loop,
// injected so that tests drive them. QtEngineClock is the program's.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>

#include <QObject>

#include <qcoro/qcorotask.h>

namespace app {

// A pending one-shot timer: cancelling it keeps its action from running;
// dropping the handle leaves the timer running.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<bool> cancelled) : cancelled_(std::move(cancelled)) {}
  void cancel() {
    if (cancelled_) *cancelled_ = true;
    cancelled_.reset();
  }
  bool pending() const { return cancelled_ && !*cancelled_; }

 private:
  std::shared_ptr<bool> cancelled_;
};

class EngineClock {
 public:
  using Action = std::function<void()>;
  virtual ~EngineClock() = default;
  virtual std::chrono::steady_clock::time_point monotonicNow() const = 0;
  virtual std::chrono::system_clock::time_point wallNow() const = 0;
  // Runs `action` once, `delay` from now, on the event loop.
  TimerHandle after(std::chrono::milliseconds delay, Action action);

 protected:
  virtual void schedule(std::chrono::milliseconds delay, Action action) = 0;
};

// Its timers end with it. Before they do, the owner runs those still
// pending (`runPending`), so that a coroutine waiting on one resumes, finds
// its work stopped and ends, rather than staying suspended for good.
class QtEngineClock final : public EngineClock {
 public:
  std::chrono::steady_clock::time_point monotonicNow() const override { return std::chrono::steady_clock::now(); }
  std::chrono::system_clock::time_point wallNow() const override { return std::chrono::system_clock::now(); }

  // Runs every pending action now, in the order they were due, and those
  // they schedule in turn (a bounded number of rounds).
  void runPending();

 protected:
  void schedule(std::chrono::milliseconds delay, Action action) override;

 private:
  void run(std::uint64_t id);

  QObject context_;
  std::uint64_t next_id_ = 1;
  std::map<std::uint64_t, std::pair<std::chrono::steady_clock::time_point, Action>> pending_;
};

// Resumes the awaiting coroutine `delay` from now. The timer cannot be
// cancelled: a coroutine that waits re-checks its reasons after the wait.
QCoro::Task<void> sleepFor(EngineClock& clock, std::chrono::milliseconds delay);

}  // namespace app
