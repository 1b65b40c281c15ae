#include "corvane/postedit/guard/safety_gates.h"

#include "corvane/postedit/guard/guard_vocabulary.h"
#include "corvane/postedit/guard/protected_spans.h"

namespace corvane::guard {

bool pass_safety_gates(const GuardCall& call, EditUnderReview& edit) {
  if (call.preserve_protected_spans && intersects_protected(edit.start, edit.end, call.protected_spans)) {
    guard_logger().warning("Post-edit dropped edit #{}: intersects protected span [{},{}] (dispatch_id={})", edit.idx,
                           edit.start, edit.end, call.dispatch_id);
    return false;
  }
  // An edit that changes nothing is no edit; it costs no line.
  return edit.old_segment != edit.replacement_text;
}

}  // namespace corvane::guard
