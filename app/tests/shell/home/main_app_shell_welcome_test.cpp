// The welcome header at the top of the home page in the program's
// composition: it greets and counts by the account's loaded history as the
// registry's history view model loads it, and a sign-out's reset takes
// the last account's count away with the history.
#include "app/shell/home/main_app_shell.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "app/core/logging/logging_service.h"
#include "app/core/time/scheduler.h"
#include "app/history/history_view_model.h"
#include "app/shell/home/home_view_model.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/history/fakes/held_history_repo.h"
#include "app/tests/shell/support/registration_world.h"

namespace app::test {
namespace {

using uiruntime::testing::waitUntil;

class WelcomeHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(world.registerAll(), nullptr);
    SecureStorage& secure = world.registry.get<SecureStorage>();
    secure.write("jwt_token", "user-token");
    secure.write("tarvik_account_id", "41");
    shell = std::make_unique<MainAppShell>(secure, world.registry.get<LoggingService>(), world.scheduler,
                                           std::function<void()>{});
    history.registerService<LoggingService>(world.registry.shared<LoggingService>());
    history.registerService<HistoryViewModel>(
        std::make_shared<HistoryViewModel>(repo, world.registry.get<LoggingService>(), scheduler, world.tasks));
    shell->provideHistoryScreen(history, world.tasks);
    shell->models().appRouter().go("/");
  }
  void TearDown() override {
    shell.reset();
    EXPECT_TRUE(waitUntil([&] { return world.tasks.running() == 0; }));
  }

  HomeViewModel& home() { return shell->models().homeModel(); }

  RegistrationWorld world;
  HeldHistoryRepo repo;
  QtScheduler scheduler;
  ServiceRegistry history;
  std::unique_ptr<MainAppShell> shell;
};

TEST_F(WelcomeHeaderTest, TheHeaderCountsTheHistoryTheViewModelLoads) {
  TzUtc utc;
  EXPECT_EQ(home().welcomeTitle(), "Welcome!");
  // Six sessions of 20 minutes each on earlier days: two hours, none today.
  ASSERT_TRUE(waitUntil([&] { return repo.waiting() == 1; }));
  std::vector<DareduzivSession> sessions;
  for (int i = 0; i < 6; ++i) sessions.push_back(at("s" + std::to_string(i), 1 + i, 10, 20 * 60'000));
  repo.answer(sessions, 6);
  ASSERT_TRUE(waitUntil([&] { return home().welcomeTitle() == "Welcome Back!"; }))
      << "the header still greets a new user: " << home().welcomeTitle().toStdString();
  const std::string subtitle = home().welcomeSubtitle().toStdString();
  EXPECT_NE(subtitle.find("You've dictated <b><i>2 hours</i></b> across <b><i>6</i></b> sessions."), std::string::npos)
      << subtitle;

  // The account signs out: its history and the count go with the reset.
  world.registry.get<SecureStorage>().clearCredentials();
  shell->invalidateUserScopedProviders();
  EXPECT_EQ(home().welcomeTitle(), "Welcome!");
  EXPECT_NE(home().welcomeSubtitle().indexOf("Ready for your first dictation?"), -1);
}

}  // namespace
}  // namespace app::test
