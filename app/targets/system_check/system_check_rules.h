#pragma once
// The system check's pure rules over its results: which failures stop
// dictation, the verdict and summary of a run, the report's details taken
// from the results, and the onboarding health check's choices.
#include <QDateTime>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/store/enums/telemetry_enums.h"
#include "app/store/records/system_check_records.h"

namespace app {

// A failure that does not stop dictation: the optional update, in-place
// correction, jumping between blanks, and test text left in the field.
bool isAttentionGap(const DiagnosticCheckResult& result);
bool isBlockingFailure(const DiagnosticCheckResult& result);
// notReady on a blocking failure, readyWithGaps on an attention gap, else
// ready (also for no results).
DiagnosticVerdict computeVerdict(const List<DiagnosticCheckResult>& results);
DiagnosticResultSummary summarizeResults(const List<DiagnosticCheckResult>& results);
// "1 failed · 2 need attention · 3 passed", the parts above 0 only;
// "No checks ran" when none is.
std::string summaryLine(const DiagnosticResultSummary& summary);

// The note field of the first passing "surface_classify".
std::optional<DiagnosticSurfaceInfo> surfaceInfoFromResults(const List<DiagnosticCheckResult>& results);
// The first passing "citrix_ping".
std::optional<DiagnosticCitrixInfo> citrixInfoFromResults(const List<DiagnosticCheckResult>& results);
// The first "meditech_bridge", passed or not.
std::optional<DiagnosticMeditechInfo> meditechInfoFromResults(const List<DiagnosticCheckResult>& results);

// The onboarding health check's checks, in its order.
const std::vector<std::string_view>& onboardingCheckIds();
// The blocking failures among the onboarding checks' results, in order.
List<DiagnosticCheckResult> onboardingFailures(const List<DiagnosticCheckResult>& results);
// A check that failed: status fail with its reason, its message and its
// measurements.
DiagnosticCheckResult failedCheckResult(Text id, DiagnosticCheckGroup group, std::int64_t durationMs,
                                        Text detailCode, Text detailMessage, JsonMap metrics = {});
// The synthetic result of an onboarding health check that could not run.
DiagnosticCheckResult onboardingHealthFailure();

// What the onboarding health card shows.
struct OnboardingHealthState {
  SystemCheckPresentation presentation = SystemCheckPresentation::hidden;
  bool running = false;
  bool hasResult = false;
  List<DiagnosticCheckResult> results{};
  // When the last check finished, local time.
  std::optional<QDateTime> lastCheckedAt;
  // The duplicate-trigger groups of the macro list the card also shows.
  std::vector<std::vector<std::string>> duplicateMacroGroups;

  // The presentation, running flag and duplicate groups replaced where
  // given; the results, result flag and last run kept.
  OnboardingHealthState copyWith(std::optional<SystemCheckPresentation> presentation, std::optional<bool> running,
                                 std::optional<std::vector<std::vector<std::string>>> duplicateMacroGroups) const;
};
// A result, not running, and nothing failed but support logging.
bool healthCheckPassed(const OnboardingHealthState& state);
bool onboardingHealthGood(const OnboardingHealthState& state, ConnectivityStatus connectivity);

}  // namespace app
