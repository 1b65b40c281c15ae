// The account page as the shell builds it over the registry's services, on
// a scripted backend on loopback: a sign-in's page loads the server's
// profile; "Log out" ends on the sign-in page with the "LOGOUT" event, the
// manual-logout stamp and no credentials left, the page and its profile
// gone; the next sign-in gets a page of its own. The home shell's banner
// names an impersonated account from the impersonation's start to its end.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <memory>
#include <string>

#include "app/account/account_screen.h"
#include "app/account/account_view_model.h"
#include "app/core/logging/logging_service.h"
#include "app/macros/macro_local_ds.h"
#include "app/store/db/store_errors.h"
#include "app/shell/home/home_view_model.h"
#include "app/shell/home/main_app_shell.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/shell/support/registration_world.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::testing::waitUntil;

ScriptedReply userInfo(std::int64_t account, const std::string& email, const std::string& firstName = {}) {
  ScriptedReply out;
  const std::string name = firstName.empty() ? std::string() : R"(,"provider_first_name":")" + firstName + "\"";
  out.body = R"({"user_profile":{"tarvik_account_id":)" + std::to_string(account) + R"(,"email":")" + email +
             R"(","user_pin_set":false)" + name + R"(},"feature_flags":[]})";
  return out;
}

class MainAppShellAccountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.useBackend(server.baseUrl());
    ASSERT_EQ(world.registerAll(), nullptr);
    secure = &world.registry.get<SecureStorage>();
    shell = std::make_unique<MainAppShell>(*secure, world.registry.get<LoggingService>(), world.scheduler,
                                           std::function<void()>{});
    shell->provideAccountPage(world.registry, world.tasks, [this] { ++engineTokenClears; });
  }
  void TearDown() override {
    shell.reset();
    EXPECT_TRUE(waitUntil([&] { return world.tasks.running() == 0; })) << "a task never ended";
  }

  // Signed in as `account`, in the shell; its page, once its profile is
  // the server's.
  AccountScreen* signIn(std::int64_t account, const std::string& email, const std::string& firstName = {}) {
    server.script("/v1/tarvik/tarvik_user/user_info", userInfo(account, email, firstName));
    secure->write("jwt_token", "user-token");
    secure->write("tarvik_account_id", std::to_string(account));
    secure->write("user_email", email);
    secure->write("auth_backend", server.baseUrl());
    shell->models().appRouter().go("/");
    auto* page = qobject_cast<AccountScreen*>(shell->models().account());
    if (page == nullptr) return nullptr;
    auto* profile = qobject_cast<AccountViewModel*>(page->profile());
    if (!waitUntil([&] { return profile->status() == "data"; })) return nullptr;
    return page;
  }

  // The page's impersonation of dr@clinic.health, until the home banner
  // names it.
  bool impersonateTheDoctor(AccountScreen& page) {
    ScriptedReply token;
    token.body = R"({"access_token":"impersonation-token"})";
    server.script("/v1/openai/get_impersonation_token?email=dr%40clinic.health", token);
    page.impersonate("dr@clinic.health");
    return waitUntil([&] { return shell->models().homeModel().showImpersonationBanner(); });
  }

  ScriptedHttpServer server;
  RegistrationWorld world;
  SecureStorage* secure = nullptr;
  std::unique_ptr<MainAppShell> shell;
  int engineTokenClears = 0;
};

TEST_F(MainAppShellAccountTest, LogOutEndsOnTheSignInPageWithNothingOfTheAccountLeft) {
  EXPECT_EQ(shell->models().account(), nullptr);
  QPointer<AccountScreen> page = signIn(7, "op@clinic.health");
  ASSERT_NE(page, nullptr);
  QPointer<QObject> profile = page->profile();
  EXPECT_EQ(qobject_cast<AccountViewModel*>(profile.data())->accountInitialText(), "O");

  page->logout();
  ASSERT_TRUE(waitUntil([&] { return shell->models().appRouter().locationPath() == "/login"; }));
  EXPECT_EQ(shell->models().account(), nullptr);
  EXPECT_EQ(engineTokenClears, 1);
  EXPECT_FALSE(secure->read("jwt_token"));
  EXPECT_FALSE(secure->read("tarvik_account_id"));
  EXPECT_TRUE(secure->read("manual_logout_timestamp"));
  ASSERT_TRUE(waitUntil([&] { return !world.events->posted.empty(); }));
  const base::Json& logout = world.events->posted.back();
  EXPECT_EQ(logout.value("action", ""), "LOGOUT");
  EXPECT_EQ(logout.at("payload").value("reason", ""), "user_initiated");
  // The page went from inside its own action: it is deleted on the event
  // loop's next turn.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(page.isNull());
  EXPECT_TRUE(profile.isNull());

  AccountScreen* next = signIn(8, "dr@clinic.health");
  ASSERT_NE(next, nullptr);
  EXPECT_FALSE(next->loggingOut());
  EXPECT_EQ(qobject_cast<AccountViewModel*>(next->profile())->accountInitialText(), "D");
}

// Each change of identity builds the account's world again; the banner
// follows it, and goes with it when the impersonation ends.
TEST_F(MainAppShellAccountTest, TheHomeBannerNamesTheImpersonatedAccountUntilTheImpersonationEnds) {
  AccountScreen* page = signIn(7, "op@clinic.health");
  ASSERT_NE(page, nullptr);
  const HomeViewModel& home = shell->models().homeModel();
  EXPECT_FALSE(home.showImpersonationBanner());
  ScriptedReply token;
  token.body = R"({"access_token":"impersonation-token"})";
  server.script("/v1/openai/get_impersonation_token?email=dr%40clinic.health", token);

  page->impersonate("dr@clinic.health");
  ASSERT_TRUE(waitUntil([&] { return home.showImpersonationBanner(); }));
  EXPECT_EQ(home.impersonatedEmail(), "dr@clinic.health");

  auto* rebuilt = qobject_cast<AccountScreen*>(shell->models().account());
  ASSERT_NE(rebuilt, nullptr);
  rebuilt->endImpersonation();
  ASSERT_TRUE(waitUntil([&] { return !home.showImpersonationBanner(); }));
  EXPECT_FALSE(secure->read("impersonate_jwt_token"));
  EXPECT_EQ(home.impersonatedEmail(), "");
}

// The shell goes while the impersonation's end waits on the server: the
// end still finishes, and its reset touches nothing of the shell.
TEST_F(MainAppShellAccountTest, AnImpersonationThatEndsAfterTheShellWentResetsNothing) {
  AccountScreen* page = signIn(7, "op@clinic.health");
  ASSERT_NE(page, nullptr);
  ASSERT_TRUE(impersonateTheDoctor(*page));
  // The end waits on the operator's user info when the shell goes.
  qobject_cast<AccountScreen*>(shell->models().account())->endImpersonation();
  shell.reset();
  EXPECT_TRUE(waitUntil([&] { return world.tasks.running() == 0; }));
  EXPECT_FALSE(secure->read("impersonate_jwt_token"));
}

// The reset at a change of identity clears the macro cache of every
// account, the one acting before among them, and says so (as the start
// did); a second reset finds nothing left to clear.
TEST_F(MainAppShellAccountTest, AChangeOfIdentityClearsTheMacroCacheOfEveryAccount) {
  shell->provideMacroScreens(world.registry, world.tasks, {});
  EXPECT_EQ(world.countMessages("Cleared all macro cache (all users)"), 1u) << "the start's";
  Box<MacroEntity>& macros = world.store.store().box<MacroEntity>();
  for (const std::int64_t account : {7, 9}) {
    MacroEntity row{.macroId = account, .tarvikAccountId = account, .name = U"Knee exam", .text = U"Knee stable."};
    macros.put(row);
  }
  AccountScreen* page = signIn(7, "op@clinic.health");
  ASSERT_NE(page, nullptr);

  ASSERT_TRUE(impersonateTheDoctor(*page));
  EXPECT_EQ(macros.count(), 0);
  EXPECT_EQ(world.countMessages("Cleared all macro cache (all users)"), 2u);

  qobject_cast<AccountScreen*>(shell->models().account())->endImpersonation();
  ASSERT_TRUE(waitUntil([&] { return !shell->models().homeModel().showImpersonationBanner(); }));
  EXPECT_EQ(world.countMessages("Cleared all macro cache (all users)"), 3u);
}

// A macro store that cannot be opened: the reset says it could not clear
// the cache, and every provider is reset all the same (the account's page
// and the banner follow the new identity), so the next account never
// finds the last one's state.
TEST_F(MainAppShellAccountTest, AMacroCacheThatCannotBeOpenedIsLoggedAndTheResetGoesOn) {
  ServiceRegistry broken;
  broken.registerLazy<MacroLocalDS>([](ServiceRegistry&) -> std::shared_ptr<MacroLocalDS> {
    throw StateError("ObjectBox store not initialized");
  });
  shell->provideMacroScreens(broken, world.tasks, {});
  AccountScreen* page = signIn(7, "op@clinic.health");
  ASSERT_NE(page, nullptr);

  ASSERT_TRUE(impersonateTheDoctor(*page));
  EXPECT_EQ(world.countMessages("Cleared all macro cache (all users)"), 0u);
  const auto failed = std::find_if(world.log.records().begin(), world.log.records().end(),
                                   [](const LogRecord& r) { return r.message == "Failed to clear all macro cache"; });
  ASSERT_NE(failed, world.log.records().end());
  EXPECT_EQ(failed->level, LogLevel::severe);
  ASSERT_TRUE(failed->object.has_value());
  EXPECT_EQ(failed->object->code, "macro_save_failed");
  EXPECT_EQ(failed->loggerName, "MacroLocalDS");
  EXPECT_NE(shell->models().account(), page) << "the account's page was not rebuilt";
  EXPECT_EQ(shell->models().appRouter().locationPath(), "/");
}

// The top bar's avatar and the welcome header name the signed-in user
// from the profile; nothing of them stays after a logout, and the next
// account shows its own.
TEST_F(MainAppShellAccountTest, TheHomeScreenNamesTheSignedInUserAndForgetsThemAtLogout) {
  const HomeViewModel& home = shell->models().homeModel();
  AccountScreen* page = signIn(7, "op@clinic.health", "Dana");
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(home.initials(), "O");
  EXPECT_TRUE(home.welcomeTitle().contains("Dana!")) << home.welcomeTitle().toStdString();

  page->logout();
  ASSERT_TRUE(waitUntil([&] { return shell->models().account() == nullptr; }));
  EXPECT_EQ(home.initials(), "");
  EXPECT_FALSE(home.welcomeTitle().contains("Dana")) << home.welcomeTitle().toStdString();

  ASSERT_NE(signIn(8, "lee@clinic.health"), nullptr);
  EXPECT_EQ(home.initials(), "L");
  EXPECT_FALSE(home.welcomeTitle().contains("Dana")) << home.welcomeTitle().toStdString();
}

// The page's section follows the route's tab toward setup (the EHR
// tour's "View guides" opens "/account?tab=setup"), again after the user
// chose another section and the route came back; the route's profile
// keeps what the user chose.
TEST_F(MainAppShellAccountTest, ThePagesSectionFollowsTheRoutesTabTowardSetup) {
  AccountScreen* page = signIn(9, "op@clinic.health");
  ASSERT_NE(page, nullptr);
  AppRouter& router = shell->models().appRouter();
  router.go("/account");
  EXPECT_EQ(page->shownTab(), "profile");
  router.go("/account?tab=setup");
  EXPECT_EQ(page->shownTab(), "setup");
  page->selectTab("profile");
  router.go("/account?tab=profile");
  EXPECT_EQ(page->shownTab(), "profile");
  router.go("/");
  router.go("/account?tab=setup");
  EXPECT_EQ(page->shownTab(), "setup");
  page->selectTab("profile");
  router.go("/");
  router.go("/account");
  EXPECT_EQ(page->shownTab(), "profile") << "a route without a tab keeps the user's choice";
}

}  // namespace
}  // namespace app::test
