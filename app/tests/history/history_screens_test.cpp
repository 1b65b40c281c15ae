// The history's screens beyond the list, without a window: the card's
// preview and rows, the week bar's reading, the home card's latest
// session, the navigation to a session's page (from a row and from a
// search hit picked through the shell's history search), the search
// dialog's typing pause and bodies, the week
// picker's month and taps, the session page's rating row, and the rating
// dialog opened from a card.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/history/history_formats.h"
#include "app/history/history_screen_model.h"
#include "app/history/history_search_dialog_model.h"
#include "app/history/history_week_picker.h"
#include "app/history/session_details_model.h"
#include "app/history/week_picker_model.h"
#include "app/macros/dareduziv_rating_lookup.h"
#include "app/ratings/session_rating_dialogs.h"
#include "app/shell/routing/app_router.h"
#include "app/shell/routing/route_guards.h"
#include "app/shell/search/page_search_dialogs.h"
#include "app/shell/search/search_shortcut_handlers.h"
#include "app/tests/core/fakes/fake_scheduler.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/history/fakes/held_history_repo.h"
#include "app/tests/macros/fakes/kept_toasts.h"
#include "app/tests/ratings/fakes/stored_feedback.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

class WednesdayClock final : public WallClock {
 public:
  TimePoint now() const override { return TimePoint::local(1741791600LL * 1000000LL); }
};

struct Rig : TzUtc {
  Rig() {
    EXPECT_TRUE(waitUntil([&] { return repo.asks.size() == 1; }));
    screen.attach(HistoryScreenServices{
        .scheduler = &scheduler,
        .logging = &logging.service,
        .snackbar = &snackbar,
        .lookup = &lookup,
        .ratingDialogs = &dialogs,
        .push = [this](const std::string& location, std::any extra) { pushed.emplace_back(location, std::move(extra)); },
        .routeSession = [] { return std::optional<HistorySearchHit>(); },
        .openSearch = [this] {
          if (openSearch) openSearch();
        },
    });
  }
  QVariantMap row(const QString& id) const {
    for (const QVariant& item : screen.items()) {
      if (item.toMap().value("id") == id) return item.toMap();
    }
    return {};
  }

  HeldHistoryRepo repo;
  RecordedLogging logging;
  QtScheduler scheduler;
  DetachedTasks tasks;
  WednesdayClock clock;
  KeptToasts toasts;
  AppSnackbar snackbar{toasts, logging.service};
  RatingChain chain{logging.service, snackbar, tasks};
  StoredFeedback& feedback = chain.feedback;
  DareduzivRatingLookup& lookup = chain.lookup;
  SessionRatingDialogs& dialogs = chain.dialogs;
  HistoryViewModel history{repo, logging.service, scheduler, tasks};
  HistoryScreenModel screen{history, clock, tasks, [](const std::string&, const std::string&) {}};
  std::vector<std::pair<std::string, std::any>> pushed;
  // What the page's search control runs.
  std::function<void()> openSearch;
};

class SignedIn final : public StoredLogin {
 public:
  bool hasStoredLogin() override { return true; }
};

TEST(SessionCardPreview, CutAt320AndBeforeALateBlank) {
  struct Case {
    std::size_t length;
    std::optional<std::size_t> blankAt;
    std::size_t shown;
  };
  for (const Case c : {Case{320, 100, 320}, Case{321, 150, 320}, Case{321, 200, 200}, Case{321, 160, 160},
                       Case{500, std::nullopt, 320}, Case{12, 3, 12}}) {
    Text text(c.length, U'a');
    if (c.blankAt) text[*c.blankAt] = U' ';
    EXPECT_EQ(truncatePreview(text).size(), c.shown) << c.length;
  }
  // Lengths in characters, not bytes.
  EXPECT_EQ(truncatePreview(Text(321, U'\u0130')).size(), 320u);
}

TEST(HistoryScreens, RowsWeekBarAndTheLatestSession) {
  Rig rig;
  EXPECT_FALSE(rig.screen.hasLatest()) << "still loading";
  std::vector<DareduzivSession> page = run("p", 3, 1);
  // A start two seconds ahead of the clock (skew) counts as recent.
  page.insert(page.begin(), DareduzivSession({.sessionId = U"ahead", .transcript = U"Ahead",
                                              .timestamp = TimePoint::local((1741791600LL + 2) * 1000000LL),
                                              .durationMs = 61500, .wordCount = 1,
                                              .sentiment = DareduzivSentiment::negative}));
  rig.repo.answer(page, 4);
  ASSERT_TRUE(waitUntil([&] { return rig.screen.body() == "list"; }));
  const QVariantMap ahead = rig.row("ahead");
  EXPECT_EQ(ahead.value("time").toString(), "Just now");
  EXPECT_TRUE(ahead.value("recent").toBool());
  EXPECT_EQ(ahead.value("rating").toString(), "negative");
  EXPECT_EQ(ahead.value("duration").toString(), "1m 2s");
  EXPECT_EQ(ahead.value("words").toString(), "1 word");
  EXPECT_FALSE(rig.row("p0").value("recent").toBool());
  EXPECT_EQ(rig.row("p0").value("rating").toString(), "");
  EXPECT_TRUE(rig.screen.hasLatest());
  EXPECT_EQ(rig.screen.latestTime(), "Just now");
  EXPECT_EQ(rig.screen.latestTranscript(), "Ahead");

  EXPECT_EQ(rig.screen.filterKind(), "all");
  EXPECT_EQ(rig.screen.pickerLabel(), "Pick a week");
  rig.screen.showLastWeek();
  ASSERT_TRUE(waitUntil([&] { return rig.screen.filterKind() == "lastWeek"; }));
  // The picker opens on the filter's week; choosing it gives a picked week.
  rig.screen.openWeekPicker();
  auto* picker = qobject_cast<WeekPickerModel*>(rig.screen.weekPicker());
  ASSERT_NE(picker, nullptr);
  EXPECT_EQ(picker->selectedRange(), QStringLiteral("Mar 3\u20139"));
  rig.screen.closeWeekPicker(true);
  EXPECT_EQ(rig.screen.weekPicker(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return rig.screen.filterKind() == "picked"; }));
  EXPECT_EQ(rig.screen.pickerLabel(), QStringLiteral("Week of Mar 3\u20139"));
  // Closed without a week: nothing changes.
  rig.screen.openWeekPicker();
  rig.screen.closeWeekPicker(false);
  EXPECT_EQ(rig.screen.filterKind(), "picked");
  rig.screen.showAllWeeks();
  EXPECT_EQ(rig.screen.filterKind(), "all");
}

TEST(HistoryScreens, TotalWithoutLoadedGroupsHasNoLatestSession) {
  Rig rig;
  rig.repo.answer({}, 7);
  ASSERT_TRUE(waitUntil([&] { return rig.screen.body() == "empty"; }));
  EXPECT_FALSE(rig.screen.hasLatest());
  EXPECT_EQ(rig.screen.latestTime(), "");
}

TEST(HistoryScreens, ARowAndASearchHitOpenTheSessionPageWithTheirExtras) {
  Rig rig;
  std::vector<DareduzivSession> page = run("p", 2, 1);
  page[1] = at("p1", 2, 12, 1000, U"Knee pain, knee swelling");
  rig.repo.answer(page, 2);
  ASSERT_TRUE(waitUntil([&] { return rig.screen.body() == "list"; }));
  rig.screen.openSession("p1");
  rig.screen.openSession("unknown");
  ASSERT_EQ(rig.pushed.size(), 1u);
  EXPECT_EQ(rig.pushed[0].first, "/dareduziv-history/sessions/p1");
  ASSERT_NE(std::any_cast<DareduzivSession>(&rig.pushed[0].second), nullptr);

  // The page's search control is the shell's history search, as the
  // program wires it: this page's dialog, then the picked hit's session
  // page pushed over the list with its query, so that going back returns
  // to the list.
  SignedIn login;
  AppRouter router(login, rig.logging.service);
  router.go("/dareduziv-history");
  SearchShortcutHandlers shortcuts(router);
  auto dialogs = std::make_shared<PageSearchDialogs>();
  dialogs->setHistory([&rig] { return rig.screen.showSearch(); });
  shortcuts.setDialogs(dialogs);
  rig.openSearch = [&shortcuts] { shortcuts.openHistorySearch(); };

  rig.screen.openSearch();
  auto* search = qobject_cast<HistorySearchDialogModel*>(rig.screen.search());
  ASSERT_NE(search, nullptr);
  search->typed("  knee ");
  ASSERT_TRUE(waitUntil([&] { return search->body() == "list"; }));
  EXPECT_EQ(search->query(), "knee");
  ASSERT_EQ(search->hits().size(), 1);
  EXPECT_EQ(search->hits()[0].toMap().value("title").toString(), QStringLiteral("Mar 10 \u00b7 12:00 PM"));
  rig.screen.closeSearch(0);
  EXPECT_EQ(rig.screen.search(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return router.locationPath() == "/dareduziv-history/sessions/p1"; }));
  ASSERT_NE(router.currentMatch(), nullptr);
  ASSERT_TRUE(router.currentMatch()->session);
  EXPECT_EQ((*router.currentMatch()->session)->sessionId, U"p1");
  EXPECT_EQ(router.currentMatch()->highlightQuery, Text(U"knee"));
  router.pop();
  EXPECT_EQ(router.locationPath(), "/dareduziv-history");
  EXPECT_EQ(rig.pushed.size(), 1u) << "the page pushes nothing of its own";

  // Closed without a hit: nothing is opened, and the next opening starts
  // afresh.
  rig.screen.openSearch();
  search = qobject_cast<HistorySearchDialogModel*>(rig.screen.search());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->body(), "hint");
  search->typed("knee");
  ASSERT_TRUE(waitUntil([&] { return search->body() == "list"; }));
  // Asked again while one is open (its page went without closing it): a
  // new one, from the start.
  rig.screen.openSearch();
  search = qobject_cast<HistorySearchDialogModel*>(rig.screen.search());
  ASSERT_NE(search, nullptr);
  EXPECT_EQ(search->body(), "hint");
  rig.screen.closeSearch(-1);
  EXPECT_EQ(router.locationPath(), "/dareduziv-history");
  EXPECT_EQ(router.stackDepth(router.branchIndex()), 1u);
}

TEST(HistorySearchDialogModel, OneSearchAfterThePauseAndTheBodies) {
  TzUtc tz;
  HeldHistoryRepo repo;
  RecordedLogging logging;
  QtScheduler loop;
  FakeScheduler timers;
  DetachedTasks tasks;
  WednesdayClock clock;
  KeptToasts toasts;
  AppSnackbar snackbar{toasts, logging.service};
  HistoryViewModel history{repo, logging.service, loop, tasks};
  ASSERT_TRUE(waitUntil([&] { return repo.asks.size() == 1; }));
  repo.answer(run("p", 3, 1), 3);
  ASSERT_TRUE(waitUntil([&] { return !history.state()->isLoading; }));
  HistorySearchDialogModel dialog(history, clock, timers, tasks, logging.service, snackbar);
  EXPECT_EQ(dialog.body(), "hint");
  dialog.typed("n");
  timers.advance(std::chrono::milliseconds(100));
  dialog.typed("no");
  timers.advance(std::chrono::milliseconds(100));
  dialog.typed("nothing ");
  timers.advance(std::chrono::milliseconds(219));
  EXPECT_EQ(dialog.query(), "") << "still typing";
  timers.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(waitUntil([&] { return dialog.query() == "nothing"; }));
  ASSERT_TRUE(waitUntil([&] { return dialog.body() == "none"; }));
  EXPECT_FALSE(dialog.canSearchOlder());
  EXPECT_EQ(dialog.noneText(), "No matches in history");
  // Closed: a pending pause searches nothing.
  dialog.typed("note");
  dialog.close();
  timers.advance(std::chrono::milliseconds(220));
  EXPECT_EQ(dialog.query(), "nothing");
}

TEST(WeekPickerModel, MonthTitleRowsAndTaps) {
  TzUtc tz;
  WeekPickerModel picker(std::nullopt, QDate(2025, 3, 12));
  EXPECT_EQ(picker.monthTitle(), "March 2025");
  EXPECT_FALSE(picker.nextMonthEnabled());
  const QVariantList rows = picker.rows();
  ASSERT_EQ(rows.size(), 6) << "Feb 24 to Mar 31";
  EXPECT_EQ(rows[0].toMap().value("days").toList()[0].toMap().value("iso").toString(), "2025-02-24");
  EXPECT_FALSE(rows[0].toMap().value("days").toList()[0].toMap().value("inMonth").toBool());
  EXPECT_TRUE(rows[2].toMap().value("selected").toBool());
  EXPECT_TRUE(rows[2].toMap().value("days").toList()[2].toMap().value("today").toBool());
  EXPECT_FALSE(rows[3].toMap().value("enabled").toBool());
  // A day after this week's Monday's week, and a bad text, change nothing.
  picker.tapDay("2025-03-20");
  picker.tapDay("not a day");
  EXPECT_EQ(picker.selectedRange(), QStringLiteral("Mar 10\u201316"));
  picker.previousMonth();
  EXPECT_EQ(picker.monthTitle(), "February 2025");
  picker.tapDay("2025-02-05");
  EXPECT_EQ(picker.selectedRange(), QStringLiteral("Feb 3\u20139"));
  EXPECT_EQ(toUtf8(picker.result()->label), "Feb 3\u20139");
}

TEST(SessionDetailsModel, MetaQueryAndTheRatingRow) {
  Rig rig;
  rig.repo.answer({}, 0);  // the list's first page, which these rows do not need
  rig.feedback.stored.insert_or_assign(
      U"s1", DareduzivRating({.sessionId = U"s1", .sentiment = DareduzivSentiment::positive, .resolution = U"Fixed in 2.1"}));
  const DareduzivSession session({.sessionId = U"s1", .transcript = U"One",
                                  .timestamp = TimePoint::local((1741737600LL + 300) * 1000000LL),
                                  .durationMs = 61500, .wordCount = 1});
  SessionDetailsModel details(session, U"  knee ", rig.lookup, rig.snackbar, &rig.dialogs);
  EXPECT_EQ(details.dateTime(), "Mar 12, 12:05 AM");
  EXPECT_EQ(details.duration(), "1m 2s");
  EXPECT_EQ(details.words(), "1 word");
  EXPECT_EQ(details.highlightQuery(), "knee");
  ASSERT_TRUE(waitUntil([&] { return details.ratingSentiment() == "positive"; }));
  EXPECT_EQ(details.ratingText(), "You rated this dictation good");
  EXPECT_EQ(details.resolution(), "Fixed in 2.1");
  EXPECT_FALSE(details.ratingFailed());

  // Re-rated from the dialog: the row reads the stored rating again.
  details.rate();
  ASSERT_TRUE(waitUntil([&] { return rig.dialogs.dialog() != nullptr; }));
  auto* dialog = qobject_cast<RateDareduzivDialogModel*>(rig.dialogs.dialog());
  ASSERT_TRUE(dialog->updating());
  dialog->chooseSentiment("negative");
  runTask(dialog->submit(DareduzivFeedbackDraft({.categories = {DareduzivFeedbackCategory::transcriptionIssue}})));
  ASSERT_TRUE(waitUntil([&] { return details.ratingSentiment() == "negative"; }));
  EXPECT_EQ(details.ratingText(), "You rated this dictation needs work");
  EXPECT_EQ(details.resolution(), "");
  EXPECT_EQ(rig.dialogs.ratings().value("s1").toString(), "negative") << "the cards' map";
  ASSERT_TRUE(waitUntil([&] { return rig.dialogs.dialog() == nullptr; }));

  // Opened from the list and its read failing: unrated, with the notice.
  rig.feedback.failing.insert(U"s2");
  SessionDetailsModel failing(DareduzivSession({.sessionId = U"s2"}), std::nullopt, rig.lookup, rig.snackbar,
                              &rig.dialogs);
  EXPECT_EQ(failing.highlightQuery(), "");
  ASSERT_TRUE(waitUntil([&] { return failing.ratingFailed(); }));
  EXPECT_EQ(failing.ratingSentiment(), "");
  EXPECT_EQ(failing.ratingText(), "How was this dictation?");
}

// The page's model belongs to the QML engine, which ends after the
// services: the lookup it listens to may go first.
TEST(SessionDetailsModel, OutlivesTheLookupItListensTo) {
  Rig rig;
  rig.repo.answer({}, 0);  // the list's first page, which these rows do not need
  auto lookup = std::make_unique<DareduzivRatingLookup>(
      [](std::string) -> QCoro::Task<Outcome<std::optional<DareduzivRating>>> {
        co_return std::optional<DareduzivRating>();
      },
      rig.tasks);
  auto details = std::make_unique<SessionDetailsModel>(DareduzivSession({.sessionId = U"s1"}), std::nullopt,
                                                       *lookup, rig.snackbar, &rig.dialogs);
  ASSERT_TRUE(waitUntil([&] { return details->ratingText() == "How was this dictation?"; }));
  lookup.reset();
  // Re-rated meanwhile: nothing is read from the lookup that is gone.
  emit rig.dialogs.rated("s1");
  details.reset();
}

TEST(SessionRatingDialogs, AFailedLookupIsLoggedAndTheDialogOpensWithoutARating) {
  Rig rig;
  rig.repo.answer({}, 0);  // the list's first page, which these rows do not need
  rig.feedback.failing.insert(U"s9");
  rig.dialogs.rate("s9", "SessionCard");
  ASSERT_TRUE(waitUntil([&] { return rig.dialogs.dialog() != nullptr; }));
  auto* dialog = qobject_cast<RateDareduzivDialogModel*>(rig.dialogs.dialog());
  EXPECT_FALSE(dialog->updating());
  EXPECT_EQ(rig.logging.messages("SessionCard", LogLevel::warning),
            std::vector<std::string>{"Failed to load existing rating for session s9: offline"});
  // Dismissed: closed without a rating, and the cards' map unchanged.
  rig.dialogs.dismiss();
  ASSERT_TRUE(waitUntil([&] { return rig.dialogs.dialog() == nullptr; }));
  EXPECT_TRUE(rig.dialogs.ratings().isEmpty());

  // The card that asked is gone when the read settles: no dialog.
  rig.feedback.held.emplace();
  auto card = std::make_unique<QObject>();
  rig.dialogs.rate("s10", "SessionCard", card.get());
  ASSERT_TRUE(waitUntil([&] { return rig.feedback.reads == 2; }));
  card.reset();
  rig.feedback.held->set(true);
  ASSERT_TRUE(waitUntil([&] { return rig.lookup.read("s10").kind != DareduzivRatingValue::Kind::loading; }));
  EXPECT_EQ(rig.dialogs.dialog(), nullptr);
}

}  // namespace
}  // namespace app::test
