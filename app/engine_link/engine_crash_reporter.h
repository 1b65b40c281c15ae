#pragma once
// Where engine crash reports go. This build has no crash-report client: the
// null form fails every send, so no exit is ever marked reported.
#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/engine_crash_records.h"

namespace app {

class EngineCrashReportSender {
 public:
  virtual ~EngineCrashReportSender() = default;
  virtual QCoro::Task<Outcome<Unit>> send(const EngineCrashReport& report) = 0;
};

class NullEngineCrashReportSender final : public EngineCrashReportSender {
 public:
  QCoro::Task<Outcome<Unit>> send(const EngineCrashReport&) override {
    co_return makeFailure<EngineProcessFailure>("Engine crash report failed: crash reporting is not available in this build");
  }
};

}  // namespace app
