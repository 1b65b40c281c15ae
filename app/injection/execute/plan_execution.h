#pragma once
// Carrying out an injection plan in the focused field. Inject hands a plan
// here once planning and the tail restore are done: a plan of typed text
// only goes through the fast path (one write after the seam rules), any
// other through the plan walk (text, spoken marks and actions in order).
#include <cstdint>

#include <qcoro/qcorotask.h>

#include "app/injection/plan/injection_plan.h"
#include "app/store/records/focused_text_records.h"
#include "app/store/records/injection_records.h"

namespace app {

// What the fast path wrote: the text, the live characters the seam rules
// deleted before the caret (they belong to the text the write replaced, so
// the ledger window starts that much earlier) and the result.
struct FastPathWrite {
  Text writtenText;
  std::int64_t deletedCount = 0;
  InjectionResult result;
};

class PlanExecution {
 public:
  virtual ~PlanExecution() = default;
  // Carries out the plan; an unconfirmed write ends it by FailureException
  // (the caller that turns it into a failed result is the orchestrator's).
  virtual QCoro::Task<InjectionResult> executePlan(InjectionPlan plan, Text commitId,
                                                   std::optional<FocusedTextInfo> focus,
                                                   bool preplanLastWasNewline) = 0;
  // A plan of TextSegments only, in one insertText after the seam rules;
  // an unconfirmed write ends it by FailureException as above.
  virtual QCoro::Task<FastPathWrite> injectTextOnlyFastPath(InjectionPlan plan, std::optional<FocusedTextInfo> read,
                                                            Text commitId, bool preplanLastWasNewline) = 0;
};

}  // namespace app
