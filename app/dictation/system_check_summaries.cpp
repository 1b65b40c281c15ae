#include "app/dictation/system_check_summaries.h"

#include "app/targets/system_check/system_check_rules.h"

namespace app {

bool CheckResultsSummary::hasSummary() const {
  if (!results_) return false;
  const std::optional<List<DiagnosticCheckResult>> results = results_();
  return results && !results->empty();
}

DiagnosticResultSummary CheckResultsSummary::summary() const {
  return summarizeResults(results_ ? results_().value_or(List<DiagnosticCheckResult>{}) : List<DiagnosticCheckResult>{});
}

}  // namespace app
