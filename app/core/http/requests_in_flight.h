#pragma once
// The quit's end of the network: while the event loop still runs, the
// requests still in flight get a bound to end, and whatever still runs
// then is aborted, so that every coroutine awaiting a reply resumes (with
// a cancellation) and ends before the world that owns it goes. A reply
// destroyed with its network manager never finishes, and what awaited it
// would stay suspended for good.
#include <chrono>

#include <qcoro/qcorotask.h>

class QNetworkAccessManager;

namespace app {

class Scheduler;

QCoro::Task<> endRequestsInFlight(QNetworkAccessManager& network, Scheduler& scheduler,
                                  std::chrono::milliseconds bound);

}  // namespace app
