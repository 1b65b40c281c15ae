#pragma once
// Collapsing the immediate repeats that overlapping recognition windows
// leave behind ("patient patient", a short phrase said twice). Pure.
#include <string>
#include <string_view>

namespace corvane::rules {

// One pass over repeated single words of three or more characters (the
// first copy and its casing stay, the whitespace and the second copy go),
// then up to two passes over repeated phrases of two to five tokens; "new
// line" and "new paragraph" said twice stay twice.
std::u32string dedupe_adjacent_repeats(std::u32string_view text);

}  // namespace corvane::rules
