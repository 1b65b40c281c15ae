#include "app/shell/controls/control_geometry.h"

#include "app/shell/controls/command_chip_row_logic.h"
#include "app/shell/controls/pinned_overflow_header.h"

namespace app {

QVariantMap ControlGeometry::chipRowFlags(double offset, double maxExtent) const {
  const ChipRowFlags flags = app::chipRowFlags(ChipRowExtents{offset, 0, maxExtent}, ChipRowFlags{});
  return {{QStringLiteral("hasOverflow"), flags.hasOverflow},
          {QStringLiteral("canScrollBack"), flags.canScrollBack},
          {QStringLiteral("canScrollForward"), flags.canScrollForward}};
}

double ControlGeometry::chipRowTarget(double offset, double maxExtent, double availableWidth, bool forward) const {
  return chipRowArrowTarget(ChipRowExtents{offset, 0, maxExtent}, availableWidth, forward);
}

double ControlGeometry::pinnedHeaderShift(double childExtent, double scrollOffset, double viewportExtent,
                                          double overlap) const {
  return pinnedHeaderGeometry(childExtent, {scrollOffset, overlap, viewportExtent, viewportExtent}).childShift;
}

}  // namespace app
