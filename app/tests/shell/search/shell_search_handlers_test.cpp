#include "app/shell/search/shell_search_handlers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/tests/core/fakes/manual_gate.h"
#include "app/tests/injection/fakes/task_runs.h"

namespace app {
namespace {

using test::ManualGate;
using test::Running;

// Dialogs that answer what the test sets once their gate opens.
class HeldDialogs final : public SearchDialogs {
 public:
  QCoro::Task<std::optional<HistorySearchChoice>> showHistorySearch(std::string title) override {
    titles.push_back(title);
    co_await gate->wait();
    std::optional<HistorySearchChoice> chosen = history;
    co_return chosen;
  }
  QCoro::Task<std::optional<DictionarySearchChoice>> showDictionarySearch(std::string title) override {
    titles.push_back(title);
    co_await gate->wait();
    std::optional<DictionarySearchChoice> chosen = dictionary;
    co_return chosen;
  }
  std::unique_ptr<ManualGate> gate = std::make_unique<ManualGate>();
  std::optional<HistorySearchChoice> history;
  std::optional<DictionarySearchChoice> dictionary;
  std::vector<std::string> titles;
};

class HeldExit final : public ImpersonationExit {
 public:
  QCoro::Task<Outcome<Unit>> endImpersonation() override {
    co_await gate->wait();
    if (failure) co_return makeFailure<ServerFailure>(*failure);
    co_return Unit();
  }
  std::unique_ptr<ManualGate> gate = std::make_unique<ManualGate>();
  std::optional<std::string> failure;
};

class ShellSearchHandlersTest : public ::testing::Test {
 protected:
  ScreenMounted screen() {
    return [this] { return mounted; };
  }

  std::shared_ptr<HeldDialogs> dialogs = std::make_shared<HeldDialogs>();
  std::shared_ptr<HeldExit> exit = std::make_shared<HeldExit>();
  bool mounted = true;
  std::vector<std::string> navigations;
  std::any lastExtra;
  std::vector<std::pair<std::string, DictionarySearchChoice>> selections;
  std::vector<std::string> notices;
  int resets = 0;
  // After what it reports into.
  ShellSearchHandlers handlers{{.dialogs = dialogs,
                                .impersonation = exit,
                                .navigate =
                                    [this](const std::string& location, std::any extra) {
                                      navigations.push_back(location);
                                      lastExtra = std::move(extra);
                                    },
                                .selectDictionaryEntry =
                                    [this](const std::string& key, DictionarySearchChoice choice) {
                                      selections.emplace_back(key, choice);
                                    },
                                .showError =
                                    [this](const std::string& title, const std::string& message) {
                                      notices.push_back(title + ": " + message);
                                    },
                                .resetUserScopedState = [this] { ++resets; }}};
};

struct SearchCase {
  const char* name;
  bool chosen;
  bool closedMeanwhile;
  bool acted;
};

TEST_F(ShellSearchHandlersTest, ASearchActsOnlyOnAChoiceWhileItsScreenIsThere) {
  const std::vector<SearchCase> cases{
      {"a choice", true, false, true},
      {"dismissed", false, false, false},
      {"the screen closed meanwhile", true, true, false},
  };
  for (const SearchCase& c : cases) {
    SCOPED_TRACE(c.name);
    navigations.clear();
    selections.clear();
    mounted = true;
    dialogs->history = c.chosen ? std::optional<HistorySearchChoice>(HistorySearchChoice{
                                      .sessionId = "s7", .session = std::string("session"), .extra = 3})
                                : std::nullopt;
    dialogs->dictionary = c.chosen ? std::optional<DictionarySearchChoice>({.entry = 12, .flag = true}) : std::nullopt;
    Running<bool> history([](ShellSearchHandlers& h, ScreenMounted m) -> QCoro::Task<bool> {
      co_await h.openHistorySearch(std::move(m));
      co_return true;
    }(handlers, screen()));
    Running<bool> dictionary([](ShellSearchHandlers& h, ScreenMounted m) -> QCoro::Task<bool> {
      co_await h.openDictionarySearch(std::move(m), "dictionary");
      co_return true;
    }(handlers, screen()));
    EXPECT_FALSE(history.done());
    if (c.closedMeanwhile) mounted = false;
    dialogs->gate->open();
    ASSERT_TRUE(history.done());
    ASSERT_TRUE(dictionary.done());
    if (c.acted) {
      EXPECT_EQ(navigations, std::vector<std::string>{"/dareduziv-history/sessions/s7"});
      const auto* extra = std::any_cast<std::pair<std::any, std::any>>(&lastExtra);
      ASSERT_NE(extra, nullptr);
      EXPECT_EQ(std::any_cast<std::string>(extra->first), "session");
      EXPECT_EQ(std::any_cast<int>(extra->second), 3);
      ASSERT_EQ(selections.size(), 1u);
      EXPECT_EQ(selections[0].first, "dictionary");
      EXPECT_EQ(selections[0].second, (DictionarySearchChoice{.entry = 12, .flag = true}));
    } else {
      EXPECT_TRUE(navigations.empty());
      EXPECT_TRUE(selections.empty());
    }
    dialogs->gate = std::make_unique<ManualGate>();
  }
  EXPECT_EQ(dialogs->titles.front(), "Search dictation history");
  EXPECT_EQ(dialogs->titles[1], "Search personal dictionary");
}

struct ExitCase {
  const char* name;
  std::optional<std::string> failure;
  bool closedMeanwhile;
  std::vector<std::string> navigations;
  std::vector<std::string> notices;
  int resets;
};

TEST_F(ShellSearchHandlersTest, EndingTheImpersonation) {
  const std::vector<ExitCase> cases{
      {"ended", std::nullopt, false, {"/"}, {}, 1},
      {"ended after the screen closed", std::nullopt, true, {}, {}, 1},
      {"failed", "Session expired", false, {}, {"Failed to end impersonation: Session expired"}, 0},
      {"failed after the screen closed", "Session expired", true, {}, {}, 0},
  };
  for (const ExitCase& c : cases) {
    SCOPED_TRACE(c.name);
    navigations.clear();
    notices.clear();
    resets = 0;
    mounted = true;
    exit->failure = c.failure;
    Running<bool> ending([](ShellSearchHandlers& h, ScreenMounted m) -> QCoro::Task<bool> {
      co_await h.endImpersonation(std::move(m));
      co_return true;
    }(handlers, screen()));
    if (c.closedMeanwhile) mounted = false;
    exit->gate->open();
    ASSERT_TRUE(ending.done());
    EXPECT_EQ(navigations, c.navigations);
    EXPECT_EQ(notices, c.notices);
    EXPECT_EQ(resets, c.resets);
    exit->gate = std::make_unique<ManualGate>();
  }
}

TEST(ShellSearchNullFormsTest, DialogsCloseWithoutAChoiceAndTheExitIsNotAvailable) {
  std::vector<std::string> seen;
  ShellSearchHandlers handlers({.navigate = [&](const std::string& l, std::any) { seen.push_back(l); },
                                .selectDictionaryEntry = [&](const std::string& k, DictionarySearchChoice) {
                                  seen.push_back(k);
                                },
                                .showError = [&](const std::string& t, const std::string& m) {
                                  seen.push_back(t + ": " + m);
                                },
                                .resetUserScopedState = [&] { seen.push_back("reset"); }});
  const auto mounted = [] { return true; };
  Running<bool> run([](ShellSearchHandlers& h, ScreenMounted m) -> QCoro::Task<bool> {
    co_await h.openHistorySearch(m);
    co_await h.openDictionarySearch(m, "k");
    co_await h.endImpersonation(m);
    co_return true;
  }(handlers, mounted));
  ASSERT_TRUE(run.done());
  EXPECT_EQ(seen, std::vector<std::string>{"Failed to end impersonation: Not available yet"});
}

TEST(DictionarySearchDialogStateTest, TheFieldAsksForFocusOnceAfterTheFirstFrameWhileShown) {
  DictionarySearchDialogState shown;
  EXPECT_EQ(shown.searchText(), "");
  EXPECT_TRUE(shown.firstFrameEnded());
  EXPECT_FALSE(shown.firstFrameEnded());
  DictionarySearchDialogState closedEarly;
  closedEarly.close();
  EXPECT_FALSE(closedEarly.firstFrameEnded());
  EXPECT_FALSE(closedEarly.focusRequested());
}

}  // namespace
}  // namespace app
