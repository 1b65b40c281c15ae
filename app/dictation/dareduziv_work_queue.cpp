#include "app/dictation/dareduziv_work_queue.h"

namespace app {

DareduzivWorkQueue::DareduzivWorkQueue(Clock clock) : clock_(std::move(clock)) { idle_.set(true); }

void DareduzivWorkQueue::beginJob(bool carriesDareduziv) {
  ++pending_;
  if (!carriesDareduziv) return;
  if (pendingDareduziv_++ == 0) idle_ = OneShot<bool>();
}

void DareduzivWorkQueue::endJob(bool carriesDareduziv) {
  --pending_;
  if (carriesDareduziv && --pendingDareduziv_ == 0) {
    lastDrain_ = clock_();
    const OneShot<bool> idle = idle_;
    idle.set(true);
  }
  turn_.leave();
}

QCoro::Task<> DareduzivWorkQueue::whenDareduzivIdle() {
  if (pendingDareduziv_ == 0) co_return;
  auto waiter = idle_.wait();
  co_await waiter;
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

}  // namespace app
