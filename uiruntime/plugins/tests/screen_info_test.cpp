// The monitors as the Qt screen information reports them for the two
// offscreen screens of the test program (tests/main.cpp): "primary" at the
// origin, 1920 x 1080 at scale 1, and "side" to its right, 1280 x 1024
// logical pixels at scale 2.
#include <gtest/gtest.h>

#include "uiruntime/plugins/plugin_error.h"
#include "uiruntime/plugins/screen_info/fake_screen_info.h"
#include "uiruntime/plugins/screen_info/qt_screen_info.h"

namespace uiruntime {
namespace {

TEST(ToPhysical, ScalesExtentsFromTheScreensOrigin) {
  struct Case {
    QRect logical;
    QPoint origin;
    double scale;
    ScreenRect expected;
  };
  const std::array<Case, 4> cases{{
      {QRect(0, 0, 1920, 1040), QPoint(0, 0), 1.0, {0, 0, 1920, 1040}},
      {QRect(0, 0, 1280, 720), QPoint(0, 0), 1.5, {0, 0, 1920, 1080}},
      {QRect(1920, 0, 1280, 1024), QPoint(1920, 0), 2.0, {1920, 0, 4480, 2048}},
      // A work area below a 32-pixel panel: its offset scales too.
      {QRect(1920, 32, 1280, 992), QPoint(1920, 0), 2.0, {1920, 64, 4480, 2048}},
  }};
  for (const Case& c : cases) EXPECT_EQ(to_physical(c.logical, c.origin, c.scale), c.expected);
}

TEST(QtScreenInfo, ReportsThePrimaryScreenFirstInPhysicalPixels) {
  QtScreenInfo info;
  const std::vector<Monitor> monitors = info.monitors();
  ASSERT_EQ(monitors.size(), 2u);
  EXPECT_EQ(monitors[0].name, "primary");
  EXPECT_TRUE(monitors[0].primary);
  EXPECT_EQ(monitors[0].bounds, (ScreenRect{0, 0, 1920, 1080}));
  EXPECT_EQ(monitors[0].work_area, (ScreenRect{0, 0, 1920, 1080}));
  EXPECT_DOUBLE_EQ(monitors[0].scale, 1.0);
  EXPECT_EQ(monitors[1].name, "side");
  EXPECT_FALSE(monitors[1].primary);
  EXPECT_EQ(monitors[1].bounds, (ScreenRect{1920, 0, 4480, 2048}));
  EXPECT_DOUBLE_EQ(monitors[1].scale, 2.0);
  EXPECT_EQ(info.primary(), monitors[0]);
  EXPECT_DOUBLE_EQ(info.primary().work_area.width(), 1920.0);
}

TEST(FakeScreenInfo, WithoutAPrimaryMonitorThePrimaryQueryFails) {
  FakeScreenInfo info;
  EXPECT_THROW(info.primary(), PluginError);
  Monitor side{"side", {1920, 0, 3200, 1024}, {1920, 0, 3200, 984}, 1.0, false};
  Monitor main{"main", {0, 0, 1920, 1080}, {0, 0, 1920, 1040}, 1.0, true};
  info.set_monitors({side, main});
  EXPECT_EQ(info.primary(), main);
  EXPECT_EQ(info.monitors(), (std::vector<Monitor>{main, side}));
}

}  // namespace
}  // namespace uiruntime
