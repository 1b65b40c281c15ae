#include "app/updates/update_lifecycle.h"

#include "app/core/logging/logging_service.h"
#include "app/store/records/text.h"

namespace app {
namespace {

std::string name(auto value) { return std::string(memberName(value)); }

base::Json payload(std::initializer_list<std::pair<const char*, std::string>> members) {
  base::Json out = base::Json::object();
  for (const auto& [key, value] : members) out[key] = value;
  return out;
}

LogDetails details(std::string code, LogData context) {
  LogDetails out;
  out.code = std::move(code);
  out.context = std::move(context);
  return out;
}

}  // namespace

void UpdateLifecycle::track(std::string_view action, base::Json event) {
  if (!events_.track) return;
  if (events_.installationId) {
    if (std::optional<std::string> id = events_.installationId(); id && !id->empty()) event["installation_uuid"] = *id;
  }
  if (events_.installType) {
    if (std::optional<std::string> type = events_.installType()) event["install_type"] = *type;
  }
  events_.track(action, event);
}

void UpdateLifecycle::downloadFailed(const std::string& version, const std::string& failureCode) {
  logging_.error("Update " + version + " could not be downloaded: " + failureCode + ".", kTag,
                 details("update_download_failed", {{"failure_code", failureCode}}));
  track("UPDATE_DOWNLOAD", payload({{"result", "failed"}, {"version", version}, {"failure_code", failureCode}}));
}

void UpdateLifecycle::stagingStarted(const StageTarget& target, UpdaterMode updater) {
  const std::string version = toUtf8(target->version);
  logging_.info("Staging " + version + " (" + name(target->urgency) + ", " + name(updater) + ").", kTag);
  track("UPDATE_STAGE", payload({{"result", "started"},
                                 {"version", version},
                                 {"urgency", name(target->urgency)},
                                 {"updater_mode", name(updater)}}));
}

void UpdateLifecycle::stageFailed(const StageTarget& target, const std::string& failureCode, UpdaterMode updater) {
  const std::string version = toUtf8(target->version);
  logging_.warning("Staging " + version + " failed: " + failureCode + ".", kTag,
                   details("update_stage_failed", {{"failure_code", failureCode}, {"updater_mode", name(updater)}}));
  track("UPDATE_STAGE", payload({{"result", "failed"},
                                 {"version", version},
                                 {"urgency", name(target->urgency)},
                                 {"updater_mode", name(updater)},
                                 {"failure_code", failureCode}}));
}

void UpdateLifecycle::downloadBlocked(const StageTarget& target, const std::string& failureCode, UpdaterMode updater) {
  const std::string version = toUtf8(target->version);
  logging_.warning("Staging " + version +
                       " is blocked: neither the updater service nor the user could reach the update host (" +
                       failureCode + ").",
                   kTag,
                   details("update_download_blocked", {{"failure_code", failureCode}, {"updater_mode", name(updater)}}));
  track("UPDATE_STAGE", payload({{"result", "blocked"},
                                 {"version", version},
                                 {"urgency", name(target->urgency)},
                                 {"updater_mode", name(updater)},
                                 {"failure_code", failureCode}}));
}

void UpdateLifecycle::staged(const std::string& version, const std::string& runningVersion,
                             std::optional<UpdaterMode> updater) {
  logging_.info("Version " + version + " is staged.", kTag);
  base::Json event = payload({{"result", "staged"}, {"version", version}, {"running_version", runningVersion}});
  if (updater) event["updater_mode"] = name(*updater);
  track("UPDATE_STAGE", std::move(event));
}

void UpdateLifecycle::relaunchStarted(const std::string& fromVersion, const std::string& toVersion,
                                      RelaunchTrigger trigger) {
  logging_.info("Relaunching from " + fromVersion + " into " + toVersion + " (" + name(trigger) + ").", kTag);
  track("UPDATE_RELAUNCH", payload({{"result", "started"},
                                    {"trigger", name(trigger)},
                                    {"from_version", fromVersion},
                                    {"to_version", toVersion}}));
}

void UpdateLifecycle::relaunchStalled(const std::string& fromVersion, const std::string& toVersion,
                                      RelaunchTrigger trigger) {
  // The 15 s is the scheduler's stall threshold.
  logging_.warning("Relaunch into " + toVersion + " stalled: still running " + fromVersion +
                       " 15s after asking to quit (" + name(trigger) + ").",
                   kTag, details("update_relaunch_stalled", {{"trigger", name(trigger)}}));
  track("UPDATE_RELAUNCH", payload({{"result", "stalled"},
                                    {"trigger", name(trigger)},
                                    {"from_version", fromVersion},
                                    {"to_version", toVersion}}));
}

void UpdateLifecycle::relaunchFailed(RelaunchFailureCause cause, const std::string& fromVersion,
                                     const std::string& toVersion, RelaunchTrigger trigger) {
  const std::string message =
      cause == RelaunchFailureCause::quitRefused
          ? "The window refused the close that relaunches into " + toVersion + "; still running " + fromVersion + "."
          : "Could not start the launcher to relaunch into " + toVersion + ".";
  logging_.error(message, kTag, details("update_relaunch_failed", {{"trigger", name(trigger)}, {"cause", name(cause)}}));
  track("UPDATE_RELAUNCH", payload({{"result", "failed"},
                                    {"trigger", name(trigger)},
                                    {"from_version", fromVersion},
                                    {"to_version", toVersion},
                                    {"cause", name(cause)}}));
}

}  // namespace app
