#pragma once
// Where engine crash reports go: one event each to the app's crash-report
// client, which sends it in the background. Without a client that sends
// (no crash-report DSN, or none at all) a send fails, so while reporting is
// off no exit is marked reported.
#include <memory>

#include <qcoro/qcorotask.h>

#include "app/core/failures/failures.h"
#include "app/store/records/engine_crash_records.h"
#include "uiruntime/plugins/crash_reporting/crash_reporting.h"

namespace app {

class EngineCrashReportSender {
 public:
  virtual ~EngineCrashReportSender() = default;
  virtual QCoro::Task<Outcome<Unit>> send(const EngineCrashReport& report) = 0;
};

// The report as its event: the summary, "warning" when expected else
// "error", the fingerprint ["engine_exit", kind, class], the report's tags
// and its JSON form as the context "engine_exit".
uiruntime::CrashEvent engineCrashEvent(const EngineCrashReport& report);

class CrashClientEngineCrashSender final : public EngineCrashReportSender {
 public:
  // `client` may be none (the program has no crash-report plug-in).
  explicit CrashClientEngineCrashSender(std::shared_ptr<uiruntime::CrashReporting> client)
      : client_(std::move(client)) {}

  // Fails with "Engine crash report failed: <error>" for whatever the
  // client refuses or throws.
  QCoro::Task<Outcome<Unit>> send(const EngineCrashReport& report) override;

 private:
  std::shared_ptr<uiruntime::CrashReporting> client_;
};

}  // namespace app
