#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/account/account_screen_hooks.h"
#include "app/core/time/detached_tasks.h"
#include "app/history/history_paging.h"

namespace {

using app::AccountSettingsTab;
using app::ScrollPositionMetrics;

TEST(HistoryPagingTest, AsksForTheNextPageWithin480PxOfTheEnd) {
  struct Case {
    std::optional<ScrollPositionMetrics> position;
    bool wants;
  };
  const std::array cases = {
      Case{ScrollPositionMetrics{1520, 2000}, true},   // exactly 480 before the end
      Case{ScrollPositionMetrics{1519, 2000}, false},  // 481 before
      Case{ScrollPositionMetrics{2000, 2000}, true},
      Case{ScrollPositionMetrics{0, 100}, true},  // a short list is inside the band at once
      Case{std::nullopt, false},                  // no attached position
  };
  for (const Case& c : cases) {
    EXPECT_EQ(app::historyWantsNextPage(c.position), c.wants) << (c.position ? c.position->offset : -1);
  }
}

TEST(HistoryPagingTest, EveryNotificationInTheBandAsksAndAFailureShowsTheSnackbarWhileMounted) {
  app::DetachedTasks tasks;
  int loads = 0;
  bool fail = false;
  bool mounted = true;
  std::vector<std::string> errors;
  app::HistoryPaging paging(
      [&]() -> QCoro::Task<> {
        ++loads;
        if (fail) throw std::runtime_error("server unavailable");
        co_return;
      },
      [&](const std::string& title, const std::string& message) { errors.push_back(title + ": " + message); },
      [&] { return mounted; }, tasks);

  paging.onScroll(ScrollPositionMetrics{1600, 2000});
  paging.onScroll(ScrollPositionMetrics{1700, 2000});
  paging.onScroll(ScrollPositionMetrics{100, 2000});
  EXPECT_EQ(loads, 2);
  EXPECT_TRUE(errors.empty());

  fail = true;
  paging.onScroll(ScrollPositionMetrics{1600, 2000});
  EXPECT_EQ(errors, std::vector<std::string>{"Could not load more history: server unavailable"});
  mounted = false;
  paging.onScroll(ScrollPositionMetrics{1600, 2000});
  EXPECT_EQ(errors.size(), 1u);
}

TEST(AccountScreenHooksTest, TheSectionFollowsTheTabTowardSetupOrAdvancedOnly) {
  EXPECT_EQ(app::accountSectionFromTab(std::nullopt), AccountSettingsTab::profile);
  EXPECT_EQ(app::accountSectionFromTab("bogus"), AccountSettingsTab::profile);
  EXPECT_EQ(app::accountSectionFromTab("setup"), AccountSettingsTab::setup);

  app::AccountSectionFollower follower(std::nullopt);
  EXPECT_EQ(follower.section(), AccountSettingsTab::profile);
  follower.rebuiltWithTab("advanced");
  EXPECT_EQ(follower.section(), AccountSettingsTab::advanced);
  follower.rebuiltWithTab("profile");
  EXPECT_EQ(follower.section(), AccountSettingsTab::advanced);
  follower.select(AccountSettingsTab::setup);
  follower.rebuiltWithTab("profile");  // no change of the tab value
  EXPECT_EQ(follower.section(), AccountSettingsTab::setup);
  follower.rebuiltWithTab("advanced");
  EXPECT_EQ(follower.section(), AccountSettingsTab::advanced);
}

}  // namespace
