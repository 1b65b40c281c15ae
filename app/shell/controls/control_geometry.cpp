#include "app/shell/controls/control_geometry.h"

#include "app/shell/controls/command_chip_row_logic.h"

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

}  // namespace app
