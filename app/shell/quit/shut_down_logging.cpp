#include "app/shell/quit/shut_down_logging.h"

#include "app/core/logging/cloud_logging.h"
#include "app/core/logging/logging_service.h"
#include "app/core/services/service_registry.h"

namespace app {

QCoro::Task<> shutDownLogging(ServiceRegistry& registry, Scheduler& scheduler) {
  if (CloudLogging* sink = registry.tryGet<CloudLogging>()) {
    try {
      co_await disposeCloudLogging(*sink, scheduler);
    } catch (...) {
      // The sink's own failure; the app log is still closed below.
    }
  }
  if (LoggingService* logging = registry.tryGet<LoggingService>()) {
    // The writer keeps its own failures: closing never throws here.
    co_await logging->close();
  }
}

}  // namespace app
