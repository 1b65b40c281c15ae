// The history screen's reading of the view model: the list's bodies, the
// tiles, the footers and the rows, with cards marked new only for
// sessions that appear while the list is shown under the same filter.
#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/history/history_formats.h"
#include "app/history/history_screen_model.h"
#include "app/history/history_week_picker.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/history/fakes/held_history_repo.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

// Wednesday 2025-03-12 15:00, the day `at` counts back from.
class WednesdayClock final : public WallClock {
 public:
  // The count is in microseconds, hence the seconds times a million. It reads as 15:00 under the
  // UTC zone the rig sets.
  TimePoint now() const override { return TimePoint::local(1741791600LL * 1000000LL); }
};

// The order of members matters: `history` and `screen` hold references to the members above them,
// so they are built after those and destroyed before them.
struct ScreenRig : TzUtc {
  // The view model asks for its first page by itself. Waiting for that ask means a test can answer
  // or fail it at once.
  ScreenRig() { EXPECT_TRUE(waitUntil([&] { return repo.asks.size() == 1; })); }
  // Collects ids in list order. An item without an `isNew` value, as a header may be, reads as
  // false and is skipped.
  QStringList newIds() const {
    QStringList out;
    for (const QVariant& item : screen.items()) {
      const QVariantMap row = item.toMap();
      if (row.value("isNew").toBool()) out << row.value("id").toString();
    }
    return out;
  }

  HeldHistoryRepo repo;
  RecordedLogging logging;
  QtScheduler scheduler;
  DetachedTasks tasks;
  WednesdayClock clock;
  HistoryViewModel history{repo, logging.service, scheduler, tasks};
  std::vector<std::string> errors;
  HistoryScreenModel screen{history, clock, tasks,
                            [this](const std::string& title, const std::string& message) { errors.push_back(title + " | " + message); }};
};

// One screen is carried through all the steps, so each step builds on the one before.
// `asks.size()` grows by one per request, and waiting for it makes sure there is a request to
// answer.
TEST(HistoryScreenModel, BodiesTilesAndFooters) {
  ScreenRig rig;
  EXPECT_EQ(rig.screen.body(), "loading");
  EXPECT_FALSE(rig.screen.showStats());
  rig.repo.fail("Server error");
  ASSERT_TRUE(waitUntil([&] { return rig.screen.body() == "error"; }));
  EXPECT_EQ(rig.screen.errorText(), "Server error");

  rig.history.refresh();
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 2; }));
  rig.repo.answer({}, 0);
  ASSERT_TRUE(waitUntil([&] { return rig.screen.body() == "empty"; }));

  // Fifty sessions of the days before today, of 120.
  rig.history.refresh();
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 3; }));
  // Five sessions a day from yesterday back: ten days, March 11 to March 2. None falls on today,
  // which is why the words and time tiles read zero below while the dictations tile counts
  // everything loaded.
  std::vector<DareduzivSession> page = run("p", 50, 1, 5);
  rig.repo.answer(page, 120);
  ASSERT_TRUE(waitUntil([&] { return rig.screen.body() == "list"; }));
  EXPECT_TRUE(rig.screen.showStats());
  EXPECT_EQ(rig.screen.dictationsTile(), "50 of 120");
  EXPECT_EQ(rig.screen.wordsTile(), "0 words") << "no dictation today";
  EXPECT_EQ(rig.screen.timeTile(), "0 minutes");
  EXPECT_EQ(rig.screen.footer(), "space");
  const QVariantMap header = rig.screen.items().front().toMap();
  EXPECT_EQ(header.value("label").toString(), "Mar 11th, Yesterday");
  EXPECT_EQ(header.value("count").toString(), QStringLiteral("\u00b7 5 dictations"));
  EXPECT_EQ(rig.screen.items().size(), 60) << "ten headers and fifty rows";
  // Scrolled near the end: the next page; its failure is told.
  rig.screen.onScroll(800, 1300);
  EXPECT_EQ(rig.repo.asks.size(), 3u) << "more than 480 px from the end";
  // 1300 - 820 is exactly 480, so the limit itself counts as near the end; 800 left 500 and asked
  // nothing.
  rig.screen.onScroll(820, 1300);
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 4; }));
  EXPECT_EQ(rig.repo.asks[3].offset, 50);
  rig.repo.fail("Network error. Please check your connection.");
  ASSERT_TRUE(waitUntil([&] { return !rig.errors.empty(); }));
  EXPECT_EQ(rig.errors[0], "Could not load more history | Network error. Please check your connection.");

  // The week of 2025-02-03 is older than every loaded day: the list seeks.
  rig.tasks.spawn([&]() -> QCoro::Task<> {
    // Spawned rather than run to its end, so that the test can look at the seeking state while the
    // request is held.
    co_await rig.history.setDateFilter(pickedWeekFilter(WeekPickerState(localMidnight(QDate(2025, 2, 3)), QDate(2025, 3, 12)).result()));
  });
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 5; }));
  EXPECT_EQ(rig.screen.body(), "seeking");
  EXPECT_EQ(rig.screen.footer(), "spinner");
  // An empty page ends the seek even though the total still says 120; the fifty sessions loaded
  // before are kept and counted in the footer.
  rig.repo.answer({}, 120);
  ASSERT_TRUE(waitUntil([&] { return rig.screen.body() == "emptyRange"; }));
  EXPECT_EQ(rig.screen.footer(), "text");
  EXPECT_EQ(rig.screen.footerText(), "Loaded 50 of 120");
}

TEST(HistoryScreenModel, CardsAreNewOnlyForSessionsThatAppearWhileShown) {
  ScreenRig rig;
  rig.repo.answer(run("p", 3, 1), 3);
  ASSERT_TRUE(waitUntil([&] { return rig.screen.body() == "list"; }));
  EXPECT_TRUE(rig.newIds().isEmpty()) << "the first list animates nothing";
  EXPECT_EQ(rig.screen.footerText(), "End of history");

  rig.history.refresh();
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 2; }));
  std::vector<DareduzivSession> fresh = run("p", 3, 1);
  // Put first because the list is newest first. The three "p" ids come back unchanged, so they
  // must not be marked again.
  fresh.insert(fresh.begin(), at("just-now", 0, 14, 5000, U"A new note"));
  rig.repo.answer(fresh, 4);
  // Four sessions on four different days: four headers and four rows.
  ASSERT_TRUE(waitUntil([&] { return rig.screen.items().size() == 8; }));
  EXPECT_EQ(rig.newIds(), QStringList{"just-now"});
  // Item 0 is today's header, so the new session's row is item 1.
  const QVariantMap row = rig.screen.items()[1].toMap();
  EXPECT_EQ(row.value("time").toString(), "2:00 PM");
  EXPECT_EQ(row.value("preview").toString(), "A new note");

  // A filter change animates nothing.
  runTask(rig.history.setDateFilter(thisWeekFilter(rig.clock.now())));
  // "just-now" is of this week and still listed, so its mark is gone because the filter changed,
  // not because the row left.
  EXPECT_TRUE(rig.newIds().isEmpty());
}

}  // namespace
}  // namespace app::test
