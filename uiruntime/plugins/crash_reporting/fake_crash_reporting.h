#pragma once
// Crash reporting for tests: keeps the options and the scope, and, like a
// real client, refuses events before start, merges the scope's tags into
// each event (the event's own tags win) and runs the options' filter; the
// events that pass are kept as sent, the others counted as dropped.
#include <optional>
#include <vector>

#include "uiruntime/plugins/crash_reporting/crash_reporting.h"
#include "uiruntime/plugins/scripted_failures.h"

namespace uiruntime {

class FakeCrashReporting final : public CrashReporting {
 public:
  struct Sent {
    CrashEvent event;
    std::optional<CrashReportUser> user;
  };

  void start(CrashReportOptions options) override;
  void set_user(std::optional<CrashReportUser> user) override;
  void set_tag(const QString& key, const QString& value) override;
  void remove_tag(const QString& key) override;
  void capture(CrashEvent event) override;
  // Started with a DSN.
  bool sends() const override { return options_ && !options_->dsn.isEmpty(); }
  // Counted; the fake sends at once, so nothing is ever under way.
  bool flush(std::chrono::milliseconds bound) override;

  bool started() const { return options_.has_value(); }
  const std::optional<CrashReportOptions>& options() const { return options_; }
  const std::optional<CrashReportUser>& user() const { return user_; }
  const QMap<QString, QString>& tags() const { return tags_; }
  const std::vector<Sent>& sent() const { return sent_; }
  int dropped() const { return dropped_; }
  int flushes() const { return flushes_; }
  ScriptedFailures& script() { return script_; }

 private:
  ScriptedFailures script_;
  std::optional<CrashReportOptions> options_;
  std::optional<CrashReportUser> user_;
  QMap<QString, QString> tags_;
  std::vector<Sent> sent_;
  int dropped_ = 0;
  int flushes_ = 0;
};

}  // namespace uiruntime
