/*
 * Turns the no-auto-punctuation counts from JSON into a record and back, and writes the spellcheck
 * audit summary as JSON. Reading fills a plain field struct through one JsonFields, whose failure
 * state is looked at once, after the last key. Writing goes key by key from the record's fields
 * into a new object. The generated members of the session health records are instantiated here as
 * well.
 */
#include "app/store/records/session_health_records.h"

#include "app/store/records/json_fields.h"
#include "app/store/records/json_out.h"
#include "app/store/records/record_impl.h"
#include "base/text_forms.h"

namespace app {

APP_RECORD_INSTANCE(NoAutoPunctStats);
// This record turns value equality off, so the constraints on equals() and hashValue() leave them
// out and toString() remains.
APP_RECORD_INSTANCE(SpellcheckAuditSummary);
// The harvest can still be compared by value because it holds its audit in a Shared. Two harvests
// whose audits have the same counts but are separate objects are therefore unequal.
APP_RECORD_INSTANCE(SessionStatsHarvest);
APP_RECORD_INSTANCE(SessionHealthState);
APP_RECORD_INSTANCE(SessionDiagnostics);

Decoded<NoAutoPunctStats> noAutoPunctStatsFromJson(const base::Json& object) {
  JsonFields in(object, "no_auto_punct_stats");
  // These three lambdas pass only the found value to the lenient readers, not the JsonFields
  // itself, so a bad count, map or list cannot mark the read as failed.
  const auto count = [&](std::string_view key) { return lenientInteger(in.find(key)); };
  const auto map = [&](std::string_view key) { return Map<Text, std::int64_t>(lenientIntegerEntries(in.find(key))); };
  const auto list = [&](std::string_view key) { return List<std::int64_t>(lenientIntegers(in.find(key))); };
  NoAutoPunctStatsFields f;
  f.commits = count("commits");
  f.changed = count("changed");
  f.passthrough = count("passthrough");
  f.unavailable = count("unavailable");
  f.retries = count("retries");
  f.circuitOpens = count("circuit_opens");
  f.killSwitchHits = count("kill_switch_hits");
  // Read through JsonFields itself, so a value of the wrong kind here is what the failed() check
  // at the end catches.
  f.qwenBackend = in.text("qwen_backend");
  f.byMode = map("by_mode");
  f.byStatus = map("by_status");
  f.byContextSource = map("by_context_source");
  f.skippedByBoundary = map("skipped_by_boundary");
  f.byRetryKind = map("by_retry_kind");
  f.byRetryOutcome = map("by_retry_outcome");
  f.latencyMsP50 = count("latency_ms_p50");
  f.latencyMsP95 = count("latency_ms_p95");
  f.providerLatencyMsP50 = count("provider_latency_ms_p50");
  f.providerLatencyMsP95 = count("provider_latency_ms_p95");
  f.serverOverheadMsP50 = count("server_overhead_ms_p50");
  f.serverOverheadMsP95 = count("server_overhead_ms_p95");
  f.latencyMsSamples = list("latency_ms_samples");
  f.providerLatencyMsSamples = list("provider_latency_ms_samples");
  f.serverOverheadMsSamples = list("server_overhead_ms_samples");
  f.retryLatencyMsSamples = list("retry_latency_ms_samples");
  // Checked before f is moved into a record, so a failed read hands back the failure and no
  // half-filled record.
  if (in.failed()) return in.failure();
  return NoAutoPunctStats(std::move(f));
}

// The seven counts and six latency percentiles are written even when they are 0, so a default
// record gives 13 keys. The other 11 depend on their content, and a reader must allow for their
// absence.
base::Json toJson(const NoAutoPunctStats& stats) {
  const auto& s = stats.fields();
  base::Json out = base::Json::object();
  out["commits"] = s.commits;
  out["changed"] = s.changed;
  out["passthrough"] = s.passthrough;
  out["unavailable"] = s.unavailable;
  out["retries"] = s.retries;
  out["circuit_opens"] = s.circuitOpens;
  out["kill_switch_hits"] = s.killSwitchHits;
  // The text, the maps and the sample lists go out only when they hold
  // something.
  if (!s.qwenBackend.empty()) out["qwen_backend"] = jsonText(s.qwenBackend);
  // The test comes before out[key], because naming the key in an assignment would create it for an
  // empty map too.
  const auto putMap = [&out](const char* key, const Map<Text, std::int64_t>& map) {
    if (!map.empty()) out[key] = jsonIntegerMap(map);
  };
  putMap("by_mode", s.byMode);
  putMap("by_status", s.byStatus);
  putMap("by_context_source", s.byContextSource);
  putMap("skipped_by_boundary", s.skippedByBoundary);
  putMap("by_retry_kind", s.byRetryKind);
  putMap("by_retry_outcome", s.byRetryOutcome);
  out["latency_ms_p50"] = s.latencyMsP50;
  out["latency_ms_p95"] = s.latencyMsP95;
  out["provider_latency_ms_p50"] = s.providerLatencyMsP50;
  out["provider_latency_ms_p95"] = s.providerLatencyMsP95;
  out["server_overhead_ms_p50"] = s.serverOverheadMsP50;
  out["server_overhead_ms_p95"] = s.serverOverheadMsP95;
  const auto putList = [&out](const char* key, const List<std::int64_t>& list) {
    if (!list.empty()) out[key] = jsonIntegers(list);
  };
  putList("latency_ms_samples", s.latencyMsSamples);
  putList("provider_latency_ms_samples", s.providerLatencyMsSamples);
  putList("server_overhead_ms_samples", s.serverOverheadMsSamples);
  putList("retry_latency_ms_samples", s.retryLatencyMsSamples);
  return out;
}

base::Json toJson(const SpellcheckAuditSummary& summary) {
  const auto& s = summary.fields();
  // Without words the rate is 0, which avoids dividing by zero. Both counts are cast before the
  // division, since integer division would drop the fraction: 7 corrections in 300 words give
  // 2.333..., written as 2.33, where whole numbers would give 0.
  const double applyRate = s.totalWordCount == 0 ? 0.0
                                                 : static_cast<double>(s.totalCorrectionsApplied) /
                                                       static_cast<double>(s.totalWordCount) * 100.0;
  base::Json out = base::Json::object();
  out["total"] = s.total;
  out["ok"] = s.ok;
  out["noop"] = s.noop;
  out["timeouts"] = s.timeouts;
  out["errors"] = s.errors;
  out["skipped"] = s.skipped;
  out["dropped_post_force_skip"] = s.droppedPostForceSkip;
  out["total_corrections_applied"] = s.totalCorrectionsApplied;
  out["corrections_char_delta"] = s.correctionsCharDelta;
  out["total_word_count"] = s.totalWordCount;
  out["apply_rate_pct"] = base::round_half_even(applyRate, 2);
  out["latency_p50_ms"] = base::round_half_even(s.latencyP50Ms, 2);
  out["latency_p95_ms"] = base::round_half_even(s.latencyP95Ms, 2);
  return out;
}

}  // namespace app
