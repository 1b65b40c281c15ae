#pragma once
// Maximal common runs of two sequences of element ids: every stretch of at
// least a given number of equal elements that cannot grow at either end.
// Found by hashing the windows of that many elements, so two long, similar
// texts cost time in proportion to their length; texts that repeat
// themselves make the windows pair up too often, and the search gives up.
// The matching-blocks search uses it to find long blocks without a pass
// over each box.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/matching_blocks.h"

namespace base {

// Every run of at least `min_run` (above 0) equal elements of the ranges
// that cannot grow at either end without leaving them, in no particular
// order. Nothing when the windows of `min_run` elements pair up more than
// `max_pairs` times.
std::optional<std::vector<MatchingBlock>> maximal_common_runs(std::span<const std::uint32_t> a,
                                                              std::span<const std::uint32_t> b,
                                                              const SequenceRanges& ranges, std::size_t min_run,
                                                              std::size_t max_pairs);

}  // namespace base
