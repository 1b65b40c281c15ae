#pragma once
// The pinned header's geometry from the viewport's scroll constraints: the
// header stays at the leading edge; a header taller than the visible area
// first scrolls by its overflow, never more than the scroll offset.
namespace app {

struct PinnedHeaderConstraints {
  double scrollOffset = 0;
  double overlap = 0;
  double remainingPaintExtent = 0;
  double viewportExtent = 0;
};

struct PinnedHeaderGeometry {
  double childShift = 0;
  double scrollExtent = 0;
  double paintOrigin = 0;
  double paintExtent = 0;
  double layoutExtent = 0;
  double maxPaintExtent = 0;
  double maxScrollObstructionExtent = 0;
  double hitTestExtent = 0;
  bool visible = false;
  bool operator==(const PinnedHeaderGeometry&) const = default;
};

// `childExtent` is the child's main-axis extent.
PinnedHeaderGeometry pinnedHeaderGeometry(double childExtent, const PinnedHeaderConstraints& constraints);

}  // namespace app
