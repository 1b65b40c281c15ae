// The processing shimmer's band: where it stands across the box through
// one cycle, and its colours.
#include "app/macros/macro_processing_shimmer.h"

#include <vector>

#include <gtest/gtest.h>

namespace app::test {
namespace {

TEST(MacroProcessingShimmer, TheBandCrossesTheBoxOncePerCycle) {
  struct Row {
    double phase;
    // The white centre's x in a box 200 wide.
    double centre;
  };
  const std::vector<Row> rows = {
      {0.0, -100},  // two box widths' worth of alignment left of the centre: off the box
      {0.4, 100},   // the box's middle
      {0.6, 200},   // the right edge
      {1.0, 400},   // off the box on the right
  };
  for (const Row& row : rows) {
    const QLinearGradient band = shimmerBand(200, row.phase);
    EXPECT_DOUBLE_EQ((band.start().x() + band.finalStop().x()) / 2, row.centre) << row.phase;
    EXPECT_DOUBLE_EQ(band.finalStop().x() - band.start().x(), 200) << "a box wide: " << row.phase;
  }
  const QGradientStops stops = shimmerBand(200, 0.5).stops();
  ASSERT_EQ(stops.size(), 3);
  EXPECT_EQ(stops[0], QGradientStop(0, QColor(Qt::black)));
  EXPECT_EQ(stops[1], QGradientStop(0.5, QColor(Qt::white)));
  EXPECT_EQ(stops[2], QGradientStop(1, QColor(Qt::black)));
}

}  // namespace
}  // namespace app::test
