#pragma once
// The request's protected spans as the safety gates test them.
#include <cstdint>
#include <vector>

#include "corvane/postedit/document_post_edit.h"

namespace corvane::guard {

// True at the first protected span that shares a character with [start,
// end), or that holds an empty edit strictly inside it.
bool intersects_protected(std::int64_t start, std::int64_t end,
                          const std::vector<schemas::ProtectedSpan>& protected_spans);

}  // namespace corvane::guard
