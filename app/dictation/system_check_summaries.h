#pragma once
// Where a finished session's diagnostics find the latest system check: a
// check's summary over the results it keeps, none until it has some.
#include <functional>
#include <optional>

#include "app/dictation/session_end_seams.h"
#include "app/store/records/system_check_records.h"

namespace app {

class CheckResultsSummary final : public SystemCheckSummarySource {
 public:
  // The check's results; none (or an empty list) while it has not run.
  using Results = std::function<std::optional<List<DiagnosticCheckResult>>()>;
  explicit CheckResultsSummary(Results results) : results_(std::move(results)) {}

  bool hasSummary() const override;
  DiagnosticResultSummary summary() const override;

 private:
  Results results_;
};

}  // namespace app
