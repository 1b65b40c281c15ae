#include "corvane/postedit/guard/span_location.h"

namespace corvane::guard {

std::optional<std::pair<std::int64_t, std::int64_t>> locate_find_text(std::u32string_view target_text,
                                                                      std::u32string_view find_text,
                                                                      std::int64_t anchor_offset) {
  if (find_text.empty() || find_text.size() > target_text.size()) return std::nullopt;
  const auto length = static_cast<std::int64_t>(find_text.size());
  std::optional<std::int64_t> best;
  bool tied = false;
  // Twice the distance, so that a midpoint between two characters stays an
  // integer.
  std::int64_t best_distance = 0;
  for (std::size_t at = target_text.find(find_text); at != std::u32string_view::npos;
       at = target_text.find(find_text, at + 1)) {
    const auto start = static_cast<std::int64_t>(at);
    const std::int64_t twice_mid = 2 * start + length;
    const std::int64_t distance = twice_mid > 2 * anchor_offset ? twice_mid - 2 * anchor_offset
                                                                : 2 * anchor_offset - twice_mid;
    if (!best || distance < best_distance) {
      best = start;
      best_distance = distance;
      tied = false;
    } else if (distance == best_distance) {
      tied = true;
    }
  }
  if (!best || tied) return std::nullopt;
  return std::pair{*best, *best + length};
}

}  // namespace corvane::guard
