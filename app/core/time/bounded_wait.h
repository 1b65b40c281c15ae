#pragma once
// Awaiting work against a bound on the injected clock: whichever ends first
// decides. Work that outlives its bound keeps only its own frame, which
// ends itself whenever the work does; its late result is dropped.
#include <chrono>
#include <exception>
#include <functional>

#include <qcoro/qcorotask.h>

namespace app {

class Scheduler;

struct BoundedResult {
  bool timedOut = false;
  // What the work threw, when it ended within the bound by failing.
  std::exception_ptr error;
  bool ok() const { return !timedOut && !error; }
};

QCoro::Task<BoundedResult> awaitWithin(std::function<QCoro::Task<>()> work, Scheduler& scheduler,
                                       std::chrono::milliseconds bound);

}  // namespace app

namespace app {

// Resumes `delay` from now on the scheduler's clock.
QCoro::Task<> sleepFor(Scheduler& scheduler, std::chrono::milliseconds delay);

}  // namespace app
