#pragma once
// The cloud-logging start of the registration: the sink is registered in
// every outcome, a missing credential only warns, and a failed first set-up
// gets its retries in the background. The project and the credential come
// from the registered RuntimeConfigLoader unless the start names its own.
// Never fails.
#include <memory>
#include <string>

#include <qcoro/qcorotask.h>

#include "app/core/logging/cloud_logging.h"

namespace app {

class ConsoleLogger;
class LogFacility;
class LoggingService;
class Scheduler;
class ServiceRegistry;

// An empty projectId is the configuration loader's (loggingProjectId), an
// empty loadCredential its loadLoggingCredentials.
struct CloudLoggingStart {
  std::string projectId;
  std::string defaultProjectId;
  std::string appVersion;
  CloudCredentialLoader loadCredential;
  CloudLoggingFactory makeSink;
  // The early start-up's console logger, whose output the sink takes too;
  // none: only the facility's records.
  ConsoleLogger* console = nullptr;
};

// What the start did, held for the process beside the sink: whether the
// app's records were connected to it (remoteLoggingPlumbed) and the
// retries of a failed first set-up.
class CloudLoggingStatus {
 public:
  bool plumbed = false;
  std::unique_ptr<CloudLoggingRetry> retry;
};

QCoro::Task<> startCloudLogging(CloudLoggingStart start, ServiceRegistry& registry, LoggingService& logging,
                                LogFacility& facility, Scheduler& scheduler);

}  // namespace app
