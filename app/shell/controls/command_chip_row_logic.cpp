#include "app/shell/controls/command_chip_row_logic.h"

#include <algorithm>

namespace app {

ChipRowFlags chipRowFlags(std::optional<ChipRowExtents> extents, ChipRowFlags current) {
  if (!extents) return current;
  const bool overflow = extents->maxExtent > 0;
  return ChipRowFlags{overflow, overflow && extents->offset > 0, overflow && extents->maxExtent > extents->offset};
}

double chipRowArrowTarget(const ChipRowExtents& extents, double availableWidth, bool forward) {
  const double step = kChipRowStepFraction * std::max(0.0, availableWidth);
  const double target = extents.offset + (forward ? step : -step);
  return std::clamp(target, extents.minExtent, std::max(extents.minExtent, extents.maxExtent));
}

}  // namespace app
