#include "app/dictation/dareduziv_work_queue.h"

#include <coroutine>
#include <memory>

#include "app/core/time/scheduler.h"

namespace app {

namespace {

// Woken once, by an event or by the scheduler, whichever comes first.
struct Wake {
  bool fired = false;
  std::coroutine_handle<> waiter;
  void fire() {
    if (fired) return;
    fired = true;
    if (waiter) std::exchange(waiter, {}).resume();
  }
};

struct WakeAwaiter {
  std::shared_ptr<Wake> wake;
  bool await_ready() const noexcept { return wake->fired; }
  void await_suspend(std::coroutine_handle<> waiter) { wake->waiter = waiter; }
  void await_resume() const noexcept {}
};

// `deferred`: the event wakes the waiter on the next turn of the event
// loop, not inside the call that raised it.
QCoro::Task<> nextEventWithin(uiruntime::Listeners<>& events, Scheduler& scheduler, std::chrono::milliseconds bound,
                              bool deferred) {
  auto wake = std::make_shared<Wake>();
  const uiruntime::ListenerId id = events.add([wake, &scheduler, deferred] {
    if (deferred) {
      scheduler.after(std::chrono::milliseconds(0), [wake] { wake->fire(); });
    } else {
      wake->fire();
    }
  });
  scheduler.after(bound, [wake] { wake->fire(); });
  WakeAwaiter woken{wake};
  co_await woken;
  events.remove(id);
}

}  // namespace

DareduzivWorkQueue::DareduzivWorkQueue(Clock clock) : clock_(std::move(clock)) {}

void DareduzivWorkQueue::beginJob(bool carriesDareduziv) {
  ++pending_;
  lastJobAt_ = clock_();
  if (!carriesDareduziv) return;
  ++pendingDareduziv_;
  queued_.notify();
}

void DareduzivWorkQueue::endJob(bool carriesDareduziv) {
  --pending_;
  lastJobAt_ = clock_();
  if (carriesDareduziv && --pendingDareduziv_ == 0) {
    lastDrain_ = clock_();
    endSpeechBurst();
    drained_.notify();
  }
  turn_.leave();
}

void DareduzivWorkQueue::noteSpeechActivity() {
  const auto now = clock_();
  if (lastDrain_ && now - *lastDrain_ < kActivityShadow) return;
  if (!lastActivity_ || now - *lastActivity_ > kBurstGap) burstCount_ = 0;
  ++burstCount_;
  lastActivity_ = now;
}

bool DareduzivWorkQueue::isBurstActive() const {
  return burstCount_ > kBurstThreshold && lastActivity_ && clock_() - *lastActivity_ < kBurstWindow;
}

bool DareduzivWorkQueue::isSpeechPending() const {
  return isBurstActive() && clock_() - *lastActivity_ >= kSpeechSettle;
}

void DareduzivWorkQueue::endSpeechBurst() {
  lastActivity_.reset();
  burstCount_ = 0;
}

QCoro::Task<> DareduzivWorkQueue::waitForSpeechPause(Scheduler& scheduler) {
  if (!isSpeechPending()) co_return;
  const auto deadline = clock_() + kSpeechPauseLimit;
  while (true) {
    const auto now = clock_();
    if (now >= deadline || pendingDareduziv_ > 0 || burstCount_ <= kBurstThreshold || !lastActivity_ ||
        now - *lastActivity_ >= kBurstWindow) {
      co_return;
    }
    // A dictation job wakes the wait once it holds its place in the queue
    // (it is handed in before it queues), so that whatever the waiter
    // hands in next lands behind it.
    co_await nextEventWithin(queued_, scheduler, kSpeechPauseStep, true);
  }
}

QCoro::Task<> DareduzivWorkQueue::waitForDareduzivDrained(Scheduler& scheduler, std::chrono::milliseconds limit) {
  if (pendingDareduziv_ == 0) co_return;
  co_await nextEventWithin(drained_, scheduler, limit, false);
}

}  // namespace app
