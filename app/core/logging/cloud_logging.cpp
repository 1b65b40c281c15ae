#include "app/core/logging/cloud_logging.h"

#include <string>

#include "app/core/time/bounded_wait.h"
#include "app/core/time/scheduler.h"
#include "base/failure.h"

namespace app {

QCoro::Task<> disposeCloudLogging(CloudLogging& sink, Scheduler& scheduler) {
  sink.stopPeriodicFlush();
  CloudLogging* held = &sink;
  // Named, not a temporary of the co_await: g++ 12 destroys those twice.
  std::function<QCoro::Task<>()> flush = [held]() -> QCoro::Task<> { co_await held->flushQueued(); };
  const BoundedResult flushed = co_await awaitWithin(std::move(flush), scheduler, kFinalFlushBound);
  if (flushed.timedOut) {
    sink.diagnostic("DISPOSE: final flush exceeded " + std::to_string(kFinalFlushBound.count()) +
                    "ms \u2014 dropping " + std::to_string(sink.queuedCount()) +
                    " buffered entries to avoid blocking shutdown.");
  } else if (flushed.error) {
    sink.diagnostic("DISPOSE: final flush failed: " + base::failure_message(flushed.error));
  }
  sink.close();
}

PeriodicFlushTimer::PeriodicFlushTimer(Scheduler& scheduler, std::function<void()> flush)
    : scheduler_(scheduler), flush_(std::move(flush)) {}

void PeriodicFlushTimer::start() {
  stop();
  running_ = true;
  arm(*generation_);
}

void PeriodicFlushTimer::arm(std::uint64_t generation) {
  std::weak_ptr<std::uint64_t> current = generation_;
  scheduler_.after(kPeriod, [this, current, generation] {
    const std::shared_ptr<std::uint64_t> alive = current.lock();
    if (!alive || *alive != generation) return;
    flush_();
    if (*alive == generation) arm(generation);
  });
}

}  // namespace app
