#include "app/shell/controls/pinned_overflow_header.h"

#include <algorithm>

namespace app {

PinnedHeaderGeometry pinnedHeaderGeometry(double a, const PinnedHeaderConstraints& c) {
  PinnedHeaderGeometry g;
  const double visible = c.viewportExtent - c.overlap;
  g.childShift = -std::min(std::max(0.0, a - visible), c.scrollOffset);
  g.paintExtent = std::clamp(a + g.childShift, 0.0, std::max(0.0, c.remainingPaintExtent - c.overlap));
  g.layoutExtent = std::min(std::max(0.0, a - c.scrollOffset), g.paintExtent);
  g.maxScrollObstructionExtent = std::min(a, visible);
  g.scrollExtent = a;
  g.paintOrigin = c.overlap;
  g.maxPaintExtent = a;
  g.hitTestExtent = g.paintExtent;
  g.visible = g.paintExtent > 0;
  return g;
}

}  // namespace app
