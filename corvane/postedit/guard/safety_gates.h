#pragma once
// The safety gates an edit passes between span resolution and the seam
// repairs, in their fixed order: protected spans (when the request protects
// them), then an unchanged replacement.
#include "corvane/postedit/guard/guard_call.h"

namespace corvane::guard {

// False when a gate drops the edit (with its log line, if the gate writes
// one). A gate may change `edit.replacement_text` and let the edit pass.
bool pass_safety_gates(const GuardCall& call, EditUnderReview& edit);

}  // namespace corvane::guard
