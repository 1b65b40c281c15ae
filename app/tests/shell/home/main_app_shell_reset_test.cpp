// What the next account sees after the shell's sign-out reset: one
// clinician signs out and the next signs in within the same run. The
// history page and the home card (one screen model) show the first
// account's dictations until the reset, then nothing of them: not the
// list, not the newest session, not an open search, not a page of the
// first account that was still on its way, and the next sign-in loads the
// next account's own history.
#include "app/shell/home/main_app_shell.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <QVariantMap>

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"
#include "app/history/history_screen_model.h"
#include "app/history/history_view_model.h"
#include "app/macros/macro_local_ds.h"
#include "app/ratings/dareduziv_feedback.h"
#include "app/shell/home/home_view_model.h"
#include "app/shell/home/user_scoped_reset.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/history/fakes/held_history_repo.h"
#include "app/tests/shell/support/registration_world.h"

namespace app::test {
namespace {

using uiruntime::testing::waitUntil;

const Text kFirstWords = U"Ann Example reports chest pain since Monday";
const Text kNextWords = U"Bob Sample is here for a knee review";

// Everything a screen of the history shows as text: the newest session and
// every row.
std::string shownText(const HistoryScreenModel& screen) {
  std::string shown = screen.latestTranscript().toStdString();
  for (const QVariant& item : screen.items()) {
    shown += "\n" + item.toMap().value(QStringLiteral("preview")).toString().toStdString();
  }
  return shown;
}

class UserScopedResetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(world.registerAll(), nullptr);
    storeLogin(41);
    shell = std::make_unique<MainAppShell>(secure(), world.registry.get<LoggingService>(), world.scheduler,
                                           std::function<void()>{});
    history.registerService<LoggingService>(world.registry.shared<LoggingService>());
    history.registerService<HistoryViewModel>(
        std::make_shared<HistoryViewModel>(repo, world.registry.get<LoggingService>(), scheduler, world.tasks));
    history.registerService<SessionRatingsNotifier>(ratings);
    // The first load the view model starts by itself, before anyone signed
    // in on the screen, answers with nothing.
    ASSERT_TRUE(waitUntil([&] { return repo.waiting() == 1; }));
    repo.answer({}, 0);
    shell->provideHistoryScreen(history, world.tasks);
  }
  void TearDown() override {
    shell.reset();
    EXPECT_TRUE(waitUntil([&] { return world.tasks.running() == 0; }));
  }

  SecureStorage& secure() { return world.registry.get<SecureStorage>(); }
  void storeLogin(std::int64_t account) {
    secure().write("jwt_token", "user-token");
    secure().write("tarvik_account_id", std::to_string(account));
  }
  void signOut() {
    secure().clearCredentials();
    shell->invalidateUserScopedProviders();
    shell->models().appRouter().go("/login");
  }
  HistoryScreenModel* screen() { return qobject_cast<HistoryScreenModel*>(shell->models().history()); }
  // The home page opened after the sign-in loads the account's history,
  // one session of the first account's words.
  void showTheFirstAccountsHistory() {
    shell->models().appRouter().go("/");
    ASSERT_NE(screen(), nullptr);
    screen()->refresh();
    ASSERT_TRUE(waitUntil([&] { return repo.waiting() == 1; }));
    answerWith(kFirstWords);
    ASSERT_TRUE(waitUntil([&] { return screen()->hasLatest(); }));
  }
  // Answers the oldest waiting page with one session of those words.
  void answerWith(const Text& words) { repo.answer({at("s-" + toUtf8(words).substr(0, 3), 0, 12, 1000, words)}, 1); }

  RegistrationWorld world;
  std::shared_ptr<SessionRatingsNotifier> ratings = std::make_shared<SessionRatingsNotifier>();
  HeldHistoryRepo repo;
  QtScheduler scheduler;
  ServiceRegistry history;
  std::unique_ptr<MainAppShell> shell;
  // What the screen showed after the sign-out, at each of its changes.
  std::vector<std::string> shown;
};

TEST_F(UserScopedResetTest, TheNextAccountSeesNoneOfTheHistoryOfTheOneBefore) {
  TzUtc utc;
  ASSERT_NO_FATAL_FAILURE(showTheFirstAccountsHistory());
  ASSERT_EQ(screen()->latestTranscript(), QString::fromStdU32String(kFirstWords));
  screen()->openSearch();
  ASSERT_NE(screen()->search(), nullptr);
  // A reload of the first account's history is still on its way at the
  // sign-out.
  screen()->refresh();
  ASSERT_TRUE(waitUntil([&] { return repo.waiting() == 1; }));
  const std::size_t lateAsk = repo.asks.size() - 1;

  signOut();
  HistoryScreenModel* afterwards = screen();
  ASSERT_NE(afterwards, nullptr);
  EXPECT_FALSE(afterwards->hasLatest()) << "the home card still shows the last account's dictation";
  EXPECT_TRUE(afterwards->items().isEmpty()) << "the history page still lists the last account's dictations";
  EXPECT_EQ(afterwards->search(), nullptr) << "the last account's search stayed open";
  QObject::connect(afterwards, &HistoryScreenModel::changed, afterwards,
                   [&] { shown.push_back(shownText(*afterwards)); });

  storeLogin(7);
  shell->models().appRouter().go("/");
  ASSERT_EQ(screen(), afterwards);
  // The sign-in asks for the next account's history by itself; the first
  // account's late page lands first.
  ASSERT_TRUE(waitUntil([&] { return repo.waiting() == 2; }));
  repo.answerAt(lateAsk, {at("late", 0, 13, 1000, kFirstWords)}, 1);
  answerWith(kNextWords);
  ASSERT_TRUE(waitUntil([&] { return screen()->latestTranscript() == QString::fromStdU32String(kNextWords); }));
  shown.push_back(shownText(*screen()));
  for (const std::string& text : shown) {
    EXPECT_EQ(text.find(toUtf8(kFirstWords)), std::string::npos) << "the next account was shown: " << text;
  }
}

// The sentiments the last account gave its sessions and the banners it
// dismissed go with the reset; without a macro store nothing is said to
// be cleared.
TEST_F(UserScopedResetTest, TheRatingsAndBannerDismissalsOfTheLastAccountGo) {
  shell->models().appRouter().go("/");
  ratings->setSentiment(U"s-41", DareduzivSentiment::positive);
  HomeBannerDismissalsFields dismissed;
  dismissed.dismissedReadyVersion = Text(U"0.6.90");
  shell->models().homeModel().bannerDismissals() = HomeBannerDismissals(dismissed);

  signOut();
  EXPECT_TRUE(ratings->state().empty()) << "the last account's session sentiments stayed";
  EXPECT_EQ(shell->models().homeModel().bannerDismissals(), HomeBannerDismissals())
      << "the last account's banner dismissals stayed";
  EXPECT_EQ(world.countMessages("Cleared all macro cache (all users)"), 0u);
}

// A macro store that cannot be opened fails the reset, and the reset still
// leaves nothing of the last account's history to the next one; the
// failure reaches the caller after it.
TEST_F(UserScopedResetTest, AMacroStoreThatCannotBeOpenedStillResetsTheHistory) {
  ServiceRegistry macros;
  macros.registerLazy<MacroLocalDS>([](ServiceRegistry&) -> std::shared_ptr<MacroLocalDS> {
    throw std::runtime_error("the macro store cannot be opened");
  });
  shell->provideMacroScreens(macros, world.tasks, {});
  ASSERT_NO_FATAL_FAILURE(showTheFirstAccountsHistory());

  secure().clearCredentials();
  EXPECT_THROW(shell->invalidateUserScopedProviders(), std::runtime_error);
  EXPECT_EQ(world.countMessages("Failed to clear all macro cache"), 1u);
  HistoryScreenModel* afterwards = screen();
  ASSERT_NE(afterwards, nullptr);
  EXPECT_FALSE(afterwards->hasLatest()) << "the home card still shows the last account's dictation";
  EXPECT_EQ(shownText(*afterwards).find(toUtf8(kFirstWords)), std::string::npos)
      << "the history still shows the last account's words";
}

}  // namespace
}  // namespace app::test
