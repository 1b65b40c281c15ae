#include "corvane/postedit/guard/protected_spans.h"

#include <algorithm>

namespace corvane::guard {

bool intersects_protected(std::int64_t start, std::int64_t end,
                          const std::vector<schemas::ProtectedSpan>& protected_spans) {
  return std::any_of(protected_spans.begin(), protected_spans.end(), [&](const schemas::ProtectedSpan& span) {
    return start < span.end && end > span.start;
  });
}

}  // namespace corvane::guard
