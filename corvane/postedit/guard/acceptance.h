#pragma once
// The last stage of the output guard: the resolved edits in target order,
// without overlaps, and only those that still change the text when applied
// together.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corvane/records/post_edit_port.h"

namespace corvane::guard {

// A resolved edit with its number in the model's order (1-based), for the
// drop lines.
struct NumberedSpan {
  std::int64_t number = 0;
  PostEditResultSpan span;
};

// Reports one dropped edit: its number and why.
using DropReport = std::function<void(std::int64_t number, std::string_view why)>;

// Sorted by start (then end, then the model's order); of two overlapping
// edits the later in that order is dropped.
std::vector<NumberedSpan> order_without_overlaps(std::vector<NumberedSpan> spans, const DropReport& drop);

// Of ordered, disjoint edits, those whose replacement differs from the
// text it replaces.
std::vector<PostEditResultSpan> simulate_and_filter_edits(std::u32string_view target_text,
                                                          const std::vector<NumberedSpan>& spans,
                                                          const DropReport& drop);

}  // namespace corvane::guard
