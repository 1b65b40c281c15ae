/*
 * Checks the account search functions on their own, then drives the developer tools view model
 * against scripted services. The fixture connects the model to the sign-in world's account
 * repository and task scope, to a demo setting and to a snackbar whose toasts are only recorded.
 * Impersonation reaches the tests through two callbacks that write to the fixture's fields. A test
 * sets the scripted answer first, runs the model's task to its end with finish, and then reads the
 * model and the records.
 */
#include "app/account/signin/developer_tools.h"

#include <array>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/shell/controls/app_snackbar.h"
#include "app/tests/account/signin/sign_in_fixture.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {


// Stands in for the toast display. It builds each toast's content at once and keeps the title, so
// a test can read which messages were raised and in what order.
class KeptToasts : public ToastPresenter {
 public:
  ToastItem show(ToastAlignment, std::chrono::milliseconds,
                 std::function<SnackbarContent(const ToastItem&)> build) override {
    // Incremented before use, so ids start at 1 and no two toasts share one.
    const ToastItem item{++next_};
    titles.push_back(build(item).title);
    return item;
  }
  // Removal leaves the titles alone: they are a history, not the toasts now on screen.
  bool remove(ToastAlignment, const ToastItem&) override { return true; }
  std::vector<std::string> titles;

 private:
  std::uint64_t next_ = 0;
};

std::vector<std::string> emails(const char* prefix, int count) {
  std::vector<std::string> out;
  for (int i = 1; i <= count; ++i) out.push_back(std::string(prefix) + std::to_string(i) + "@clinic.org");
  return out;
}

TEST(AccountSearch, MatchesAndSubmission) {
  const std::vector<std::string> pair{"ann@clinic.org", "ann@clinic.org.uk", "bob@clinic.org"};
  struct Case {
    const char* typed;
    std::vector<std::string> shown;
    std::size_t total;
    const char* submitted;
  };
  const std::vector<Case> cases{
      // The first of two, typed in full, is the only match.
      {"ann@clinic.org", {"ann@clinic.org"}, 1, "ann@clinic.org"},
      {"  ANN@clinic.org ", {"ann@clinic.org"}, 1, "  ANN@clinic.org "},
      // A shorter common prefix in capitals: both, and the field stays.
      {"ANN", {"ann@clinic.org", "ann@clinic.org.uk"}, 2, "ANN"},
      {"bo", {"bob@clinic.org"}, 1, "bob@clinic.org"},
      {"", pair, 3, ""},
      {"zed", {}, 0, "zed"},
  };
  for (const Case& c : cases) {
    const AccountSearchMatches m = accountSearchMatches(pair, c.typed);
    EXPECT_EQ(m.shown, c.shown) << c.typed;
    // The total counts matches before the list is cut. It equals the rows here because three
    // addresses stay under the limit of six that the test below reaches.
    EXPECT_EQ(m.total, c.total) << c.typed;
    EXPECT_EQ(accountSearchSubmission(pair, c.typed), c.submitted) << c.typed;
  }
}

// Members are built in the order they are declared, and the model's services name world, demo and
// snackbar, so the model has to stay below them. It is also destroyed before them.
struct DeveloperTools : ::testing::Test {
  SignInWorld world;
  ScriptedDemoSetting demo;
  KeptToasts toasts;
  AppSnackbar snackbar{toasts, world.log.service};
  std::vector<std::string> impersonated;
  int ends = 0;
  DeveloperToolsViewModel model{DeveloperToolsServices{
      .auth = world.auth,
      .demo = demo,
      .snackbar = snackbar,
      .tasks = world.tasks,
      .impersonate = [this](const std::string& email) { impersonated.push_back(email); },
      .endImpersonation = [this] { ++ends; },
  }};
};

TEST_F(DeveloperTools, EightMatchesShowSixRows) {
  world.auth.usersAnswer = emails("user", 8);
  finish(model.loadUsers());
  EXPECT_EQ(model.usersState(), "ready");
  model.setSearchText("USER");
  EXPECT_EQ(model.matchRows().size(), 6);
  EXPECT_EQ(model.moreLine(), "Showing 6 of 8. Keep typing to narrow.");
  model.setSearchText("user3@clinic.org");
  ASSERT_EQ(model.matchRows().size(), 1);
  EXPECT_TRUE(model.matchRows()[0].toMap()["selected"].toBool());
  EXPECT_EQ(model.moreLine(), "");
}

TEST_F(DeveloperTools, ImpersonateTakesTheTrimmedTextOrTheOneMatch) {
  world.auth.usersAnswer = std::vector<std::string>{"ann@clinic.org", "bob@clinic.org"};
  finish(model.loadUsers());
  model.setSearchText("   ");
  model.impersonate();
  EXPECT_TRUE(impersonated.empty());
  model.setSearchText(" Bo ");
  // Submitting does two things: it puts the single match into the field and impersonates it. The
  // first recorded address comes from this call.
  model.submitSearch();
  EXPECT_EQ(model.searchText(), "bob@clinic.org");
  model.setSearchText(" Carol@Clinic.org ");
  model.impersonate();
  EXPECT_EQ(impersonated, (std::vector<std::string>{"bob@clinic.org", "Carol@Clinic.org"}));
  model.endImpersonation();
  EXPECT_EQ(ends, 1);
}

// Without a list there is no match to take, so the submitted text itself is used.
TEST_F(DeveloperTools, AFailedListLeavesTypingTheFullAddress) {
  world.auth.usersAnswer = failure("server", "forbidden");
  finish(model.loadUsers());
  EXPECT_EQ(model.usersState(), "failed");
  model.setSearchText("dan@clinic.org");
  model.submitSearch();
  EXPECT_EQ(impersonated, std::vector<std::string>{"dan@clinic.org"});
}

TEST_F(DeveloperTools, CernerDemoSwitch) {
  finish(model.setCernerDemoTask(true));
  EXPECT_TRUE(model.cernerDemo());
  EXPECT_TRUE(toasts.titles.empty());
  // The scripted store notes the write before it fails, so both writes are recorded although the
  // switch stays on.
  demo.fail = true;
  finish(model.setCernerDemoTask(false));
  EXPECT_TRUE(model.cernerDemo());
  EXPECT_EQ(toasts.titles, std::vector<std::string>{"Could not save the Cerner demo setting"});
  EXPECT_EQ(demo.writes, (std::vector<bool>{true, false}));
}

// The test error escapes to the module's error handler on a later turn of
// the event loop, never inside the button's press.
TEST_F(DeveloperTools, CrashReportTestThrowsOnTheNextTurn) {
  std::vector<std::string> reported;
  world.tasks.setFailureHook([&](const std::exception_ptr& error) {
    try {
      // An exception_ptr can't be read directly; rethrowing it is the way to get at its message.
      std::rethrow_exception(error);
    } catch (const std::exception& e) {
      reported.push_back(e.what());
    }
  });
  model.testCrashReport();
  // Checked before the event loop turns: an error raised inside the press would show up here or
  // leave the call above.
  EXPECT_TRUE(reported.empty());
  ASSERT_TRUE(uiruntime::testing::waitUntil([&] { return !reported.empty(); }));
  EXPECT_EQ(reported, std::vector<std::string>{kCrashTestMessage});
}

}  // namespace
}  // namespace app::test
