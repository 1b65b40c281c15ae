#include "app/store/records/engine_crash_records.h"

#include "app/store/records/json_out.h"
#include "app/store/records/record_impl.h"
#include "base/json.h"

namespace app {

APP_RECORD_INSTANCE(EngineCrashReport);
APP_RECORD_INSTANCE(EngineCrashReportingIdentity);
APP_RECORD_INSTANCE(EngineLifecycleRecord);

base::Json toJson(const EngineCrashReport& report) {
  const auto& r = report.fields();
  base::Json out = base::Json::object();
  out["kind"] = memberName(r.kind);
  out["exit_class"] = memberName(r.exitClass);
  out["exit_code"] = jsonOrNull(r.exitCode);
  out["uptime_s"] = r.uptime ? base::Json(r.uptime->inSeconds()) : base::Json(nullptr);
  out["was_ready"] = r.wasReady;
  out["restart_count"] = jsonOrNull(r.restartCount);
  out["previous_app_version"] = jsonOrNull(r.previousAppVersion);
  out["current_app_version"] = jsonText(r.currentAppVersion.value());
  out["likely_cause"] = r.likelyCause ? base::Json(wireText(*r.likelyCause)) : base::Json(nullptr);
  out["output_tail"] = jsonTexts(r.outputTail);
  return out;
}

base::Json toJson(const EngineLifecycleRecord& record) {
  const auto& r = record.fields();
  base::Json out = base::Json::object();
  out["state"] = memberName(r.state);
  out["app_version"] = jsonText(r.appVersion);
  out["updated_at"] = r.updatedAt.toIso8601();
  out["pid"] = jsonOrNull(r.pid);
  out["spawned_at"] = r.spawnedAt ? base::Json(r.spawnedAt->toIso8601()) : base::Json(nullptr);
  out["exit_code"] = jsonOrNull(r.exitCode);
  out["exit_class"] = r.exitClass ? base::Json(memberName(*r.exitClass)) : base::Json(nullptr);
  out["reported"] = r.reported;
  return out;
}

}  // namespace app
