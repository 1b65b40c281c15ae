/*
 * Drives the shell's search handlers with dialogs that stay open until a gate opens, so a test can
 * change things between the question and the answer. The fixture's handlers report into recording
 * callbacks, and the screen's presence is a flag the test flips. One test puts both searches
 * through those recorders, one runs the history search over a real router, and one builds the
 * handlers without dialogs. After opening a gate, a test that searches again first puts in a fresh
 * one.
 */
#include "app/shell/search/shell_search_handlers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/shell/routing/app_router.h"
#include "app/shell/routing/route_guards.h"
#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/injection/fakes/task_runs.h"

namespace app {
namespace {

using test::ManualGate;
using test::Running;

// Dialogs that answer what the test sets once their gate opens.
class HeldDialogs final : public SearchDialogs {
 public:
  QCoro::Task<std::optional<HistorySearchHit>> showHistorySearch(std::string title) override {
    // Recorded before the wait, so the title is there while the dialog is still open.
    titles.push_back(title);
    co_await gate->wait();
    // Read after the gate opens: the answer that counts is the one set by then, not the one set
    // when the dialog was asked for.
    std::optional<HistorySearchHit> chosen = history;
    co_return chosen;
  }
  QCoro::Task<std::optional<DictionarySearchChoice>> showDictionarySearch(std::string title) override {
    titles.push_back(title);
    co_await gate->wait();
    std::optional<DictionarySearchChoice> chosen = dictionary;
    co_return chosen;
  }
  // Replaced between searches, not reused. Open the old gate first, since a search still waiting
  // on it would be left with a destroyed one.
  std::unique_ptr<ManualGate> gate = std::make_unique<ManualGate>();
  std::optional<HistorySearchHit> history;
  std::optional<DictionarySearchChoice> dictionary;
  std::vector<std::string> titles;
};

class ShellSearchHandlersTest : public ::testing::Test {
 protected:
  // The returned check reads the flag at each call, so a handler that asks after its dialog closes
  // sees a screen that went away in between. It holds the fixture by pointer and must not outlive
  // it.
  ScreenMounted screen() {
    return [this] { return mounted; };
  }

  std::shared_ptr<HeldDialogs> dialogs = std::make_shared<HeldDialogs>();
  bool mounted = true;
  std::vector<std::string> navigations;
  std::vector<std::string> pushes;
  // Shared by both navigation callbacks, so it holds just the latest extra. It is not cleared
  // between cases and means something only after a recorded push.
  std::any lastExtra;
  std::vector<std::pair<std::string, DictionarySearchChoice>> selections;
  // After what it reports into.
  ShellSearchHandlers handlers{{.dialogs = dialogs,
                                .navigate =
                                    [this](const std::string& location, std::any extra) {
                                      navigations.push_back(location);
                                      lastExtra = std::move(extra);
                                    },
                                .push =
                                    [this](const std::string& location, std::any extra) {
                                      pushes.push_back(location);
                                      lastExtra = std::move(extra);
                                    },
                                .selectDictionaryEntry =
                                    [this](const std::string& key, DictionarySearchChoice choice) {
                                      selections.emplace_back(key, choice);
                                    }}};
};

// One round of both searches: what the dialogs answer, whether the screen goes away before they
// do, and whether the handlers should then act.
struct SearchCase {
  const char* name;
  bool chosen;
  // The flag drops while both dialogs are open, which is after the searches started with their
  // screen present.
  bool closedMeanwhile;
  bool acted;
};

// Both searches run side by side in each case and wait on one gate. A choice alone is not enough:
// in the third case the dialogs do answer, yet nothing may be pushed or selected because the
// screen has gone.
TEST_F(ShellSearchHandlersTest, ASearchActsOnlyOnAChoiceWhileItsScreenIsThere) {
  const std::vector<SearchCase> cases{
      {"a choice", true, false, true},
      {"dismissed", false, false, false},
      {"the screen closed meanwhile", true, true, false},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    pushes.clear();
    selections.clear();
    mounted = true;
    // One flag sets both dialogs' answers, since a single opening of the gate lets both go on.
    dialogs->history = c.chosen ? std::optional<HistorySearchHit>(HistorySearchHit(
                                      {.session = DareduzivSession({.sessionId = U"s7"}), .query = U"knee",
                                       .matchIndex = 3}))
                                : std::nullopt;
    dialogs->dictionary = c.chosen ? std::optional<DictionarySearchChoice>({.entry = 12, .flag = true}) : std::nullopt;
    // The lambda captures nothing and takes what it needs as parameters, because a coroutine's
    // parameters live in its frame while captures would die with this temporary lambda. The
    // handlers go in by reference and belong to the fixture, which outlives the run.
    Running<bool> history([](ShellSearchHandlers& h, ScreenMounted m) -> QCoro::Task<bool> {
      co_await h.openHistorySearchResult(std::move(m));
      co_return true;
    }(handlers, screen()));
    Running<bool> dictionary([](ShellSearchHandlers& h, ScreenMounted m) -> QCoro::Task<bool> {
      co_await h.openDictionarySearch(std::move(m), "dictionary");
      co_return true;
    }(handlers, screen()));
    // Shows that the search is really held at its dialog, so the flag below changes in the middle
    // of it.
    EXPECT_FALSE(history.done());
    if (c.closedMeanwhile) mounted = false;
    // Has to resume both searches before it returns: the asserts that follow run no event loop.
    dialogs->gate->open();
    ASSERT_TRUE(history.done());
    ASSERT_TRUE(dictionary.done());
    if (c.acted) {
      EXPECT_EQ(pushes, std::vector<std::string>{"/dareduziv-history/sessions/s7"});
      // The pointer form of any_cast gives null when the stored type is not exactly this one, so a
      // wrong extra fails the next assert instead of throwing.
      const auto* extra = std::any_cast<HistorySearchHit>(&lastExtra);
      ASSERT_NE(extra, nullptr);
      EXPECT_EQ((*extra)->session->sessionId, U"s7");
      EXPECT_EQ((*extra)->matchIndex, 3);
      EXPECT_EQ((*extra)->query, U"knee");
      ASSERT_EQ(selections.size(), 1u);
      EXPECT_EQ(selections[0].first, "dictionary");
      EXPECT_EQ(selections[0].second, (DictionarySearchChoice{.entry = 12, .flag = true}));
    } else {
      EXPECT_TRUE(pushes.empty());
      EXPECT_TRUE(selections.empty());
    }
    dialogs->gate = std::make_unique<ManualGate>();
  }
  // Titles pile up over the cases, so the first two belong to the first case, in the order the
  // searches were started: history, then dictionary.
  EXPECT_EQ(dialogs->titles.front(), "Search dictation history");
  EXPECT_EQ(dialogs->titles[1], "Search personal dictionary");
}

class SignedIn final : public StoredLogin {
 public:
  bool hasStoredLogin() override { return true; }
};

// Over the app's router: a pick opens the session's page over the list,
// going back shows the list again; a dismissed search leaves the list.
TEST_F(ShellSearchHandlersTest, APickedSessionOpensOverTheListAndBackReturnsToIt) {
  // The login and the log are declared before the router that takes them, so they are destroyed
  // after it.
  SignedIn login;
  test::RecordedLogging logging;
  AppRouter router(login, logging.service);
  router.go("/dareduziv-history");
  // A second set of handlers, tied to the router instead of the recorders but sharing the
  // fixture's dialogs and screen flag.
  ShellSearchHandlers overRouter({.dialogs = dialogs,
                                  .navigate = [&](const std::string& l, std::any e) { router.go(l, std::move(e)); },
                                  .push = [&](const std::string& l, std::any e) { router.push(l, std::move(e)); },
                                  .selectDictionaryEntry = [](const std::string&, DictionarySearchChoice) {}});
  // Runs one history search from start to end with the answer set beforehand. The gate is swapped
  // only after opening has resumed the search, and the result says whether the search finished.
  const auto search = [&] {
    Running<bool> run([](ShellSearchHandlers& h, ScreenMounted m) -> QCoro::Task<bool> {
      co_await h.openHistorySearchResult(std::move(m));
      co_return true;
    }(overRouter, screen()));
    dialogs->gate->open();
    dialogs->gate = std::make_unique<ManualGate>();
    return run.done();
  };

  // No answer stands for a dismissed dialog: the search still ends, and the path stays on the
  // list.
  dialogs->history.reset();
  ASSERT_TRUE(search());
  EXPECT_EQ(router.locationPath(), "/dareduziv-history");

  dialogs->history = HistorySearchHit(
      {.session = DareduzivSession({.sessionId = U"s7", .durationMs = 1000}), .query = U"knee", .matchIndex = 2});
  ASSERT_TRUE(search());
  EXPECT_EQ(router.locationPath(), "/dareduziv-history/sessions/s7");
  ASSERT_NE(router.currentMatch(), nullptr);
  EXPECT_EQ(router.currentMatch()->page, RoutePage::sessionDetail) << "the page has its session";
  // The index travels from the chosen hit through the push's extra into the route match, so 2 goes
  // in above and 2 comes out here.
  EXPECT_EQ(router.currentMatch()->matchIndex, 2);
  // Going back finds the list because the session page was pushed on top of it and did not replace
  // it.
  router.pop();
  EXPECT_EQ(router.locationPath(), "/dareduziv-history");
}

// No dialogs are given here, so both searches must end by themselves with no gate to open. The
// screen counts as present throughout, which leaves the lack of a choice as the reason nothing is
// reported.
TEST(ShellSearchNullFormsTest, DialogsCloseWithoutAChoice) {
  // All three callbacks write here, so one emptiness check covers them.
  std::vector<std::string> seen;
  ShellSearchHandlers handlers({.navigate = [&](const std::string& l, std::any) { seen.push_back(l); },
                                .push = [&](const std::string& l, std::any) { seen.push_back(l); },
                                .selectDictionaryEntry = [&](const std::string& k, DictionarySearchChoice) {
                                  seen.push_back(k);
                                }});
  const auto mounted = [] { return true; };
  Running<bool> run([](ShellSearchHandlers& h, ScreenMounted m) -> QCoro::Task<bool> {
    co_await h.openHistorySearchResult(m);
    co_await h.openDictionarySearch(m, "k");
    co_return true;
  }(handlers, mounted));
  ASSERT_TRUE(run.done());
  EXPECT_TRUE(seen.empty());
}

}  // namespace
}  // namespace app
