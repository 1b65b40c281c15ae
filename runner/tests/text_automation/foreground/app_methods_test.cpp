#include <unistd.h>

#include <gtest/gtest.h>

#include "runner/tests/text_automation/fakes/automation_fixture.h"
#include "runner/text_automation/foreground/foreground_apps.h"
#include "runner/text_automation/foreground/process_executables.h"
#include "runner/text_automation/foreground/window_identity.h"

namespace runner::text_automation {
namespace {

using testing::AutomationFixture;
using uiruntime::ChannelList;
using uiruntime::ChannelMap;
using uiruntime::ChannelValue;

constexpr WindowId kMain = 0x100, kOverlay = 0x200, kChart = 0x300, kBrowser = 0x400, kPalette = 0x500;

ChannelValue Strings(std::initializer_list<const char*> names) {
  ChannelList list;
  for (const char* name : names) list.emplace_back(name);
  return list;
}

// The program's own windows and two applications' windows, the browser's
// tool palette among them.
class ForegroundApps : public ::testing::Test {
 protected:
  ForegroundApps() {
    f.windows.addWindow(kMain, ::getpid(), "Ovelin Dareduziv");
    f.windows.addWindow(kOverlay, ::getpid(), "overlay");
    f.windows.addWindow(kChart, 4242, "Visit 12/03/2024, page 2");
    f.windows.addWindow(kBrowser, 5151, "Portal");
    f.windows.addWindow(kPalette, 6161, "Palette");
    f.windows.setUserFacing(kPalette, false);
    f.windows.setExecutable(4242, "/usr/bin/Chart-Viewer");
    f.windows.setExecutable(5151, "/usr/lib/chromium/chromium");
    f.windows.setExecutable(6161, "/usr/bin/painter");
    f.windows.setExecutable(::getpid(), "/opt/ovelin/" + GetSelfExeName());
    f.context.target.main_window = kMain;
    f.seams.overlay.overlay_window = kOverlay;
  }
  AutomationFixture f;
};

TEST_F(ForegroundApps, NamesTheApplicationInFrontAndItsWindow) {
  f.windows.setActive(kChart);
  EXPECT_EQ(f.call("getForegroundAppExe").value(), "Chart-Viewer");
  const uiruntime::MethodResult identity = f.call("getForegroundApp");
  const ChannelMap* map = identity.value().map();
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(*map->find("exe"), "Chart-Viewer");
  EXPECT_EQ(*map->find("documentKey"), TitleDocumentKey("Visit 12/03/2024, page 2"));
  EXPECT_EQ(*map->find("titleShape"), "w 9/9/9, w 9");
  EXPECT_EQ(*map->find("windowId"), "0x300");

  // A title is read as the system's 512-unit buffer holds it: 511 units,
  // a character of two units cut at the end to U+FFFD.
  const std::string long_title = std::string(510, 'a') + "\U0001F600" + " and the rest of a very long title";
  f.windows.addWindow(0x800, 4242, long_title);
  f.windows.setActive(0x800);
  EXPECT_EQ(*f.call("getForegroundApp").value().map()->find("documentKey"),
            TitleDocumentKey(std::string(510, 'a') + "\uFFFD"));
  f.windows.addWindow(0x801, 4242, std::string(511, 'b') + "c");
  f.windows.setActive(0x801);
  EXPECT_EQ(*f.call("getForegroundApp").value().map()->find("documentKey"), TitleDocumentKey(std::string(511, 'b')));

  // The program's own window in front: four empty strings, and the
  // anchored name is the remembered target's.
  f.windows.setActive(kMain);
  f.context.target.saved_window = kBrowser;
  EXPECT_EQ(f.call("getForegroundApp").value(),
            ChannelValue(ChannelMap{{"exe", ""}, {"documentKey", ""}, {"titleShape", ""}, {"windowId", ""}}));
  EXPECT_EQ(f.call("getAnchoredForegroundAppExe").value(), "chromium");
}

TEST_F(ForegroundApps, WhatCannotBeReadIsUnknown) {
  f.windows.setActive(std::nullopt);
  EXPECT_EQ(f.call("getForegroundAppExe").value(), "unknown");
  EXPECT_EQ(f.call("getAnchoredForegroundAppExe").value(), "");
  // The process went away, then the window's properties went with the
  // window, between the reads.
  f.windows.setActive(kChart);
  f.windows.failCalls("executableOf");
  EXPECT_EQ(f.call("getForegroundAppExe").value(), "unknown");
  f.windows.failCalls("executableOf", false);
  f.windows.failCalls("windowPid");
  EXPECT_EQ(f.call("getForegroundAppExe").value(), "unknown");
  f.windows.failCalls("windowPid", false);
  f.windows.failCalls("windowTitle");
  const uiruntime::MethodResult identity = f.call("getForegroundApp");
  EXPECT_EQ(*identity.value().map()->find("documentKey"), "");
  EXPECT_EQ(*identity.value().map()->find("exe"), "Chart-Viewer");
  // The saved target is this program: the foreground is asked instead.
  f.windows.failCalls("windowTitle", false);
  f.windows.addWindow(0x600, ::getpid(), "dialog");
  f.context.target.saved_window = 0x600;
  EXPECT_EQ(f.call("getAnchoredForegroundAppExe").value(), "Chart-Viewer");
}

TEST_F(ForegroundApps, RunningAppsAndOpenWindowsAreNamedOnce) {
  const std::string self = GetSelfExeName();
  std::string upper = self;
  for (char& c : upper) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  ChannelList asked{ChannelValue(upper), ChannelValue(7), ChannelValue("no-such-program-here")};
  EXPECT_EQ(f.call("findRunningApps", asked).value(), ChannelValue(ChannelList{ChannelValue(self)}));
  EXPECT_EQ(f.call("findRunningApps", ChannelMap{{"exes", asked}}).value(), ChannelValue(ChannelList{}));

  // Named in the windows' stacking order, the topmost first.
  f.windows.addWindow(0x700, 5151, "Second portal window");
  EXPECT_EQ(f.call("findAppsWithOpenWindows", Strings({"CHROMIUM", "painter", "chart-viewer"})).value(),
            ChannelValue(ChannelList{ChannelValue("chromium"), ChannelValue("chart-viewer")}));
  f.windows.activate(kChart, std::chrono::milliseconds::zero());
  EXPECT_EQ(f.call("findAppsWithOpenWindows", Strings({"CHROMIUM", "painter", "chart-viewer"})).value(),
            ChannelValue(ChannelList{ChannelValue("chart-viewer"), ChannelValue("chromium")}));
  // This program's own windows never count.
  EXPECT_EQ(f.call("findAppsWithOpenWindows", Strings({self.c_str()})).value(), ChannelValue(ChannelList{}));
  EXPECT_EQ(f.call("findAppsWithOpenWindows", Strings({})).value(), ChannelValue(ChannelList{}));
}

TEST_F(ForegroundApps, BringsAMatchingWindowForwardAndReadsItBack) {
  f.windows.setActive(kMain);
  EXPECT_EQ(f.call("bringAppWindowForward", ChannelMap{{"exes", Strings({"chromium"})}}).value(), "chromium");
  EXPECT_EQ(f.windows.activeWindow(), kBrowser);
  EXPECT_EQ(f.windows.minimized(), (std::vector<WindowId>{kMain}));

  // preferLastExternal: only the remembered target, no search.
  f.context.target.saved_window = kChart;
  EXPECT_EQ(f.call("bringAppWindowForward",
                   ChannelMap{{"exes", Strings({"chromium"})}, {"preferLastExternal", true}})
                .value(),
            "");
  EXPECT_EQ(f.call("bringAppWindowForward",
                   ChannelMap{{"exes", Strings({"chart-viewer"})}, {"preferLastExternal", true}})
                .value(),
            "chart-viewer");

  // A window that does not come to the front is not named, and the main
  // window stays.
  f.windows.setActive(kMain);
  f.windows.refuseActivation();
  EXPECT_EQ(f.call("bringAppWindowForward", ChannelMap{{"exes", Strings({"chromium"})}}).value(), "");
  EXPECT_EQ(f.windows.minimized().size(), 2u);
  EXPECT_EQ(f.call("bringAppWindowForward", ChannelMap{{"exes", Strings({"painter"})}}).value(), "");
  EXPECT_EQ(f.call("bringAppWindowForward", ChannelValue("chromium")).value(), "");
}

TEST_F(ForegroundApps, TheTopmostMatchingWindowIsTheOneBroughtForward) {
  f.windows.addWindow(0x700, 5151, "Second portal window");
  // The older browser window was in front more recently.
  ASSERT_TRUE(f.windows.activate(0x700, std::chrono::milliseconds(0)));
  ASSERT_TRUE(f.windows.activate(kBrowser, std::chrono::milliseconds(0)));
  ASSERT_TRUE(f.windows.activate(0x700, std::chrono::milliseconds(0)));
  ASSERT_TRUE(f.windows.activate(kMain, std::chrono::milliseconds(0)));
  EXPECT_EQ(f.call("bringAppWindowForward", ChannelMap{{"exes", Strings({"chromium"})}}).value(), "chromium");
  EXPECT_EQ(f.windows.activeWindow(), 0x700u);
}

TEST_F(ForegroundApps, CollectStopsTheSamplerAndEmptiesIt) {
  f.windows.setActive(kChart);
  EXPECT_EQ(f.call("startForegroundAppPolling").value(), true);
  const uiruntime::MethodResult samples = f.call("collectForegroundAppSamples");
  ASSERT_NE(samples.value().map(), nullptr);
  for (const auto& entry : samples.value().map()->entries()) EXPECT_EQ(entry.key, "Chart-Viewer");
  EXPECT_EQ(f.call("collectForegroundAppSamples").value(), ChannelValue(ChannelMap{}));
}

}  // namespace
}  // namespace runner::text_automation
