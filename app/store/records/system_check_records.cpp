/*
 * Writes a system check report as one JSON object and instantiates the generated members of the
 * system check records. The report's own fields come first, then the surface, Citrix and MEDITECH
 * parts, then one entry per check in the report's order. Missing data takes two forms: a part that
 * is absent gets no key, while a missing value inside a part is sent as null. A check's detail
 * code is the exception and is left out when absent.
 */
#include "app/store/records/system_check_records.h"

#include "app/store/records/json_out.h"
#include "app/store/records/record_impl.h"

namespace app {

APP_RECORD_INSTANCE(DiagnosticCheckResult);
APP_RECORD_INSTANCE(DiagnosticFocusKeyParts);
APP_RECORD_INSTANCE(DiagnosticSurfaceInfo);
APP_RECORD_INSTANCE(DiagnosticCitrixInfo);
APP_RECORD_INSTANCE(DiagnosticMeditechInfo);
APP_RECORD_INSTANCE(DiagnosticDiagFrame);
APP_RECORD_INSTANCE(DiagnosticReport);
APP_RECORD_INSTANCE(DiagnosticResultSummary);
APP_RECORD_INSTANCE(DiagnosticRunConfig);
APP_RECORD_INSTANCE(DiagnosticFieldSurfaceSnapshot);
APP_RECORD_INSTANCE(DiagnosticRunState);
APP_RECORD_INSTANCE(DiagnosticEngineProbeResult);
APP_RECORD_INSTANCE(DiagnosticUpdateProbeResult);
APP_RECORD_INSTANCE(DiagnosticAvailabilitySignals);
APP_RECORD_INSTANCE(DiagnosticCitrixTransportSnapshot);
APP_RECORD_INSTANCE(DiagnosticMeditechTransportSnapshot);
APP_RECORD_INSTANCE(DiagnosticAppHealthSnapshot);
APP_RECORD_INSTANCE(DiagnosticVestrelWsProbeResult);
APP_RECORD_INSTANCE(DiagnosticFieldMutationResult);

namespace {

// A text the report may not have: the empty text stands for none, which the
// payload carries as null.
base::Json jsonTextOrNull(const Text& text) { return text.empty() ? base::Json(nullptr) : jsonText(text); }

}  // namespace

// The duration is the difference of two microsecond times divided as integers: 1,000,000 to
// 2,999,999 gives 1999. A finish before the start is not clamped and gives a negative number.
base::Json toJson(const DiagnosticReport& report) {
  const auto& r = report.fields();
  base::Json out = base::Json::object();
  out["run_id"] = jsonText(r.runId);
  // The two profiles go through wireText, while groups, verdict and statuses use memberName.
  // Exchanging one for the other could change the spelling a reader of the payload expects.
  out["detected_profile"] = wireText(r.detectedProfile);
  out["selected_profile"] = wireText(r.selectedProfile);
  out["text_automation_mode"] = jsonText(r.textAutomationMode);
  // Starting from an array makes a report without enabled groups send [] and not null.
  base::Json groups = base::Json::array();
  for (DiagnosticCheckGroup group : r.enabledGroups) groups.push_back(memberName(group));
  out["enabled_groups"] = std::move(groups);
  out["verdict"] = memberName(r.verdict);
  out["app_version"] = jsonTextOrNull(r.appVersion);
  out["engine_version"] = jsonTextOrNull(r.engineVersion);
  // Whole milliseconds, cut toward zero.
  out["duration_ms"] = (r.finishedAt.microsecondsSinceEpoch() - r.startedAt.microsecondsSinceEpoch()) / 1000;
  if (r.surface) {
    const auto& s = r.surface->fields();
    base::Json surface = base::Json::object();
    surface["exe"] = jsonTextOrNull(s.exeBasename);
    surface["control_type"] = jsonTextOrNull(s.controlTypeName);
    surface["class_name"] = jsonTextOrNull(s.className);
    surface["capability_mode"] = jsonTextOrNull(s.capabilityMode);
    surface["environment"] = jsonTextOrNull(s.environmentLabel);
    surface["meditech_control_id"] = jsonTextOrNull(s.meditechControlId);
    surface["text_length"] = jsonOrNull(s.textLength);
    out["surface"] = std::move(surface);
  }
  if (r.citrix) {
    base::Json citrix = base::Json::object();
    citrix["server_version"] = jsonTextOrNull(r.citrix->fields().serverVersion);
    citrix["ping_rtt_ms"] = jsonOrNull(r.citrix->fields().pingRttMs);
    out["citrix"] = std::move(citrix);
  }
  if (r.meditech) {
    base::Json meditech = base::Json::object();
    // The part being present does not mean that the bridge is connected; the flag is sent either
    // way.
    meditech["bridge_connected"] = r.meditech->fields().bridgeConnected;
    meditech["extension_version"] = jsonOrNull(r.meditech->fields().extensionVersion);
    out["meditech"] = std::move(meditech);
  }
  base::Json checks = base::Json::array();
  for (const DiagnosticCheckResult& check : r.checks) {
    const auto& c = check.fields();
    base::Json entry = base::Json::object();
    entry["id"] = jsonText(c.id);
    entry["group"] = memberName(c.group);
    entry["status"] = memberName(c.status);
    entry["duration_ms"] = c.durationMs;
    // Looks at presence, not at emptiness, so a code that is present but empty is still written.
    // The other four keys appear in each entry.
    if (c.detailCode) entry["detail_code"] = jsonText(*c.detailCode);
    // The entry is moved out here, so its keys must be set before this line; the next round builds
    // a new one.
    checks.push_back(std::move(entry));
  }
  out["checks"] = std::move(checks);
  return out;
}

}  // namespace app
