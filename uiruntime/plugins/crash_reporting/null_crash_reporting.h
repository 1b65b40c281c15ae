#pragma once
// Crash reporting where the build has no crash-report client: every call
// succeeds and nothing is kept or sent, as a client without an endpoint
// behaves.
#include "uiruntime/plugins/crash_reporting/crash_reporting.h"

namespace uiruntime {

class NullCrashReporting final : public CrashReporting {
 public:
  void start(CrashReportOptions) override {}
  void set_user(std::optional<CrashReportUser>) override {}
  void set_tag(const QString&, const QString&) override {}
  void remove_tag(const QString&) override {}
  void capture(CrashEvent) override {}
  bool sends() const override { return false; }
  bool flush(std::chrono::milliseconds) override { return true; }
};

}  // namespace uiruntime
