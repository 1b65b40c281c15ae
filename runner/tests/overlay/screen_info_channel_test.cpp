#include "runner/overlay/screen_info_channel.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace {

using uiruntime::ChannelMap;
using uiruntime::ChannelValue;
using uiruntime::MethodCall;
using uiruntime::MethodResult;

// A primary monitor whose work area is not the monitor: the answers must
// tell the two apart.
const runner::MonitorRecord kPrimary{"DUMMY0", {0, 24, 1920, 1040}, {0, 0, 1920, 1080}, 96};

TEST(ScreenInfoChannelTest, AnswersThePrimaryWorkAreaAndScreenSize) {
  struct Case {
    const char* method;
    std::optional<runner::MonitorRecord> primary;
    MethodResult expected;
  };
  const Case cases[] = {
      {"getWorkArea", kPrimary,
       MethodResult::success(ChannelValue(ChannelMap{{"left", 0.0},
                                                     {"top", 24.0},
                                                     {"right", 1920.0},
                                                     {"bottom", 1040.0},
                                                     {"width", 1920.0},
                                                     {"height", 1016.0}}))},
      {"getScreenSize", kPrimary, MethodResult::success(ChannelValue(ChannelMap{{"width", 1920.0}, {"height", 1080.0}}))},
      {"getWorkArea", std::nullopt, MethodResult::error("UNAVAILABLE", "Failed to get work area")},
      {"getScreenSize", std::nullopt, MethodResult::success(ChannelValue(ChannelMap{{"width", 0.0}, {"height", 0.0}}))},
      {"getMonitors", kPrimary, MethodResult::notImplemented()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(runner::HandleScreenInfoCall(MethodCall{c.method, {}}, c.primary), c.expected) << c.method;
  }
}

}  // namespace

#include <QGuiApplication>
#include <QScreen>

#include "runner/overlay/manager_screen_info.h"

namespace {

// The screen-info plug-in takes the window manager's work area for each
// monitor it names (Qt's leaves _NET_WORKAREA out with two monitors).
TEST(ManagerScreenInfoTest, MonitorsCarryTheManagersWorkAreas) {
  const QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const std::string name = screen->name().toStdString();
  runner::ManagerScreenInfo info([&] {
    return std::vector<runner::MonitorRecord>{{"ELSEWHERE", {5, 5, 6, 6}, {0, 0, 10, 10}, 96},
                                              {name, {0, 24, 300, 200}, {0, 0, 300, 220}, 96}};
  });
  const uiruntime::ScreenRect expected{0, 24, 300, 200};
  EXPECT_EQ(info.primary().work_area, expected);
  const std::vector<uiruntime::Monitor> monitors = info.monitors();
  ASSERT_FALSE(monitors.empty());
  EXPECT_EQ(monitors.front().work_area, expected);
  EXPECT_EQ(monitors.front().bounds, uiruntime::QtScreenInfo().primary().bounds);

  // A monitor the records do not name keeps Qt's.
  runner::ManagerScreenInfo unnamed([] { return std::vector<runner::MonitorRecord>{}; });
  EXPECT_EQ(unnamed.primary(), uiruntime::QtScreenInfo().primary());
}

}  // namespace
