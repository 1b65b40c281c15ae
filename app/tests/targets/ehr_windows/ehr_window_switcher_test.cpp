#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/targets/ehr_windows/ehr_window_switcher.h"
#include "app/tests/store/db/support/run_task.h"
#include "app/tests/targets/ehr_windows/switcher_rig.h"

namespace app::test {
namespace {

using uiruntime::ChannelList;
using uiruntime::ChannelValue;
using uiruntime::MethodResult;

MethodResult names(std::vector<std::string> list) {
  ChannelList out;
  for (std::string& name : list) out.emplace_back(std::move(name));
  return MethodResult::success(ChannelValue(std::move(out)));
}

SiteEhrProfile profileOf(std::vector<Text> names) {
  return SiteEhrProfile::fromTypeNames(names, QStringLiteral("https://athena.example.org/login"));
}

TEST(EhrWindowSwitcher, RunsThePlanUntilAStepWorks) {
  struct Case {
    const char* label;
    std::vector<Text> ehrTypes;
    std::optional<std::string> defaultBrowser;
    std::vector<std::optional<MethodResult>> replies;
    std::vector<std::string> methods;
    std::vector<std::string> lines;
    int minimized;
    std::size_t launched;
  };
  const std::vector<Case> cases = {
      {"the viewer comes forward at once",
       {U"ATHENA", U"MEDITECH"},
       "chrome.exe",
       {names({"wfica64.exe"}), names({"chrome.exe"}), MethodResult::success(ChannelValue("wfica64.exe"))},
       {"findRunningApps", "findAppsWithOpenWindows", "bringAppWindowForward"},
       {"Brought wfica64.exe forward for the EHR tour"},
       0,
       0},
      {"an empty answer and a lost call move on to the next browser step",
       {U"ATHENA", U"MEDITECH"},
       "chrome.exe",
       {names({}), names({"chrome.exe"}), MethodResult::success(ChannelValue("")), std::nullopt,
        MethodResult::success(ChannelValue("chrome.exe"))},
       {"findRunningApps", "findAppsWithOpenWindows", "bringAppWindowForward", "bringAppWindowForward",
        "bringAppWindowForward"},
       {"Brought chrome.exe forward for the EHR tour"},
       0,
       0},
      {"scans the desktop program fails lead to the sign-in page",
       {U"athena_one"},
       std::nullopt,
       {MethodResult::error("platform", "no scan"), MethodResult::error("platform", "no scan")},
       {"findRunningApps", "findAppsWithOpenWindows"},
       {"Opened the EHR sign-in page in the default browser"},
       1,
       1},
      {"no default browser window opens: the final minimise",
       {U"ATHENA", U"MEDITECH"},
       std::nullopt,
       {names({}), names({}), MethodResult::success(ChannelValue(false))},
       {"findRunningApps", "findAppsWithOpenWindows", "openDefaultBrowserWindow"},
       {"No EHR window to bring forward; minimizing Ovelin"},
       1,
       0},
      {"an empty plan ends with the minimise line",
       {U"EPIC"},
       std::nullopt,
       {names({}), names({})},
       {"findRunningApps", "findAppsWithOpenWindows"},
       {"No EHR window to bring forward; minimizing Ovelin"},
       1,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    SwitcherRig rig;
    rig.defaultBrowser = c.defaultBrowser;
    for (const auto& reply : c.replies) rig.channel.replies.push_back(reply);
    runTask(rig.switcher.bringEhrForward(profileOf(c.ehrTypes)));
    EXPECT_EQ(rig.methods(), c.methods);
    EXPECT_EQ(rig.lines(), c.lines);
    EXPECT_EQ(rig.minimized, c.minimized);
    EXPECT_EQ(rig.launcher.launched().size(), c.launched);
  }
}

TEST(EhrWindowSwitcher, TheScansAskForTheViewersProgramsAndBrowsersAndTheBringForwardItsOptions) {
  SwitcherRig rig;
  rig.defaultBrowser = "chrome.exe";
  rig.channel.replies = {names({"wfica64.exe"}), names({"chrome.exe"}), MethodResult::success(ChannelValue(""))};
  rig.channel.replies.push_back(MethodResult::success(ChannelValue("chrome.exe")));
  runTask(rig.switcher.bringEhrForward(profileOf({U"MEDITECH"})));
  ASSERT_EQ(rig.channel.calls.size(), 4u);
  const auto listOf = [](const ChannelValue& value) {
    std::vector<std::string> out;
    if (const ChannelList* list = value.list()) {
      for (const ChannelValue& item : *list) out.push_back(item.string() ? *item.string() : "?");
    }
    return out;
  };
  const std::vector<std::string> running = listOf(rig.channel.calls[0].arguments);
  EXPECT_EQ(running.front(), "eclinicalworks");
  EXPECT_NE(std::find(running.begin(), running.end(), "wfica"), running.end());
  const std::vector<std::string> browsers = listOf(rig.channel.calls[1].arguments);
  EXPECT_NE(std::find(browsers.begin(), browsers.end(), "chromium"), browsers.end());
  const uiruntime::ChannelMap* viewer = rig.channel.calls[2].arguments.map();
  ASSERT_NE(viewer, nullptr);
  EXPECT_EQ(listOf(*viewer->find("exes")), (std::vector<std::string>{"wfica64.exe"}));
  EXPECT_EQ(*viewer->find("preferLastExternal"), ChannelValue(false));
  const uiruntime::ChannelMap* lastUsed = rig.channel.calls[3].arguments.map();
  ASSERT_NE(lastUsed, nullptr);
  EXPECT_EQ(*lastUsed->find("preferLastExternal"), ChannelValue(true));
}

TEST(RegistryReader, DisabledOrWithoutAQueryItAnswersNone) {
  int asked = 0;
  const auto query = [&asked]() -> QCoro::Task<std::optional<std::string>> {
    ++asked;
    co_return std::string("firefox");
  };
  RegistryReader disabled(false, query);
  EXPECT_EQ(runTask(disabled.defaultBrowserExe()), std::nullopt);
  EXPECT_EQ(asked, 0);
  RegistryReader bare;
  EXPECT_EQ(runTask(bare.defaultBrowserExe()), std::nullopt);
  RegistryReader enabled(true, query);
  EXPECT_EQ(runTask(enabled.defaultBrowserExe()), std::optional<std::string>("firefox"));
}

}  // namespace
}  // namespace app::test
