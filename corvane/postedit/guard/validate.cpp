#include "corvane/postedit/guard/validate.h"

#include <algorithm>
#include <string_view>

#include "base/log.h"
#include "corvane/postedit/guard/acceptance.h"
#include "corvane/postedit/guard/span_location.h"

namespace corvane::guard {
namespace {

const base::log::Logger& logger() {
  static const base::log::Logger instance("corvane.post_edit_common");
  return instance;
}

bool intersects_protected(std::int64_t start, std::int64_t end,
                          const std::vector<schemas::ProtectedSpan>& protected_spans) {
  return std::any_of(protected_spans.begin(), protected_spans.end(), [&](const schemas::ProtectedSpan& span) {
    if (span.end <= span.start) return false;
    // An insertion strictly inside a protected span changes it too.
    if (start == end) return start > span.start && start < span.end;
    return start < span.end && span.start < end;
  });
}

}  // namespace

std::vector<PostEditResultSpan> validate_post_edit_output(const PostEditGuardInput& input) {
  const std::string dispatch_id = input.dispatch_id.empty() ? "<none>" : input.dispatch_id;
  const DropReport drop = [&](std::int64_t number, std::string_view why) {
    logger().info("Post-edit edit #{} dropped (dispatch_id={}): {}", number, dispatch_id, why);
  };
  const auto length = static_cast<std::int64_t>(input.target_text.size());
  std::vector<NumberedSpan> resolved;
  std::int64_t number = 0;
  for (const schemas::DocumentPostEditLLMSpan& edit : input.output.edits) {
    ++number;
    std::int64_t start = edit.start;
    std::int64_t end = edit.end;
    if (!edit.find_text.empty()) {
      const auto found = locate_find_text(input.target_text, edit.find_text, input.anchor_offset);
      if (!found) {
        drop(number, "find text not found once nearest the anchor");
        continue;
      }
      std::tie(start, end) = *found;
    } else if (start < 0 || end < start || end > length) {
      drop(number, "range outside the target");
      continue;
    }
    if (end - start > input.max_span_chars) {
      drop(number, "span longer than max_span_chars");
      continue;
    }
    if (input.preserve_protected_spans && intersects_protected(start, end, input.protected_spans)) {
      drop(number, "reaches a protected span");
      continue;
    }
    resolved.push_back({number, PostEditResultSpan{start, end, edit.replacement_text, edit.reason}});
  }
  return simulate_and_filter_edits(input.target_text, order_without_overlaps(std::move(resolved), drop), drop);
}

}  // namespace corvane::guard
