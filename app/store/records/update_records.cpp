#include "app/store/records/update_records.h"

#include "app/store/records/json_out.h"
#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(DesktopUpdateResolveRequestDto);
APP_RECORD_INSTANCE(DesktopUpdateResolveDecisionDto);
APP_RECORD_INSTANCE(UpdateArtifact);
APP_RECORD_INSTANCE(StageTarget);
APP_RECORD_INSTANCE(UpdateDecisionUpToDate);
APP_RECORD_INSTANCE(UpdateDecisionOptionalUpdate);
APP_RECORD_INSTANCE(UpdateDecisionRequiredUpdate);
APP_RECORD_INSTANCE(UpdateDecisionManaged);
APP_RECORD_INSTANCE(UpdateDecisionState);
APP_RECORD_INSTANCE(UpdateInfo);
APP_RECORD_INSTANCE(UpdateCheckResult);
APP_RECORD_INSTANCE(PendingUpdate);
APP_RECORD_INSTANCE(UpdatePolicy);
APP_RECORD_INSTANCE(UpdaterStatus);
APP_RECORD_INSTANCE(UpdaterServiceReply);
APP_RECORD_INSTANCE(DownloadProgress);

base::Json toJson(const DesktopUpdateResolveRequestDto& request) {
  const auto& r = request.fields();
  base::Json out = base::Json::object();
  out["schema_version"] = r.schemaVersion.value();
  out["platform"] = jsonText(r.platform.value());
  out["channel"] = jsonText(r.channel);
  out["install_type"] = jsonText(r.installType);
  out["current_version"] = jsonOrNull(r.currentVersion);
  out["installation_uuid"] = jsonOrNull(r.installationUuid);
  out["auto_update_enabled"] = r.autoUpdateEnabled ? base::Json(*r.autoUpdateEnabled) : base::Json(nullptr);
  out["updater_mode"] = jsonOrNull(r.updaterMode);
  out["updater_service_version"] = jsonOrNull(r.updaterServiceVersion);
  return out;
}

base::Json toJson(const DesktopUpdateResolveDecisionDto& decision) {
  const auto& d = decision.fields();
  base::Json out = base::Json::object();
  out["action"] = wireText(d.action);
  out["reason_code"] = wireText(d.reasonCode);
  out["policy_id"] = jsonOrNull(d.policyId);
  out["target_version"] = jsonOrNull(d.targetVersion);
  out["minimum_version"] = jsonOrNull(d.minimumVersion);
  out["grace_deadline_at"] = d.graceDeadlineAt ? base::Json(d.graceDeadlineAt->toIso8601()) : base::Json(nullptr);
  out["user_message"] = jsonOrNull(d.userMessage);
  out["release_notes"] = jsonOrNull(d.releaseNotes);
  out["download_url"] = jsonOrNull(d.downloadUrl);
  out["sha256"] = jsonOrNull(d.sha256);
  out["retry_after_seconds"] = d.retryAfterSeconds;
  return out;
}

}  // namespace app
