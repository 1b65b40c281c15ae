#include "app/injection/orchestrator/command_position_realignment.h"

#include <algorithm>
#include <optional>

namespace app {

CommandPositionRealignment realignCommandPositions(TextView newText, TextView oldText,
                                                   std::span<const std::int64_t> positions) {
  CommandPositionRealignment out;
  if (positions.empty()) return out;
  const auto oldLength = static_cast<std::int64_t>(oldText.size());
  const auto newLength = static_cast<std::int64_t>(newText.size());
  if (newText == oldText) {
    for (const std::int64_t p : positions) (p >= 0 && p < oldLength ? out.kept : out.dropped).push_back(p);
    return out;
  }
  const std::int64_t shorter = std::min(oldLength, newLength);
  std::int64_t prefix = 0;
  while (prefix < shorter && oldText[prefix] == newText[prefix]) ++prefix;
  std::int64_t suffix = 0;
  while (suffix < shorter && oldText[oldLength - 1 - suffix] == newText[newLength - 1 - suffix]) ++suffix;
  // The tail may not reach back into the head: the rest of the shorter text
  // after the head is all the tail can claim.
  const std::int64_t shiftedFrom = oldLength - std::min(suffix, shorter - prefix);
  for (const std::int64_t p : positions) {
    std::optional<std::int64_t> image;
    if (p >= 0 && p < oldLength) {
      if (p < prefix) {
        image = p;
      } else if (p >= shiftedFrom) {
        image = newLength + p - oldLength;
      }
    }
    if (image && newText[*image] == oldText[p]) {
      out.kept.push_back(*image);
    } else {
      out.dropped.push_back(p);
    }
  }
  return out;
}

}  // namespace app
