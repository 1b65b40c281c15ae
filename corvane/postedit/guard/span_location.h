#pragma once
// Where a model's find text stands in the target.
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

namespace corvane::guard {

// The half-open range of the occurrence of `find_text` in `target_text`
// whose midpoint lies nearest to `anchor_offset`. Nothing when the text is
// empty, absent, or two occurrences are equally near: guessing between
// them could change the wrong one.
std::optional<std::pair<std::int64_t, std::int64_t>> locate_find_text(std::u32string_view target_text,
                                                                      std::u32string_view find_text,
                                                                      std::int64_t anchor_offset);

}  // namespace corvane::guard
