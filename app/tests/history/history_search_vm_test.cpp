// The history search: the index's chunks (on the pool from 24 documents),
// the cursor's order, pages and snippets, and the view model's bootstrap,
// early typing, automatic indexing of queued sessions, older history asked
// of the history view model, two quick searches, and the scroll trigger.
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <QThread>
#include <gtest/gtest.h>

#include "app/core/time/detached_tasks.h"
#include "app/core/time/scheduler.h"
#include "app/history/history_formats.h"
#include "app/history/history_search_vm.h"
#include "app/history/history_view_model.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/history/fakes/held_history_repo.h"
#include "app/tests/store/db/support/run_task.h"

namespace app::test {
namespace {

// `count` sessions, one a day back from `firstDaysBack`, each "note <i>"
// with `word` in those whose number `hasWord` picks.
std::vector<DareduzivSession> notes(const char* prefix, int count, int firstDaysBack,
                                    const std::function<bool(int)>& hasWord = {}, const char* word = "apple") {
  // The sessions come out newest first, all at noon. With the default word, number 3 reads "note 3
  // with apple" when picked and "note 3" otherwise.
  std::vector<DareduzivSession> out;
  for (int i = 0; i < count; ++i) {
    std::string text = "note " + std::to_string(i);
    // The empty default has to be tested first, since calling an empty std::function throws.
    if (hasWord && hasWord(i)) text += std::string(" with ") + word;
    out.push_back(at(std::string(prefix) + std::to_string(i), firstDaysBack + i, 12, 1000, toText(text)));
  }
  return out;
}

struct IndexRig : TzUtc {
  IndexRig() {
    // Keeps each chunk's size and whether it was folded on a worker, in the order the index
    // reports them.
    index.setChunkObserver([this](std::size_t n, bool onWorker) { chunks.emplace_back(n, onWorker); });
  }
  QtScheduler scheduler;
  HistorySearchIndex index{scheduler};
  std::vector<std::pair<std::size_t, bool>> chunks;
};

TEST(HistorySearchIndex, ChunksOf125OnThePoolFrom24AndKnownIdsSkipped) {
  IndexRig rig;
  const std::thread::id caller = std::this_thread::get_id();
  std::vector<std::thread::id> folders;
  // Wraps the real fold to note the thread it runs on; the documents are still folded as usual.
  // `folders` is read after runTask has returned.
  rig.index.setFold([&](std::vector<HistorySearchDocument> documents) {
    folders.push_back(std::this_thread::get_id());
    return foldDocuments(std::move(documents));
  });
  runTask(rig.index.addSessions(notes("a", 300, 0)));
  // 300 sessions split as 125 + 125 + 50, the last chunk taking what is left.
  EXPECT_EQ(rig.chunks, (std::vector<std::pair<std::size_t, bool>>{{125, true}, {125, true}, {50, true}}));
  for (const std::thread::id id : folders) EXPECT_NE(id, caller);
  EXPECT_EQ(rig.index.size(), 300u);

  rig.chunks.clear();
  folders.clear();
  runTask(rig.index.addSessions(notes("a", 300, 0)));
  EXPECT_TRUE(rig.chunks.empty()) << "every id is held";
  runTask(rig.index.addSessions(notes("b", 20, 0)));
  // Twenty documents are below the 24 from which the pool is used, so the fold stays on the
  // calling thread.
  EXPECT_EQ(rig.chunks, (std::vector<std::pair<std::size_t, bool>>{{20, false}}));
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(folders[0], caller);
}

TEST(HistorySearchIndex, AFailingFoldKeepsTheChunksBeforeIt) {
  IndexRig rig;
  int calls = 0;
  rig.index.setFold([&](std::vector<HistorySearchDocument> documents) {
    // 200 sessions make chunks of 125 and 75. The second throws: the error reaches the caller of
    // addSessions, and the 125 already added stay searchable.
    if (++calls == 2) throw std::runtime_error("fold failed");
    return foldDocuments(std::move(documents));
  });
  EXPECT_THROW(runTask(rig.index.addSessions(notes("a", 200, 0))), std::runtime_error);
  EXPECT_EQ(rig.index.size(), 125u);
}

TEST(HistorySearchCursor, WeekFirstPagesOfThirtyAndSnippets) {
  IndexRig rig;
  // 40 sessions, days 0..39 back; 31 hold the word.
  runTask(rig.index.addSessions(notes("s", 40, 0, [](int i) { return i < 31; }, "Apple")));
  HistorySearchCursor all(rig.index, U"  APPLE ");
  // The blanks around the query are trimmed but its case is kept; the matching itself ignores
  // case, as the notes say "Apple".
  EXPECT_EQ(all.query(), U"APPLE");
  const HistorySearchPage first = all.nextPage();
  EXPECT_EQ(first.hits.size(), 30u);
  EXPECT_TRUE(first.hasMore);
  EXPECT_EQ(first.hits[0]->query, U"APPLE") << "the query as typed";
  EXPECT_EQ(first.hits[0]->session->sessionId, U"s0") << "newest first";
  // 31 matches at 30 a page leave one for the second page, and `hasMore` turns false with it.
  const HistorySearchPage second = all.nextPage();
  EXPECT_EQ(second.hits.size(), 1u);
  EXPECT_FALSE(second.hasMore);

  // The week of days 20..26 back ranks first, newest first within it.
  HistorySearchCursor week(rig.index, U"apple", at("x", 26)->timestamp, at("x", 20)->timestamp);
  const HistorySearchPage ranked = week.nextPage();
  // Days 20 to 26 are seven sessions, so they take places 0 to 6. The ranking adds no filter:
  // place 7 goes on with the newest match outside the week.
  EXPECT_EQ(ranked.hits[0]->session->sessionId, U"s20");
  EXPECT_EQ(ranked.hits[6]->session->sessionId, U"s26");
  EXPECT_EQ(ranked.hits[7]->session->sessionId, U"s0");

  // A query of blanks trims to nothing and must give no hits, rather than match every document.
  HistorySearchCursor blank(rig.index, U"   ");
  const HistorySearchPage none = blank.nextPage();
  EXPECT_TRUE(none.hits.empty());
  EXPECT_FALSE(none.hasMore);

  const Text longText = U"apple " + Text(100, U'x');
  // A snippet keeps up to 42 characters on each side of the match: 0 + 5 + 42 ends the cut at 47,
  // which is "apple " and 41 x. The ellipsis stands on the side where text was dropped.
  EXPECT_EQ(searchSnippet(longText, 0, 5), U"apple " + Text(41, U'x') + U"\u2026");
  EXPECT_EQ(searchSnippet(U"short apple", 6, 5), U"short apple");
  // The match starts at 50, so the snippet starts at 50 - 42 = 8 and the first eight y are
  // dropped. Nothing follows the match, so there is no ellipsis at the end.
  EXPECT_EQ(searchSnippet(Text(50, U'y') + U"apple", 50, 5), U"\u2026" + Text(42, U'y') + U"apple");
}

TEST(HistorySearchCursor, MatchPositionsAreThoseOfTheTranscript) {
  IndexRig rig;
  // "İ" folds to one code point: the snippet and the mark stay on the word.
  runTask(rig.index.addSessions({at("t", 0, 12, 1000, U"İİİ Istanbul visit")}));
  HistorySearchCursor cursor(rig.index, U"istanbul");
  const HistorySearchPage page = cursor.nextPage();
  ASSERT_EQ(page.hits.size(), 1u);
  // Three letters and a blank come before the word. Were each "İ" folded to two code points, the
  // index would be 7 and the snippet and mark would shift.
  EXPECT_EQ(page.hits[0]->matchIndex, 4);
  EXPECT_EQ(page.hits[0]->snippet, U"İİİ Istanbul visit");
  // Run 0 is the text before the match, run 1 the match in the transcript's own case.
  EXPECT_EQ(highlightMatches(page.hits[0]->snippet, U"istanbul")[1].text, U"Istanbul");
}

struct SearchRig : TzUtc {
  // The history view model with `loaded` sessions (the backend has `total`).
  void loadHistory(std::vector<DareduzivSession> loaded, std::int64_t total) {
    EXPECT_TRUE(waitUntil([&] { return repo.asks.size() == 1; }));
    repo.answer(std::move(loaded), total);
    // Waits for the answer to be applied, not just sent; a search opened earlier would bootstrap
    // from a list still loading.
    EXPECT_TRUE(waitUntil([&] { return !history.state()->isLoading; }));
  }
  std::unique_ptr<HistorySearchVm> open() {
    auto vm = std::make_unique<HistorySearchVm>(history, scheduler, tasks, logging.service);
    HistorySearchVm* made = vm.get();
    // The constructor starts the bootstrap, so waiting is enough here. Tests of what happens
    // before it ends build the model themselves.
    EXPECT_TRUE(waitUntil([made] { return made->state()->indexWarm; }));
    return vm;
  }
  std::vector<Text> hitIds(const HistorySearchVm& vm) {
    std::vector<Text> out;
    for (const HistorySearchHit& hit : vm.state()->hits) out.push_back(hit->session->sessionId);
    return out;
  }

  HeldHistoryRepo repo;
  RecordedLogging logging;
  QtScheduler scheduler;
  DetachedTasks tasks;
  HistoryViewModel history{repo, logging.service, scheduler, tasks};
};

TEST(HistorySearchVm, BootstrapIndexesTheNewest200OrTheFilteredWeekAndQueuesTheRest) {
  SearchRig rig;
  rig.loadHistory(notes("s", 260, 0), 260);
  std::unique_ptr<HistorySearchVm> vm = rig.open();
  // Sessions s0 to s199 are indexed at once, and the other 60 wait in the queue until a search
  // needs them.
  EXPECT_EQ(vm->index().size(), 200u);
  EXPECT_EQ(vm->pendingCount(), 60u);
  EXPECT_TRUE(vm->state()->hasPendingIndex);
  EXPECT_TRUE(vm->index().holds(U"s0"));
  EXPECT_FALSE(vm->index().holds(U"s200"));
  // Each model has its own index, so the next one starts from nothing and its counts show the
  // filter's effect alone.
  vm.reset();

  // With a filter: exactly the week's sessions.
  runTask(rig.history.setDateFilter(HistoryDateFilter(
      {.start = localMidnight(localDay(at("x", 26)->timestamp)), .end = localMidnight(localDay(at("x", 20)->timestamp))})));
  std::unique_ptr<HistorySearchVm> filtered = rig.open();
  // The filter's end is the midnight that opens day 20, yet s20 at noon is counted: the end day is
  // included whole. 260 - 7 leaves 253 queued.
  EXPECT_EQ(filtered->index().size(), 7u);
  EXPECT_EQ(filtered->pendingCount(), 253u);
}

TEST(HistorySearchVm, EarlyTypingQueuedChunksAndQuickSearches) {
  SearchRig rig;
  // Only the older sessions (200 and on) hold the word.
  rig.loadHistory(notes("s", 400, 0, [](int i) { return i >= 200; }), 400);
  // Built without `open()`, which would wait for the bootstrap and leave no early typing to test.
  auto vm = std::make_unique<HistorySearchVm>(rig.history, rig.scheduler, rig.tasks, rig.logging.service);
  // Typed before the bootstrap ends: searched when it does, and the empty
  // first page indexes the next 150 queued sessions by itself.
  runTask(vm->search(U"apple"));
  EXPECT_TRUE(vm->state()->hits.empty());
  ASSERT_TRUE(waitUntil([&] { return !vm->state()->hits.empty() && !vm->state()->isExpandingCorpus; }));
  EXPECT_EQ(vm->state()->hits.size(), 30u);
  // The bootstrap's 200 hold no match; the next 150, s200 to s349, all do. That fills a page of
  // 30, so indexing stops with 50 still queued.
  EXPECT_EQ(vm->index().size(), 350u);
  EXPECT_EQ(vm->pendingCount(), 50u);
  EXPECT_EQ(rig.repo.asks.size(), 1u) << "no page was fetched";

  // A search whose expansion is under way when a newer one starts shows
  // nothing of its own.
  rig.tasks.spawn([&]() -> QCoro::Task<> { co_await vm->search(U"nowhere"); });
  runTask(vm->search(U"note 3"));
  // Lets the older search run out first, so that anything it might still write to the state would
  // show in the checks below.
  ASSERT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
  EXPECT_EQ(vm->state()->query, U"note 3");
  // "note 3" also matches "note 30" and "note 300"; s3 comes first as the newest.
  EXPECT_EQ(rig.hitIds(*vm).front(), U"s3");

  runTask(vm->search(U""));
  EXPECT_TRUE(vm->state()->hits.empty()) << "a cleared query empties the hits";
  EXPECT_FALSE(vm->state()->cursorHasMore);
}

TEST(HistorySearchVm, NoMatchesAndNothingLeftMakesNoRequest) {
  SearchRig rig;
  rig.loadHistory(notes("s", 10, 0), 10);
  std::unique_ptr<HistorySearchVm> vm = rig.open();
  runTask(vm->search(U"absent"));
  EXPECT_TRUE(vm->state()->hits.empty());
  EXPECT_FALSE(vm->state()->cursorHasMore);
  EXPECT_FALSE(vm->state()->isExpandingCorpus);
  // The one ask is the history's own first page; with all ten sessions loaded and indexed there is
  // nothing to expand into.
  EXPECT_EQ(rig.repo.asks.size(), 1u);
}

TEST(HistorySearchVm, OlderHistoryIsAskedOfTheHistoryAndIndexed) {
  SearchRig rig;
  // All fifty loaded sessions fit in the bootstrap, so the queue is empty and a search without
  // hits has to turn to the fifty still on the backend.
  rig.loadHistory(notes("s", 50, 0), 100);
  std::unique_ptr<HistorySearchVm> vm = rig.open();
  // Spawned because the search needs a page that the test itself answers further down.
  rig.tasks.spawn([&]() -> QCoro::Task<> { co_await vm->search(U"apple"); });
  ASSERT_TRUE(waitUntil([&] { return rig.repo.asks.size() == 2; }));
  EXPECT_TRUE(vm->state()->isExpandingCorpus);
  EXPECT_EQ(rig.repo.asks[1].offset, 50);
  // Paging waits while the expansion runs.
  runTask(vm->loadMoreHits());
  EXPECT_EQ(rig.repo.asks.size(), 2u);
  // The older page carries on at day 50, right after s49, with the word in o7 alone.
  rig.repo.answer(notes("o", 50, 50, [](int i) { return i == 7; }), 100);
  ASSERT_TRUE(waitUntil([&] { return !vm->state()->isExpandingCorpus; }));
  EXPECT_EQ(rig.hitIds(*vm), (std::vector<Text>{U"o7"}));
  EXPECT_FALSE(vm->state()->hasPendingIndex);
}

TEST(HistorySearchVm, ScrollAsksOncePerApproachToTheEnd) {
  SearchRig rig;
  rig.loadHistory({}, 0);
  std::unique_ptr<HistorySearchVm> vm = rig.open();
  // With nothing to scroll the distance to the end is 0, but that must not count as an approach.
  EXPECT_FALSE(vm->shouldLoadMoreOnScroll(0, 0));
  EXPECT_FALSE(vm->shouldLoadMoreOnScroll(1000, 850)) << "150 px from the end";
  EXPECT_TRUE(vm->shouldLoadMoreOnScroll(1000, 880)) << "120 px";
  // Nearer still, but the approach at 880 has already asked; without this latch every scroll event
  // near the end would ask again.
  EXPECT_FALSE(vm->shouldLoadMoreOnScroll(1000, 990));
  EXPECT_FALSE(vm->shouldLoadMoreOnScroll(1000, 820)) << "200 px is not yet re-arming";
  EXPECT_FALSE(vm->shouldLoadMoreOnScroll(1000, 900));
  // 201 px from the end re-arms the trigger. This call itself asks nothing; the next approach
  // does.
  EXPECT_FALSE(vm->shouldLoadMoreOnScroll(1000, 799));
  EXPECT_TRUE(vm->shouldLoadMoreOnScroll(1000, 900));
}

TEST(HistorySearchVm, ADisposedModelNeverIndexesAndLaterAsksShareTheBootstrap) {
  SearchRig rig;
  rig.loadHistory(notes("s", 30, 0), 30);
  auto vm = std::make_unique<HistorySearchVm>(rig.history, rig.scheduler, rig.tasks, rig.logging.service);
  // Disposed before the bootstrap begun by the constructor has had a chance to finish.
  vm->dispose();
  runTask(vm->ensureIndexed());
  // Waits until no task runs, so that indexing done late would be caught by the size check.
  ASSERT_TRUE(waitUntil([&] { return rig.tasks.running() == 0; }));
  EXPECT_EQ(vm->index().size(), 0u);

  std::unique_ptr<HistorySearchVm> open = rig.open();
  runTask(open->ensureIndexed());
  EXPECT_EQ(open->index().size(), 30u);
}

}  // namespace
}  // namespace app::test
