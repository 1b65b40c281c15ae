// The history view model over a repository whose pages the test hands out
// one by one: paging, the busy guards, the merge of a same-day page, the
// week seek, its clear, and a reload while an older page is still on its
// way (that page is dropped, never merged into the new list).
#include <cstdlib>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/engine_link/one_shot.h"
#include "app/history/history_formats.h"
#include "app/history/history_view_model.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/history/fakes/held_history_repo.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

struct VmRig : TzUtc {
  VmRig() { EXPECT_TRUE(waitUntil([&] { return repo.asks.size() == 1; })) << "the first load starts by itself"; }
  std::vector<std::string> ids() const {
    std::vector<std::string> out;
    for (const HistoryDayGroup& g : vm.state()->dayGroups)
      for (const DareduzivSession& s : g->sessions) out.push_back(toUtf8(s->sessionId));
    return out;
  }
  HistoryDateFilter week(int mondayDaysBack) {
    const TimePoint monday = localMidnight(localDay(at("x", mondayDaysBack)->timestamp));
    const TimePoint sunday = localMidnight(localDay(at("x", mondayDaysBack - 6)->timestamp));
    return HistoryDateFilter({.start = monday, .end = sunday, .label = U"week"});
  }

  HeldHistoryRepo repo;
  RecordedLogging logging;
  QtScheduler scheduler;
  DetachedTasks tasks;
  HistoryViewModel vm{repo, logging.service, scheduler, tasks};
};

TEST(HistoryGrouping, GroupsByLocalDayNewestFirstAndMergesTheOldestDay) {
  TzUtc utc;
  const std::vector<DareduzivSession> sessions = {at("a", 1, 9), at("b", 0, 8), at("c", 1, 15), at("d", 0, 18)};
  const List<HistoryDayGroup> groups = groupSessionsByDay(sessions);
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(toUtf8(groups[0]->sessions[0]->sessionId), "d");
  EXPECT_EQ(toUtf8(groups[0]->sessions[1]->sessionId), "b");
  EXPECT_EQ(toUtf8(groups[1]->sessions[0]->sessionId), "c");
  EXPECT_EQ(groups[1]->day, localMidnight(QDate(2025, 3, 11)));

  // A page whose newest day is the oldest shown: one id replaces, one joins;
  // a later day of the page is dropped, an older one appended.
  DareduzivSession replaced = at("a", 1, 9, 777);
  const List<HistoryDayGroup> merged =
      mergePage(groups, std::vector<DareduzivSession>{at("late", 0, 23), replaced, at("e", 1, 11), at("f", 2)});
  ASSERT_EQ(merged.size(), 3u);
  ASSERT_EQ(merged[1]->sessions.size(), 3u);
  EXPECT_EQ(toUtf8(merged[1]->sessions[0]->sessionId), "c");
  EXPECT_EQ(toUtf8(merged[1]->sessions[1]->sessionId), "e");
  EXPECT_EQ(merged[1]->sessions[2]->durationMs, 777);
  EXPECT_EQ(merged[0]->sessions.size(), 2u) << "the page's later day is dropped";
  EXPECT_EQ(toUtf8(merged[2]->sessions[0]->sessionId), "f");
}

TEST(HistoryGrouping, FilterKeepsBothEndsOfTheWeek) {
  TzUtc utc;
  // 2025-03-05, 06, 12 and 13.
  const std::vector<DareduzivSession> sessions = {at("13", -1), at("12", 0), at("6", 6), at("5", 7)};
  HistoryStateFields fields{.dayGroups = groupSessionsByDay(sessions)};
  fields.dateFilter = HistoryDateFilter(
      {.start = localMidnight(QDate(2025, 3, 6)), .end = localMidnight(QDate(2025, 3, 12)), .label = U""});
  const List<HistoryDayGroup> kept = filteredDayGroups(HistoryState(fields));
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(localDay(kept[0]->day), QDate(2025, 3, 12));
  EXPECT_EQ(localDay(kept[1]->day), QDate(2025, 3, 6));
  EXPECT_EQ(durationOnDay(HistoryState(fields), at("x", 0)->timestamp), 1000);
  EXPECT_EQ(totalDurationMs(HistoryState(fields)), 4000);
}

TEST(HistoryViewModel, PagesOfFiftyAndTheBusyGuards) {
  VmRig rig;
  EXPECT_TRUE(rig.vm.state()->isLoading);
  rig.repo.answer(run("p", 50, 0, 5), 51);
  ASSERT_TRUE(waitUntil([&] { return !rig.vm.state()->isLoading; }));
  EXPECT_TRUE(rig.vm.state()->hasMore) << "50 of 51";
  EXPECT_EQ(rig.repo.asks[0].limit, 50);

  rig.tasks.spawn([&]() -> QCoro::Task<> { co_await rig.vm.loadMore(); });
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 2; }));
  EXPECT_EQ(rig.repo.asks[1].offset, 50);
  EXPECT_TRUE(rig.vm.state()->isLoadingMore);
  // A second ask while one runs sends nothing.
  runTask(rig.vm.loadMore());
  EXPECT_EQ(rig.repo.asks.size(), 2u);
  // An empty later page ends the paging even below the total.
  rig.repo.answer({}, 60);
  ASSERT_TRUE(waitUntil([&] { return !rig.vm.state()->isLoadingMore; }));
  EXPECT_FALSE(rig.vm.state()->hasMore);
  EXPECT_EQ(rig.vm.state()->totalSessions, 60);
}

TEST(HistoryViewModel, AFirstPageOfAllSessionsHasNoMoreAndAFailedOneKeepsTheList) {
  VmRig rig;
  rig.repo.answer(run("p", 50, 0), 50);
  ASSERT_TRUE(waitUntil([&] { return !rig.vm.state()->isLoading; }));
  EXPECT_FALSE(rig.vm.state()->hasMore);
  rig.vm.refresh();
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 2; }));
  EXPECT_FALSE(rig.vm.state()->isLoading) << "a refresh over a loaded list is silent";
  rig.repo.fail("Network error. Please check your connection.");
  ASSERT_TRUE(waitUntil([&] { return rig.vm.state()->error.has_value(); }));
  EXPECT_EQ(toUtf8(*rig.vm.state()->error), "Network error. Please check your connection.");
  EXPECT_EQ(rig.ids().size(), 50u);
}

TEST(HistoryViewModel, AReloadDropsTheNextPageAskedBeforeIt) {
  VmRig rig;
  rig.repo.answer(run("old", 50, 0), 120);
  ASSERT_TRUE(waitUntil([&] { return !rig.vm.state()->isLoading; }));
  rig.tasks.spawn([&]() -> QCoro::Task<> { co_await rig.vm.loadMore(); });
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 2; }));
  // A dictation was saved: the list reloads while offset 50 is on its way.
  rig.vm.refresh();
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 3; }));
  std::vector<DareduzivSession> fresh = run("old", 50, 0);
  fresh.insert(fresh.begin(), at("new", 0, 23));
  fresh.pop_back();
  rig.repo.answerAt(2, fresh, 121);
  ASSERT_TRUE(waitUntil([&] { return rig.ids().front() == "new"; }));
  // The older page lands now: it is dropped, not merged.
  rig.repo.answerAt(1, run("older", 50, 50), 120);
  ASSERT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
  EXPECT_EQ(rig.ids().size(), 50u);
  EXPECT_FALSE(rig.vm.state()->isLoadingMore);
  EXPECT_TRUE(rig.vm.state()->hasMore);
}

TEST(HistoryViewModel, ANextPageAskedDuringASilentRefreshIsDroppedNotMergedPastAGap) {
  VmRig rig;
  rig.repo.answer(run("a", 50, 0), 200);
  ASSERT_TRUE(waitUntil([&] { return !rig.vm.state()->isLoading; }));
  rig.tasks.spawn([&]() -> QCoro::Task<> { co_await rig.vm.loadMore(); });
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 2; }));
  rig.repo.answer(run("b", 50, 50), 200);
  ASSERT_TRUE(waitUntil([&] { return rig.ids().size() == 100u && !rig.vm.state()->isLoadingMore; }));

  // Sessions are shown, so the refresh shows no loading state and the
  // user's scroll asks for offset 100 while the first page reloads.
  rig.vm.refresh();
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 3; }));
  ASSERT_FALSE(rig.vm.state()->isLoading);
  rig.tasks.spawn([&]() -> QCoro::Task<> { co_await rig.vm.loadMore(); });
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 4; }));
  EXPECT_EQ(rig.repo.asks[3].offset, 100);
  rig.repo.answerAt(2, run("a", 50, 0), 200);
  ASSERT_TRUE(waitUntil([&] { return rig.ids().size() == 50u; }));
  rig.repo.answerAt(3, run("c", 50, 100), 200);
  ASSERT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
  // Sessions 50 to 99 would be missing between the two pages.
  EXPECT_EQ(rig.ids().size(), 50u);
  EXPECT_FALSE(rig.vm.state()->isLoadingMore);
  EXPECT_TRUE(rig.vm.state()->hasMore);
  rig.tasks.spawn([&]() -> QCoro::Task<> { co_await rig.vm.loadMore(); });
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 5; }));
  EXPECT_EQ(rig.repo.asks[4].offset, 50);
  rig.repo.answerAt(4, run("b", 50, 50), 200);
  ASSERT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
}

TEST(HistoryViewModel, AWeekFilterSeeksOlderPagesOfTwoHundredAndAClearStopsIt) {
  VmRig rig;
  rig.repo.answer(run("p", 50, 0), 1000);
  ASSERT_TRUE(waitUntil([&] { return !rig.vm.state()->isLoading; }));
  // A week already loaded with an older day below it: only the filter changes.
  runTask(rig.vm.setDateFilter(rig.week(9)));
  EXPECT_EQ(rig.repo.asks.size(), 1u);
  EXPECT_FALSE(rig.vm.state()->isSeekingDateFilter);
  ASSERT_TRUE(rig.vm.state()->selectedDate);

  // A week older than every loaded day: pages of 200 until a day before it.
  rig.tasks.spawn([&]() -> QCoro::Task<> { co_await rig.vm.setDateFilter(rig.week(300)); });
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 2; }));
  EXPECT_TRUE(rig.vm.state()->isSeekingDateFilter);
  EXPECT_EQ(rig.repo.asks[1].limit, 200);
  EXPECT_EQ(rig.repo.asks[1].offset, 50);
  rig.repo.answer(run("q", 200, 50), 1000);
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 3; }));
  EXPECT_EQ(rig.repo.asks[2].offset, 250);
  rig.repo.answer(run("r", 200, 250), 1000);
  ASSERT_TRUE(waitUntil([&] { return !rig.vm.state()->isSeekingDateFilter; }));
  EXPECT_EQ(rig.repo.asks.size(), 3u) << "day 449 lies before the week of day 300";

  // A clear during a seek ends it at once; nothing more is fetched.
  rig.tasks.spawn([&]() -> QCoro::Task<> { co_await rig.vm.setDateFilter(rig.week(600)); });
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 4; }));
  rig.vm.clearDateFilter();
  EXPECT_FALSE(rig.vm.state()->isSeekingDateFilter);
  EXPECT_FALSE(rig.vm.state()->dateFilter);
  rig.repo.answer(run("s", 200, 450), 1000);
  ASSERT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
  EXPECT_EQ(rig.repo.asks.size(), 4u);
  EXPECT_EQ(rig.ids().size(), 650u) << "the page it waited for is still merged";
}

// The account signed out: its history goes, with the week filter, and the
// pages still on their way (a next page, a week's seek) are dropped when
// they come; the next load is the next account's alone.
TEST(HistoryViewModel, AClearForgetsTheHistoryAndDropsThePagesOnTheirWay) {
  VmRig rig;
  rig.repo.answer(run("a", 50, 0), 1000);
  ASSERT_TRUE(waitUntil([&] { return !rig.vm.state()->isLoading; }));
  rig.tasks.spawn([&]() -> QCoro::Task<> { co_await rig.vm.setDateFilter(rig.week(300)); });
  ASSERT_TRUE(waitUntil([&] { return rig.repo.waiting() == 1; }));

  rig.vm.clear();
  const HistoryState& cleared = rig.vm.state();
  EXPECT_TRUE(cleared->isLoading);
  EXPECT_TRUE(cleared->dayGroups.empty());
  EXPECT_EQ(cleared->totalSessions, 0);
  EXPECT_FALSE(cleared->hasMore);
  EXPECT_FALSE(cleared->isSeekingDateFilter);
  EXPECT_FALSE(cleared->dateFilter);
  EXPECT_FALSE(cleared->selectedDate);
  rig.repo.answer(run("late", 200, 50), 1000);
  ASSERT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
  EXPECT_TRUE(rig.ids().empty()) << "the last account's page was merged after the clear";
  EXPECT_EQ(rig.repo.asks.size(), 2u) << "the seek went on after the clear";

  rig.vm.refresh();
  ASSERT_TRUE(waitUntil([&] { return rig.repo.waiting() == 1; }));
  rig.repo.answer(run("b", 2, 0), 2);
  ASSERT_TRUE(waitUntil([&] { return !rig.vm.state()->isLoading; }));
  EXPECT_EQ(rig.ids(), (std::vector<std::string>{"b0", "b1"}));
}

}  // namespace
}  // namespace app::test
