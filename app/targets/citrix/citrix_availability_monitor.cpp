#include "app/targets/citrix/citrix_availability_monitor.h"

#include "app/core/time/scheduler.h"
#include "app/targets/citrix/citrix_channel.h"

namespace app {

CitrixAvailabilityMonitor::CitrixAvailabilityMonitor(CitrixChannel& channel, Scheduler& scheduler)
    : channel_(channel), scheduler_(scheduler) {}

CitrixAvailabilityMonitor::~CitrixAvailabilityMonitor() { *alive_ = false; }

void CitrixAvailabilityMonitor::start() {
  if (started_) return;
  started_ = true;
  spawnCheck();
  arm();
}

void CitrixAvailabilityMonitor::arm() {
  scheduler_.after(kPeriod, [this, alive = alive_] {
    if (!*alive) return;
    if (!paused_) spawnCheck();
    arm();
  });
}

void CitrixAvailabilityMonitor::spawnCheck() {
  checks_.spawn([this]() -> QCoro::Task<> { [[maybe_unused]] const bool answer = co_await check(); });
}

QCoro::Task<bool> CitrixAvailabilityMonitor::check() {
  if (paused_) co_return available_;
  // An answer that comes after the monitor is gone touches nothing of it.
  const std::shared_ptr<bool> alive = alive_;
  const bool answer = co_await channel_.isAvailable();
  if (!*alive) co_return answer;
  if (answer != available_) {
    available_ = answer;
    changes_.notify(answer);
  }
  co_return answer;
}

void CitrixAvailabilityMonitor::resume() {
  paused_ = false;
  spawnCheck();
}

}  // namespace app
