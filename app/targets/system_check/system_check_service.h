#pragma once
// Reporting a finished system-check run: one info line, one warning that
// reaches cloud logging (so every run reaches support tools) and the
// "DIAGNOSTIC_RUN" event. Nothing is awaited.
#include "app/store/records/system_check_records.h"

namespace app {

class DareduzivEventService;
class LoggingService;

class SystemCheckService {
 public:
  // Without `events` the run is only logged.
  SystemCheckService(LoggingService& logging, DareduzivEventService* events) : logging_(logging), events_(events) {}

  void reportRun(const DiagnosticReport& report);

 private:
  LoggingService& logging_;
  DareduzivEventService* events_;
};

}  // namespace app
