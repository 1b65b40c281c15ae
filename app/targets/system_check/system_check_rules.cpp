/*
 * Splits failed and blocked check results into failures that stop dictation and gaps that don't;
 * the verdict, the summary counts and the onboarding choices all rest on that split. A result that
 * failed is tested for being a gap first, and a blocking failure is whatever remains, so no result
 * is ever both. A second set of functions finds one result by its id and copies its metrics into a
 * record for the report. The functions work on their arguments alone, and the only thing kept
 * between calls is the constant list of onboarding ids.
 */
#include "app/targets/system_check/system_check_rules.h"

#include <algorithm>

#include "base/json.h"

namespace app {
namespace {

// Blocked weighs the same as fail in everything built on this; skipped does not count as a
// failure.
bool failed(const DiagnosticCheckResult& result) {
  return result->status == DiagnosticCheckStatus::fail || result->status == DiagnosticCheckStatus::blocked;
}

// A missing key, a value that is not a string and metrics that are not an object all give an empty
// string, so the caller can't tell them from a text that was sent empty.
std::string metricText(const DiagnosticCheckResult& result, const char* key) {
  const base::Json& metrics = result->metrics.get();
  if (!metrics.is_object()) return {};
  const auto found = metrics.find(key);
  return found != metrics.end() && found->is_string() ? found->get<std::string>() : std::string();
}

// Gives no value instead of 0 when the metric is absent or not an integer, so a measured 0 stays
// distinct. A value such as 12.5 is refused, not rounded.
std::optional<std::int64_t> metricInteger(const DiagnosticCheckResult& result, const char* key) {
  const base::Json& metrics = result->metrics.get();
  if (!metrics.is_object()) return std::nullopt;
  const auto found = metrics.find(key);
  if (found == metrics.end() || !found->is_number_integer()) return std::nullopt;
  return found->get<std::int64_t>();
}

// The pointer refers to an element of `results`, so use it only while that list lives. With
// mustPass, a failed result with the wanted id is passed over and a later passing one is still
// found.
const DiagnosticCheckResult* firstOf(const List<DiagnosticCheckResult>& results, const Text& id, bool mustPass) {
  for (const DiagnosticCheckResult& result : results) {
    if (result->id == id && (!mustPass || result->status == DiagnosticCheckStatus::pass)) return &result;
  }
  return nullptr;
}

}  // namespace

// Two codes qualify in whatever group they occur, and two groups with whatever code. A failure in
// the inject group is a gap with "test_text_left" but blocks with "inject_failed". A passed or
// skipped result is never a gap, even if it carries one of these codes.
bool isAttentionGap(const DiagnosticCheckResult& result) {
  if (!failed(result)) return false;
  // The test text a field step could not remove is the user's to delete;
  // dictation itself works.
  return result->detailCode == Text(U"update_available") || result->detailCode == Text(U"test_text_left") ||
         result->group == DiagnosticCheckGroup::backgroundEdit || result->group == DiagnosticCheckGroup::placeholderNav;
}

bool isBlockingFailure(const DiagnosticCheckResult& result) { return failed(result) && !isAttentionGap(result); }

// The first blocking failure ends the scan and outweighs gaps found before it. Skipped results
// change nothing, and the verdict `incomplete` does not come from here.
DiagnosticVerdict computeVerdict(const List<DiagnosticCheckResult>& results) {
  bool gaps = false;
  for (const DiagnosticCheckResult& result : results) {
    if (isBlockingFailure(result)) return DiagnosticVerdict::notReady;
    gaps = gaps || isAttentionGap(result);
  }
  return gaps ? DiagnosticVerdict::readyWithGaps : DiagnosticVerdict::ready;
}

// Each result lands in exactly one count, decided by the order of the tests. One pass, one
// skipped, a failed "bpe_replace" in backgroundEdit and a blocked "caret_move" with code
// "caret_failed" give 1 passed, 1 skipped, 1 warned and 1 failed.
DiagnosticResultSummary summarizeResults(const List<DiagnosticCheckResult>& results) {
  DiagnosticResultSummaryFields summary;
  for (const DiagnosticCheckResult& result : results) {
    if (result->status == DiagnosticCheckStatus::pass) {
      ++summary.passed;
    } else if (result->status == DiagnosticCheckStatus::skipped) {
      ++summary.skipped;
    } else if (isAttentionGap(result)) {
      ++summary.warned;
    } else {
      ++summary.failed;
    }
  }
  return DiagnosticResultSummary(summary);
}

// Skipped checks have no part in the line: 0 failed, 2 warned, 5 passed and 3 skipped reads "2
// need attention · 5 passed".
std::string summaryLine(const DiagnosticResultSummary& summary) {
  std::string line;
  const auto add = [&line](std::int64_t count, const char* words) {
    if (count <= 0) return;
    // The separator is added only once a part has been written, so a leading zero count leaves no
    // stray dot.
    if (!line.empty()) line += " \u00b7 ";
    line += std::to_string(count);
    line += words;
  };
  add(summary->failed, " failed");
  add(summary->warned, " need attention");
  add(summary->passed, " passed");
  return line.empty() ? "No checks ran" : line;
}

std::optional<DiagnosticSurfaceInfo> surfaceInfoFromResults(const List<DiagnosticCheckResult>& results) {
  const DiagnosticCheckResult* found = firstOf(results, U"surface_classify", true);
  if (found == nullptr) return std::nullopt;
  return DiagnosticSurfaceInfo({.exeBasename = toText(metricText(*found, "exe")),
                                .controlTypeName = toText(metricText(*found, "control_type")),
                                .className = toText(metricText(*found, "class_name")),
                                .capabilityMode = toText(metricText(*found, "capability_mode")),
                                .environmentLabel = toText(metricText(*found, "environment")),
                                .meditechControlId = toText(metricText(*found, "meditech_control_id")),
                                .textLength = metricInteger(*found, "text_length")});
}

std::optional<DiagnosticCitrixInfo> citrixInfoFromResults(const List<DiagnosticCheckResult>& results) {
  const DiagnosticCheckResult* found = firstOf(results, U"citrix_ping", true);
  if (found == nullptr) return std::nullopt;
  return DiagnosticCitrixInfo({.serverVersion = toText(metricText(*found, "server_version")),
                               .pingRttMs = metricInteger(*found, "ping_rtt_ms")});
}

// A failed check still gives a record, with bridgeConnected false; no record means that no result
// has this id.
std::optional<DiagnosticMeditechInfo> meditechInfoFromResults(const List<DiagnosticCheckResult>& results) {
  const DiagnosticCheckResult* found = firstOf(results, U"meditech_bridge", false);
  if (found == nullptr) return std::nullopt;
  return DiagnosticMeditechInfo({.bridgeConnected = (*found)->status == DiagnosticCheckStatus::pass,
                                 .extensionVersion = metricInteger(*found, "extension_version")});
}

const std::vector<std::string_view>& onboardingCheckIds() {
  static const std::vector<std::string_view> ids{"network_connected", "engine_connectable", "vestrel_ws",
                                                 "logging_probe"};
  return ids;
}

List<DiagnosticCheckResult> onboardingFailures(const List<DiagnosticCheckResult>& results) {
  std::vector<DiagnosticCheckResult> out;
  const auto& ids = onboardingCheckIds();
  for (const DiagnosticCheckResult& result : results) {
    // The id list holds UTF-8 views, so the result's id is converted once before the search.
    const std::string id = toUtf8(result->id);
    if (std::find(ids.begin(), ids.end(), id) != ids.end() && isBlockingFailure(result)) out.push_back(result);
  }
  return List<DiagnosticCheckResult>(std::move(out));
}

DiagnosticCheckResult failedCheckResult(Text id, DiagnosticCheckGroup group, std::int64_t durationMs,
                                        Text detailCode, Text detailMessage, JsonMap metrics) {
  return DiagnosticCheckResult({.id = std::move(id),
                                .group = group,
                                .status = DiagnosticCheckStatus::fail,
                                .durationMs = durationMs,
                                .detailCode = std::move(detailCode),
                                .detailMessage = std::move(detailMessage),
                                .metrics = std::move(metrics)});
}

// healthCheckPassed looks for this id and diagnosticRemedyText for this code, both by literal, so
// a renamed string must change there too. Its group and code make it a blocking failure.
DiagnosticCheckResult onboardingHealthFailure() {
  return failedCheckResult(U"onboarding_health", DiagnosticCheckGroup::connection, 0, U"onboarding_health_failed",
                           U"Setup check failed.");
}

// An empty optional keeps the current value, while a given but empty vector clears the duplicate
// groups.
OnboardingHealthState OnboardingHealthState::copyWith(
    std::optional<SystemCheckPresentation> presentation_, std::optional<bool> running_,
    std::optional<std::vector<std::vector<std::string>>> groups) const {
  OnboardingHealthState next = *this;
  if (presentation_) next.presentation = *presentation_;
  if (running_) next.running = *running_;
  if (groups) next.duplicateMacroGroups = std::move(*groups);
  return next;
}

bool healthCheckPassed(const OnboardingHealthState& state) {
  if (!state.hasResult || state.running) return false;
  for (const DiagnosticCheckResult& result : state.results) {
    if (!isBlockingFailure(result)) continue;
    const Text& id = result->id;
    // "logging_probe" is left out on purpose of this test, so its failure shows up in
    // onboardingFailures yet still lets the health check pass.
    if (id == U"network_connected" || id == U"engine_connectable" || id == U"vestrel_ws" ||
        id == U"onboarding_health") {
      return false;
    }
  }
  return true;
}

// Connectivity is passed in separately because the stored results only tell how things stood when
// the check ran.
bool onboardingHealthGood(const OnboardingHealthState& state, ConnectivityStatus connectivity) {
  return state.presentation == SystemCheckPresentation::hidden && connectivity == ConnectivityStatus::connected &&
         healthCheckPassed(state);
}

}  // namespace app
