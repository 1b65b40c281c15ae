// The pill's placement across the module and the program on two monitors:
// the module's stored placement goes out in createOverlayEngine, the
// program places the window by it on the monitors attached; a drag's end is
// committed by the program, stored by the module, and a restart opens the
// window where it was left, or on the other monitor once that one is gone.
// The module's side is its real overlay engine on a recording host; the
// program's side is its placement arithmetic over the two monitors' records.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/overlay/overlay_placement.h"
#include "app/tests/overlay/fakes/recording_overlay_host.h"
#include "runner/overlay/overlay_geometry.h"

namespace {

using app::test::OverlayWorld;
using app::test::Started;
using runner::ContentInsets;
using runner::MonitorRecord;
using runner::OverlayView;
using runner::PixelRect;
using uiruntime::ChannelValue;

// DUMMY0 1920 x 1080 with a 40-row task bar, DUMMY1 1280 x 1024 to its
// right without one.
const MonitorRecord kDummy0{"DUMMY0", {0, 0, 1920, 1040}, {0, 0, 1920, 1080}, 96};
const MonitorRecord kDummy1{"DUMMY1", {1920, 0, 3200, 1024}, {1920, 0, 3200, 1024}, 96};
const std::vector<MonitorRecord> kBoth{kDummy0, kDummy1};
const std::vector<MonitorRecord> kDummy0Only{kDummy0};

struct Opened {
  PixelRect window;
  std::string monitor;
  ContentInsets insets;
};

// The module starts with what `world` has stored; the program places the
// window its createOverlayEngine asks for.
Opened open(OverlayWorld& world, const std::vector<MonitorRecord>& monitors) {
  Started started(world.engine.ensureInitialized());
  EXPECT_TRUE(started.done());
  const auto creates = world.host.callsOf("createOverlayEngine");
  EXPECT_EQ(creates.size(), 1u);
  if (creates.empty()) return {};
  Opened opened;
  const MonitorRecord* resolved = nullptr;
  opened.window = runner::CreateOverlayWindowRect(creates.back()->arguments.map(), monitors, opened.insets, &resolved);
  opened.monitor = resolved != nullptr ? resolved->id : "";
  return opened;
}

std::string storedPill(OverlayWorld& world) {
  const auto stored = world.preferences.read(app::placementPreferenceKey(app::OverlayView::pill));
  return stored && stored->is_string() ? stored->get<std::string>() : "";
}

std::string placementText(const char* anchor, double dx, double dy, const char* monitor) {
  base::Json json{{"anchor", anchor}, {"dx", dx}, {"dy", dy}, {"width", 768.0}, {"height", 384.0}};
  json["monitorId"] = monitor != nullptr ? base::Json(monitor) : base::Json(nullptr);
  return json.dump();
}

// Where a stored pill placement opens. The pill's window is 768 x 384 with
// its 180 x 36 pill 294 px in from either side and 16 px above its bottom.
TEST(OverlayTwoMonitorPlacement, TheStoredPlacementOpensOnItsMonitorOrTheOneAtTheOrigin) {
  struct Row {
    const char* name;
    std::string stored;
    std::vector<MonitorRecord> monitors;
    PixelRect window;
    const char* monitor;
  };
  const Row rows[] = {
      // Centred on DUMMY1's work area, its pill 36 px above the bottom.
      {"bottom on DUMMY1", placementText("bottom", 0, 36, "DUMMY1"), kBoth, {2176, 620, 2944, 1004}, "DUMMY1"},
      {"bottomRight on DUMMY1", placementText("bottomRight", 10, 20, "DUMMY1"), kBoth, {2716, 636, 3484, 1020},
       "DUMMY1"},
      // DUMMY1 gone: the same placement on DUMMY0's work area.
      {"DUMMY1 off", placementText("bottom", 0, 36, "DUMMY1"), kDummy0Only, {576, 636, 1344, 1020}, "DUMMY0"},
      {"DUMMY1 off, bottomRight", placementText("bottomRight", 10, 20, "DUMMY1"), kDummy0Only,
       {1436, 652, 2204, 1036}, "DUMMY0"},
      // No monitor stored, or one that was never attached: the one at the
      // origin.
      {"no monitor", placementText("bottom", 0, 36, nullptr), kBoth, {576, 636, 1344, 1020}, "DUMMY0"},
      {"unknown monitor", placementText("topLeft", 40, 30, "DUMMY7"), kBoth, {-254, -302, 514, 82}, "DUMMY0"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OverlayWorld world;
    world.preferences.write(app::placementPreferenceKey(app::OverlayView::pill), base::Json(row.stored));
    const Opened opened = open(world, row.monitors);
    EXPECT_EQ(opened.window, row.window);
    EXPECT_EQ(opened.monitor, row.monitor);
    EXPECT_EQ(opened.insets, (ContentInsets{294, 332, 294, 16}));
  }
}

// A drag's end committed by the program is stored by the module with its
// monitor; the next start opens the window in the same place on it, and on
// DUMMY0 by the same anchor once DUMMY1 is off.
TEST(OverlayTwoMonitorPlacement, ADraggedPillReopensWhereItWasLeft) {
  struct Row {
    const char* name;
    PixelRect dropped;
    app::OverlayAnchor anchor;
    double dx;
    double dy;
    const char* monitor;
    PixelRect onDummy0Only;
  };
  const Row rows[] = {
      // Nearer DUMMY1's right and bottom edges.
      {"onto DUMMY1", {2300, 500, 3068, 884}, app::OverlayAnchor::bottomRight, 426, 156, "DUMMY1", {1020, 516, 1788, 900}},
      // Nearer DUMMY1's left and top edges, the window partly over DUMMY0.
      {"DUMMY1's top left", {1700, -300, 2468, 84}, app::OverlayAnchor::topLeft, 74, 32, "DUMMY1", {-220, -300, 548, 84}},
      // Already on DUMMY0: it stays put either way.
      {"on DUMMY0", {-200, -250, 568, 134}, app::OverlayAnchor::topLeft, 94, 82, "DUMMY0", {-200, -250, 568, 134}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    OverlayWorld first;
    const Opened opened = open(first, kBoth);
    const runner::GeometryCommit commit =
        runner::CommitOverlayGeometry(row.dropped, opened.insets, kBoth, OverlayView::Pill, 96);
    EXPECT_EQ(commit.window, row.dropped) << "the pill does not snap";
    EXPECT_EQ(commit.monitor_id, row.monitor);
    uiruntime::ChannelMap committed = runner::BuildGeometryMap(commit.placement, commit.window, commit.monitor_id);
    committed.set(ChannelValue("view"), ChannelValue("pill"));
    first.forward("overlayGeometryCommitted", committed);

    const std::string stored = storedPill(first);
    const auto placement = app::parseOverlayPlacement(base::Json::parse(stored));
    ASSERT_TRUE(placement) << stored;
    EXPECT_EQ((*placement)->anchor, row.anchor);
    EXPECT_EQ((*placement)->dx, row.dx);
    EXPECT_EQ((*placement)->dy, row.dy);
    EXPECT_EQ((*placement)->monitorId, app::toText(row.monitor));

    OverlayWorld restarted;
    restarted.preferences.write(app::placementPreferenceKey(app::OverlayView::pill), base::Json(stored));
    const Opened again = open(restarted, kBoth);
    EXPECT_EQ(again.window, row.dropped);
    EXPECT_EQ(again.monitor, row.monitor);

    OverlayWorld oneMonitor;
    oneMonitor.preferences.write(app::placementPreferenceKey(app::OverlayView::pill), base::Json(stored));
    const Opened alone = open(oneMonitor, kDummy0Only);
    EXPECT_EQ(alone.window, row.onDummy0Only);
    EXPECT_EQ(alone.monitor, "DUMMY0");
  }
}

}  // namespace
