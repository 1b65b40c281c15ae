#pragma once
// The system check's network probe: the application's connectivity status
// as one check result ("network_connected", group connection).
#include <functional>

#include <qcoro/qcorotask.h>

#include "app/engine_link/engine_clock.h"
#include "app/store/enums/telemetry_enums.h"
#include "app/store/records/system_check_records.h"

namespace app {

class NetworkConnectedProbe {
 public:
  // Reads the current status; may throw.
  using StatusReader = std::function<ConnectivityStatus()>;

  NetworkConnectedProbe(EngineClock& clock, StatusReader status) : clock_(clock), status_(std::move(status)) {}

  // Never throws.
  QCoro::Task<DiagnosticCheckResult> run();

 private:
  EngineClock& clock_;
  StatusReader status_;
};

}  // namespace app
