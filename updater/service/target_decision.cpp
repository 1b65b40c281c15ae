#include "updater/service/target_decision.h"

namespace ovelin::updater {

std::string_view TargetDecisionName(TargetDecisionKind decision) {
  switch (decision) {
    case TargetDecisionKind::start: return "start";
    case TargetDecisionKind::already_installed: return "already_installed";
    case TargetDecisionKind::downgrade_refused: return "downgrade_refused";
    case TargetDecisionKind::in_progress: return "in_progress";
    case TargetDecisionKind::backing_off: return "backing_off";
  }
  return "start";
}

TargetDecisionKind TargetDecision(const StatusRecord& status, const std::optional<AppVersion>& active,
                                  const AppVersion& requested, TargetUrgency urgency, std::int64_t now) {
  if (active && *active == requested) return TargetDecisionKind::already_installed;
  if (active && CompareVersions(*active, requested) > 0) return TargetDecisionKind::downgrade_refused;
  const bool same_target = status.target_version && *status.target_version == requested;
  if (status.state == UpdaterState::needs_user_download) {
    return same_target ? TargetDecisionKind::in_progress : TargetDecisionKind::start;
  }
  if (status.state == UpdaterState::downloading || status.state == UpdaterState::verifying ||
      status.state == UpdaterState::installing) {
    return TargetDecisionKind::in_progress;
  }
  if (status.state == UpdaterState::failed && same_target && status.failure_code != "interrupted") {
    const std::int64_t window = urgency == TargetUrgency::Required ? kRequiredBackOffSeconds : kEagerBackOffSeconds;
    const std::int64_t age = now - status.updated_at;
    // Signed: a failure stamped in the future backs off too.
    if (age < window) return TargetDecisionKind::backing_off;
  }
  return TargetDecisionKind::start;
}

}  // namespace ovelin::updater
