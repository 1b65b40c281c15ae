#pragma once
// Whether an edit undoes what a voice command produced: its whole output,
// one of its line feeds, or its colon. The command's output is read from the
// target itself; the records are clamped into the target. Pure.
#include <cstdint>
#include <string_view>
#include <vector>

#include "corvane/postedit/document_post_edit.h"

namespace corvane::guard {

// The edit touches a command span (an empty edit strictly inside one counts)
// whose output is not held anywhere in the replacement.
bool removes_command_surface(std::int64_t start, std::int64_t end, std::u32string_view replacement_text,
                             std::u32string_view target_text, const std::vector<schemas::CommandSpan>& command_spans);

// A line feed of [start, end) lies in a command span.
bool newline_intersects_command_span(std::u32string_view target_text, std::int64_t start, std::int64_t end,
                                     const std::vector<schemas::CommandSpan>& command_spans);

// The old segment holds a colon that a command produced and the replacement
// holds no colon at all.
bool removes_command_produced_colon(std::u32string_view target_text, std::int64_t start, std::int64_t end,
                                    std::u32string_view old_segment, std::u32string_view new_segment,
                                    const std::vector<schemas::CommandSpan>& command_spans);

}  // namespace corvane::guard
