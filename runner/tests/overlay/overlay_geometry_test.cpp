#include "runner/overlay/overlay_geometry.h"

#include <cmath>
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "uiruntime/channel/channel_value.h"

namespace {

using runner::ContentInsets;
using runner::MonitorRecord;
using runner::OverlayView;
using runner::PixelRect;
using runner::Placement;
using runner::ResizeLimits;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr std::int32_t kIntMin = std::numeric_limits<std::int32_t>::min();
constexpr std::int32_t kIntMax = std::numeric_limits<std::int32_t>::max();

const PixelRect kWork{0, 0, 1920, 1040};
const PixelRect kMonitor{0, 0, 1920, 1080};

// Two monitors side by side, as the dummy X server's: a task bar 40 rows
// high along the bottom of the whole desktop.
const std::vector<MonitorRecord> kTwoMonitors{
    {"DUMMY0", {0, 0, 1920, 1040}, {0, 0, 1920, 1080}, 96},
    {"DUMMY1", {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 96},
};

struct PlacementCase {
  const char* name;
  PixelRect content;
  std::uint32_t snap;
  Placement expected;
};

TEST(OverlayPlacementTest, PlacementFromRectClassifiesEdgesCentreAndCorners) {
  const std::uint32_t pad96 = runner::ViewSnapThreshold(OverlayView::Scratchpad, 96);
  const std::uint32_t pad144 = runner::ViewSnapThreshold(OverlayView::Scratchpad, 144);
  const PlacementCase cases[] = {
      {"pill on the left edge", {0, 900, 300, 980}, 0, {5, 0, 60}},
      {"pill one pixel in", {1, 900, 301, 980}, 0, {5, 1, 60}},
      {"scratchpad 24 px from the right at 96 dpi snaps", {1496, 100, 1896, 500}, pad96, {2, 0, 100}},
      {"scratchpad 25 px from the right at 96 dpi keeps its gap", {1495, 100, 1895, 500}, pad96, {2, 25, 100}},
      {"scratchpad 36 px from the right at 144 dpi snaps", {1484, 100, 1884, 500}, pad144, {2, 0, 100}},
      {"scratchpad 37 px from the right at 144 dpi keeps its gap", {1483, 100, 1883, 500}, pad144, {2, 37, 100}},
      {"exact centre goes to the top-left corner", {860, 480, 1060, 560}, 0, {0, 860, 480}},
      {"horizontal centre at the bottom", {860, 900, 1060, 980}, 0, {6, 0, 60}},
      {"middle row on the right", {1500, 480, 1800, 560}, 0, {4, 120, 0}},
  };
  for (const PlacementCase& c : cases) {
    EXPECT_EQ(runner::PlacementFromRect(c.content, kWork, c.snap), c.expected) << c.name;
  }
  EXPECT_EQ(runner::ViewSnapThreshold(OverlayView::Scratchpad, 0), 24u);
  EXPECT_EQ(runner::ViewSnapThreshold(OverlayView::Pill, 144), 0u);
}

TEST(OverlayPlacementTest, EveryAnchorPlacesBackWhereItWasRead) {
  const PixelRect contents[] = {{30, 40, 330, 120},     {810, 40, 1110, 120},  {1500, 40, 1800, 120},
                                {30, 480, 330, 560},    {1500, 480, 1800, 560}, {30, 900, 330, 980},
                                {810, 900, 1110, 980}, {1500, 900, 1800, 980}};
  for (int anchor = 0; anchor < 8; ++anchor) {
    const PixelRect& c = contents[anchor];
    const Placement p = runner::PlacementFromRect(c, kWork, 0);
    EXPECT_EQ(p.anchor, anchor) << c;
    EXPECT_EQ(runner::RectFromPlacement(p, c.width(), c.height(), kWork, kMonitor), c) << runner::AnchorName(anchor);
  }
}

TEST(OverlayPlacementTest, AnchorNamesRoundTripAndUnknownsAreBottom) {
  for (int anchor = 0; anchor < 8; ++anchor) {
    EXPECT_EQ(runner::ParseAnchorName(runner::AnchorName(anchor)), anchor);
  }
  EXPECT_EQ(runner::ParseAnchorName("middle"), 6);
  EXPECT_EQ(runner::ParseAnchorName(""), 6);
  EXPECT_EQ(runner::AnchorName(8), "bottom");
  EXPECT_EQ(runner::AnchorName(-1), "bottom");
}

TEST(OverlayPlacementTest, AnchoredWindowOnTheNamedMonitorOrTheNearest) {
  const ContentInsets insets{10, 10, 10, 10};
  const runner::MonitorRecord* resolved = nullptr;
  // bottomRight dx 10 dy 20 on the second monitor's work area.
  PixelRect r = runner::ComputeAnchoredWindowRect({7, 10, 20}, kTwoMonitors, "DUMMY1", OverlayView::Scratchpad, 320,
                                                  120, insets, kMonitor, &resolved);
  EXPECT_EQ(r, (PixelRect{2880, 894, 3200, 1014}));
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(resolved->id, "DUMMY1");
  // An unknown id takes the monitor nearest the current window and names it.
  r = runner::ComputeAnchoredWindowRect({7, 10, 20}, kTwoMonitors, "HDMI-9", OverlayView::Pill, 320, 120, insets,
                                        PixelRect{2000, 100, 2300, 200}, &resolved);
  ASSERT_NE(resolved, nullptr);
  EXPECT_EQ(resolved->id, "DUMMY1");
  // A pill larger than its monitor is aligned to the monitor's left and top.
  r = runner::ComputeAnchoredWindowRect({7, 0, 0}, kTwoMonitors, "DUMMY0", OverlayView::Pill, 2500, 1200, {}, kMonitor);
  EXPECT_EQ(r, (PixelRect{0, 0, 2500, 1200}));
}

TEST(OverlayPlacementTest, CreatePlacementFitsTheWorkAreaUnlessTheMinimumIsLarger) {
  const std::vector<MonitorRecord> one{{"DUMMY0", kWork, kMonitor, 96}};
  struct Case {
    const char* name;
    Placement placement;
    std::int32_t width, height, min_width;
    PixelRect expected;
  };
  const Case cases[] = {
      {"bottomRight dx 10 dy 20", {7, 10, 20}, 300, 100, 0, {1610, 920, 1910, 1020}},
      {"2000 wide with minWidth 520 gets the work area's width", {6, 0, 0}, 2000, 100, 520, {0, 940, 1920, 1040}},
      {"2000 wide with minWidth 2100 is aligned left", {6, 0, 0}, 2000, 100, 2100, {0, 940, 2100, 1040}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runner::PlaceOverlayByPlacement(c.placement, one, "", c.width, c.height, c.min_width, 0, {}), c.expected)
        << c.name;
  }
}

TEST(OverlayPlacementTest, ResizeKeepingAnchorHoldsTheAnchoredEdge) {
  const PixelRect window{1000, 600, 1400, 900};
  const ResizeLimits limits{0, 0, kWork};
  EXPECT_EQ(runner::ResizeKeepingAnchor(window, {}, 500, 400, 7, limits), (PixelRect{900, 500, 1400, 900}));
  EXPECT_EQ(runner::ResizeKeepingAnchor(window, {}, 500, 400, 0, limits), (PixelRect{1000, 600, 1500, 1000}));
  EXPECT_EQ(runner::ResizeKeepingAnchor(window, {}, 200, 100, 1, limits), (PixelRect{1100, 600, 1300, 700}));
  // The minimum wins, and the result stays on the work area.
  EXPECT_EQ(runner::ResizeKeepingAnchor(window, {}, 100, 100, 0, {520, 384, kWork}), (PixelRect{1000, 600, 1520, 984}));

  // Insets measured at a larger size that the new one cannot hold: the
  // window is still the size asked for, its anchored edge where it was.
  const PixelRect large{540, 400, 1380, 1040};
  const ContentInsets tall{12, 455, 12, 16};
  const ResizeLimits pad{520, 384, kWork};
  struct Case {
    const char* name;
    int anchor;
    PixelRect expected;
  };
  for (const Case& c : {Case{"bottom", 6, {700, 656, 1220, 1040}}, Case{"top", 1, {700, 472, 1220, 856}},
                        Case{"middle", 4, {860, 556, 1380, 940}}}) {
    EXPECT_EQ(runner::ResizeKeepingAnchor(large, tall, 520, 384, c.anchor, pad), c.expected) << c.name;
  }
}

TEST(OverlayMonitorsTest, NearestIsTheLargestOverlapElseTheSmallestDistance) {
  EXPECT_EQ(runner::NearestMonitor(kTwoMonitors, {1700, 0, 2000, 100})->id, "DUMMY0");
  EXPECT_EQ(runner::NearestMonitor(kTwoMonitors, {1850, 0, 2150, 100})->id, "DUMMY1");
  EXPECT_EQ(runner::NearestMonitor(kTwoMonitors, {3000, 1500, 3100, 1600})->id, "DUMMY1");
  EXPECT_EQ(runner::NearestMonitor(kTwoMonitors, {-500, 1500, -400, 1600})->id, "DUMMY0");
  EXPECT_EQ(runner::NearestMonitor({}, kWork), nullptr);
  EXPECT_EQ(runner::MonitorById(kTwoMonitors, "DUMMY1", kWork)->id, "DUMMY1");
  EXPECT_EQ(runner::MonitorById(kTwoMonitors, "", {2000, 0, 2100, 100})->id, "DUMMY1");
}

TEST(OverlayMonitorsTest, WorkAreaIsTheManagersCutToTheMonitor) {
  const PixelRect dummy0{0, 0, 1920, 1080};
  const PixelRect dummy1{1920, 0, 3200, 1024};
  const std::vector<std::uint32_t> whole{0, 0, 3200, 1040};
  EXPECT_EQ(runner::WorkAreaOnMonitor(whole, 0, dummy0), (PixelRect{0, 0, 1920, 1040}));
  EXPECT_EQ(runner::WorkAreaOnMonitor(whole, 0, dummy1), dummy1);
  const std::vector<std::uint32_t> two_desktops{0, 0, 3200, 1040, 0, 30, 3200, 1050};
  EXPECT_EQ(runner::WorkAreaOnMonitor(two_desktops, 1, dummy0), (PixelRect{0, 30, 1920, 1080}));
  // Malformed or disjoint: the monitor itself.
  EXPECT_EQ(runner::WorkAreaOnMonitor(std::vector<std::uint32_t>{0, 0, 3200}, 0, dummy0), dummy0);
  EXPECT_EQ(runner::WorkAreaOnMonitor(std::vector<std::uint32_t>{}, 0, dummy0), dummy0);
  EXPECT_EQ(runner::WorkAreaOnMonitor(std::vector<std::uint32_t>{4000, 0, 100, 100}, 0, dummy0), dummy0);
}

// Numbers from the engines are read as they come, doubles truncated (NaN
// and 1e300 give INT32_MIN), and the sums they enter do not wrap.
TEST(OverlayGeometryFaultTest, ChannelNumbersAreReadAsTheyComeAndTheSumsDoNotWrap) {
  const ChannelMap map{{"dx", ChannelValue(kNaN)},           {"dy", ChannelValue(-40000.9)},
                       {"width", ChannelValue(40000.0)},     {"height", ChannelValue(std::int32_t{-5})},
                       {"x", ChannelValue(std::int32_t{-50000})}, {"y", ChannelValue(1e300)},
                       {"anchor", ChannelValue(std::string("topRight"))}};
  EXPECT_EQ(runner::ReadPlacement(&map), (Placement{2, kIntMin, -40000}));
  // Without an anchor the window goes where the numbers say; a bottom edge
  // below INT32_MIN is held there.
  const ChannelMap at{{"x", ChannelValue(std::int32_t{-50000})}, {"y", ChannelValue(1e300)},
                      {"width", ChannelValue(40000.0)}, {"height", ChannelValue(std::int32_t{-5})}};
  ContentInsets insets;
  EXPECT_EQ(runner::CreateOverlayWindowRect(&at, kTwoMonitors, insets), (PixelRect{-50000, kIntMin, -10000, kIntMin}));
  const ChannelMap below{{"x", ChannelValue(std::int32_t{10})}, {"y", ChannelValue(-20.9)},
                         {"width", ChannelValue(std::int32_t{-300})}, {"height", ChannelValue(std::int32_t{0})}};
  EXPECT_EQ(runner::CreateOverlayWindowRect(&below, kTwoMonitors, insets), (PixelRect{10, -20, -290, -20}));
  EXPECT_EQ(runner::RectAt(kIntMax - 10, kIntMin, 300, kIntMax), (PixelRect{kIntMax - 10, kIntMin, kIntMax, -1}));

  for (const int anchor : {0, 4, 6, 7}) {
    const PixelRect r = runner::ComputeAnchoredWindowRect({anchor, kIntMin, kIntMax}, kTwoMonitors, "DUMMY0",
                                                          OverlayView::Pill, 300, 100, {}, kMonitor);
    EXPECT_GE(r.left, 0) << anchor;
    EXPECT_LE(r.right, 1920) << anchor;
    EXPECT_EQ(r.width(), 300) << anchor;
    EXPECT_GE(r.top, 0) << anchor;
    EXPECT_LE(r.bottom, 1080) << anchor;
  }
}

struct EdgeCase {
  const char* name;
  std::int32_t dx, dy;
  int edges;
  std::int32_t min_width, min_height;
  PixelRect expected;
};

// One edge of an axis moving keeps the minimum; both moving take none, and
// only the one pixel that keeps the rectangle the right way round stays,
// at the edge the work area holds.
TEST(OverlayGestureGeometryTest, ResizeByEdgesKeepsTheMinimumForOneMovingEdgeAndAPixelAlways) {
  const PixelRect start{100, 100, 600, 500};
  const EdgeCase cases[] = {
      {"right edge in past the minimum sets it back", -400, 0, 2, 520, 384, {100, 100, 620, 500}},
      {"left edge out past the work area stops there", -300, 0, 1, 0, 0, {0, 100, 600, 500}},
      {"bottom edge below the work area is lowered to it", 0, 900, 8, 0, 0, {100, 100, 600, 1040}},
      {"left and right moved together take no minimum", -50, 0, 3, 520, 384, {50, 100, 550, 500}},
      {"left and right squeezed at the left: no minimum", -300, 0, 3, 520, 384, {0, 100, 300, 500}},
      {"left and right pushed off the left: the held edge stays", -1000, 0, 3, 520, 384, {0, 100, 1, 500}},
      {"left and right pushed off the right: the held edge stays", 3000, 0, 3, 520, 384, {1919, 100, 1920, 500}},
      {"top and bottom pushed below the work area", 0, 2000, 12, 520, 384, {100, 1039, 600, 1040}},
      {"no minimum still leaves one pixel", -1000, 0, 3, 0, 0, {0, 100, 1, 500}},
      {"edges 15 moved freely", 10, 20, 15, 0, 0, {110, 120, 610, 520}},
  };
  for (const EdgeCase& c : cases) {
    const PixelRect r = runner::ResizeByEdges(start, c.dx, c.dy, {c.min_width, c.min_height, kWork}, c.edges);
    EXPECT_EQ(r, c.expected) << c.name;
  }
}

TEST(OverlayGestureGeometryTest, SymmetricResizeGrowsAboutTheCentreAndUpward) {
  const ResizeLimits limits{0, 0, kWork};
  EXPECT_EQ(runner::ResizeSymmetric({800, 500, 1100, 600}, -10, -5, limits), (PixelRect{790, 495, 1110, 600}));
  // Bounded by the room beside the centre and above the fixed bottom.
  EXPECT_EQ(runner::ResizeSymmetric({100, 500, 300, 600}, -500, -900, limits), (PixelRect{0, 0, 400, 600}));
  EXPECT_EQ(runner::ResizeSymmetric({800, 500, 1100, 600}, 500, 500, {520, 384, kWork}),
            (PixelRect{690, 216, 1210, 600}));
}

TEST(OverlayGestureGeometryTest, DragIsFreeWhileCoveredAndPulledIntoTheNearestMonitor) {
  const std::vector<PixelRect> areas{kTwoMonitors[0].monitor, kTwoMonitors[1].monitor};
  const ContentInsets insets{10, 10, 10, 10};
  // Across the seam, inside both: unchanged.
  const PixelRect across{1790, 400, 2110, 520};
  EXPECT_EQ(runner::ClampDraggedRect(across, insets, areas), across);
  // Below the shorter second monitor: pulled up into it.
  EXPECT_EQ(runner::ClampDraggedRect({2490, 990, 2810, 1110}, insets, areas), (PixelRect{2490, 914, 2810, 1034}));
  // Below both, its centre nearer the second: pulled into the second.
  EXPECT_EQ(runner::ClampDraggedRect({1800, 990, 2120, 1110}, insets, areas), (PixelRect{1910, 914, 2230, 1034}));
  // Its centre on the first: pulled into the first.
  EXPECT_EQ(runner::ClampDraggedRect({1700, 1000, 2020, 1120}, insets, areas), (PixelRect{1610, 970, 1930, 1090}));
  EXPECT_EQ(runner::ClampDraggedRect(across, insets, {}), across);
}

TEST(TourCardGeometryTest, CardBesideTheOverlayFlipsUnlessABanner) {
  const PixelRect right_overlay{1600, 900, 1900, 980};
  EXPECT_EQ(runner::PlaceTourCardBesideOverlay(right_overlay, kWork, 324, 400, 20, 0, false),
            (PixelRect{1406, 580, 1730, 980}));
  EXPECT_EQ(runner::PlaceTourCardBesideOverlay(right_overlay, kWork, 324, 400, 20, 0, true),
            (PixelRect{1596, 580, 1920, 980}));
  EXPECT_EQ(runner::PlaceTourCardBesideOverlay({100, 900, 400, 980}, kWork, 324, 400, 20, 100, false),
            (PixelRect{270, 640, 594, 1040}));
}

TEST(TourCardGeometryTest, ContentHeightWithinLimitsForTheCurrentCardOnly) {
  struct Case {
    const char* name;
    runner::TourCardHeightReport report;
    std::optional<double> expected;
  };
  const Case cases[] = {
      {"short content grows to 120", {3, 3, false, 400, 50, 700, 1}, 120.0},
      {"tall content is cut to the work area less 16", {3, 3, false, 400, 1000, 700, 1}, 684.0},
      {"scaled work area", {3, 3, false, 400, 1000, 1400, 2}, 684.0},
      {"older generation ignored", {3, 2, false, 400, 300, 700, 1}, std::nullopt},
      {"banner ignored", {3, 3, true, 400, 300, 700, 1}, std::nullopt},
      {"under a pixel of change ignored", {3, 3, false, 400, 400.5, 700, 1}, std::nullopt},
      {"not a number ignored", {3, 3, false, 400, kNaN, 700, 1}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(runner::TourCardContentHeight(c.report), c.expected) << c.name;
}

TEST(OverlayWindowValuesTest, OpacityIsHeldToAByte) {
  struct Case {
    ChannelValue alpha;
    std::uint8_t expected;
  };
  const Case cases[] = {{ChannelValue(std::int32_t{300}), 255}, {ChannelValue(std::int32_t{-5}), 0},
                        {ChannelValue(127.9), 127},             {ChannelValue(kNaN), 255},
                        {ChannelValue(std::string("half")), 255}};
  for (const Case& c : cases) {
    const ChannelMap map{{"alpha", c.alpha}};
    EXPECT_EQ(runner::ReadOverlayAlpha(&map), c.expected);
  }
  EXPECT_EQ(runner::ReadOverlayAlpha(nullptr), 255);
}

// Insets larger than the window used to turn the rounded box inside out,
// which on X11 is an empty shape: the whole overlay vanished.
TEST(OverlayGeometryFaultTest, TransferClipNeverInvertsAndAnEmptyBoxRemovesTheClip) {
  EXPECT_EQ(runner::TransferClip(300, 100, {10, 12, 10, 12}, 96), (runner::RoundedClip{{10, 12, 290, 88}, 24}));
  EXPECT_EQ(runner::TransferClip(300, 100, {10, 12, 10, 12}, 144), (runner::RoundedClip{{10, 12, 290, 88}, 36}));
  EXPECT_EQ(runner::TransferClip(300, 100, {-5, -5, 0, 0}, 96), (runner::RoundedClip{{0, 0, 300, 100}, 24}));
  EXPECT_EQ(runner::TransferClip(300, 100, {400, 0, 0, 0}, 96), std::nullopt);
  EXPECT_EQ(runner::TransferClip(300, 100, {0, 60, 0, 60}, 96), std::nullopt);
}

TEST(OverlayPlacementTest, InsetsReadFromTheirMapOrKeptWhenAbsent) {
  const ContentInsets current{1, 2, 3, 4};
  const ChannelMap with{{"insets", ChannelValue(ChannelMap{{"left", ChannelValue(std::int32_t{-3})},
                                                           {"top", ChannelValue(8.5)},
                                                           {"bottom", ChannelValue(kNaN)}})}};
  EXPECT_EQ(runner::ReadContentInsets(&with, current), (ContentInsets{-3, 8, 0, kIntMin}));
  const ChannelMap without{{"insets", ChannelValue(std::int32_t{5})}};
  EXPECT_EQ(runner::ReadContentInsets(&without, current), current);
  EXPECT_EQ(runner::ReadContentInsets(nullptr, current), current);
}

}  // namespace

namespace {

TEST(OverlayCommitTest, TheCommitSnapsTheScratchpadAndReportsTheWindowItSettledIn) {
  const ContentInsets insets{10, 10, 10, 10};
  // Scratchpad content 20 px from the second monitor's right edge: snapped
  // to it, the window moved with it.
  const runner::GeometryCommit snapped = runner::CommitOverlayGeometry(
      {2790, 90, 3190, 510}, insets, kTwoMonitors, OverlayView::Scratchpad, 96);
  EXPECT_EQ(snapped.placement, (Placement{2, 0, 100}));
  EXPECT_EQ(snapped.window, (PixelRect{2810, 90, 3210, 510}));
  EXPECT_EQ(snapped.monitor_id, "DUMMY1");
  // The pill does not snap: the window stays.
  const runner::GeometryCommit pill =
      runner::CommitOverlayGeometry({2790, 90, 3190, 510}, insets, kTwoMonitors, OverlayView::Pill, 96);
  EXPECT_EQ(pill.placement, (Placement{2, 20, 100}));
  EXPECT_EQ(pill.window, (PixelRect{2790, 90, 3190, 510}));

  EXPECT_EQ(runner::BuildGeometryMap(snapped.placement, snapped.window, snapped.monitor_id),
            (ChannelMap{{"anchor", "topRight"},
                        {"dx", 0.0},
                        {"dy", 100.0},
                        {"x", 2810.0},
                        {"y", 90.0},
                        {"width", 400.0},
                        {"height", 420.0},
                        {"monitorId", "DUMMY1"}}));
  EXPECT_EQ(runner::BuildGeometryMap({6, 0, 0}, {0, 0, 10, 10}, "").find("monitorId"), nullptr);
}

TEST(OverlayCommitTest, AnchorAndSizeWorkOnTheMonitorNearestTheContent) {
  // topLeft on the second monitor, offsets 0.
  EXPECT_EQ(runner::AnchorOverlayWindow({2500, 500, 2820, 620}, {10, 10, 10, 10}, kTwoMonitors, OverlayView::Pill, 0),
            (PixelRect{1910, -10, 2230, 110}));
  // A pill anchored bottom right grows up and to the left.
  const PixelRect bottom_right{1600, 940, 1920, 1040};
  EXPECT_EQ(runner::SizeOverlayWindow(bottom_right, {}, kTwoMonitors, OverlayView::Pill, 96, 520, 384, 520, 384),
            (PixelRect{1400, 656, 1920, 1040}));
}

}  // namespace
