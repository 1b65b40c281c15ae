#pragma once
// The quit's last step before the window goes: the cloud-logging sink
// disposed (its final flush bounded), then the app log written and closed.
// Never throws; log calls after it reach the console only.
#include <qcoro/qcorotask.h>

namespace app {

class Scheduler;
class ServiceRegistry;

QCoro::Task<> shutDownLogging(ServiceRegistry& registry, Scheduler& scheduler);

}  // namespace app
