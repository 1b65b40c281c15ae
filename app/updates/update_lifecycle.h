#pragma once
// Every milestone of a background update written twice: a log line under
// the tag "UpdateLifecycle" (with a code and context where it is a warning
// or an error), then a usage event to the backend. The flow and the
// relaunch scheduler report through it; without an event sender only the
// lines are written.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/store/enums/update_enums.h"
#include "app/store/records/update_records.h"
#include "base/json.h"

namespace app {

class LoggingService;

struct UpdateLifecycleEvents {
  // Sends one usage event (empty: no events).
  std::function<void(std::string_view action, const base::Json& payload)> track = {};
  // The stored installation id; none when none was stored yet.
  std::function<std::optional<std::string>()> installationId = {};
  // "ENTERPRISE" or "CONSUMER"; none when the policy cannot be read.
  std::function<std::optional<std::string>()> installType = {};
};

class UpdateLifecycle {
 public:
  static constexpr std::string_view kTag = "UpdateLifecycle";

  explicit UpdateLifecycle(LoggingService& logging, UpdateLifecycleEvents events = {})
      : logging_(logging), events_(std::move(events)) {}

  void setEvents(UpdateLifecycleEvents events) { events_ = std::move(events); }

  void downloadFailed(const std::string& version, const std::string& failureCode);
  void stagingStarted(const StageTarget& target, UpdaterMode updater);
  void stageFailed(const StageTarget& target, const std::string& failureCode, UpdaterMode updater);
  void downloadBlocked(const StageTarget& target, const std::string& failureCode, UpdaterMode updater);
  // `updater`: none when no updater client exists for this installation.
  void staged(const std::string& version, const std::string& runningVersion, std::optional<UpdaterMode> updater);
  void relaunchStarted(const std::string& fromVersion, const std::string& toVersion, RelaunchTrigger trigger);
  void relaunchStalled(const std::string& fromVersion, const std::string& toVersion, RelaunchTrigger trigger);
  void relaunchFailed(RelaunchFailureCause cause, const std::string& fromVersion, const std::string& toVersion,
                      RelaunchTrigger trigger);

 private:
  // The event's own keys, then the installation's context.
  void track(std::string_view action, base::Json payload);

  LoggingService& logging_;
  UpdateLifecycleEvents events_;
};

}  // namespace app
