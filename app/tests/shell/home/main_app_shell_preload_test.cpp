// The home preload as the shell runs it: each sign-in's workspace waits
// for the account's first macro list load, whatever its outcome, so the
// home card and voice matching start with the list, and for the hotkeys'
// set-up; a run's first list is the server's, the last run's cache cleared
// at the start. Against a scripted backend on loopback, the real macro
// stack and the program's dictation and hotkey orchestrator.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/logging/logging_service.h"
#include "app/dictation/dictation_world.h"
#include "app/macros/macro_view_model.h"
#include "app/shell/controls/url_launcher_service.h"
#include "app/shell/home/main_app_shell.h"
#include "app/shell/home/user_scoped_reset.h"
#include "app/store/db/entities.h"
#include "app/store/db/secure_storage.h"
#include "app/store/db/store_errors.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/macros/fakes/macro_stack.h"
#include "app/tests/shell/support/fake_link_dictation.h"
#include "app/tests/shell/support/registration_world.h"
#include "uiruntime/plugins/hotkeys/fake_global_hotkeys.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::testing::waitUntil;

constexpr const char* kMacroList = "/v1/tarvik/macros/macros_by_section?surface=dareduziv&include_off=true";

ScriptedReply answer(int status, std::string body) {
  ScriptedReply out;
  out.status = status;
  out.body = std::move(body);
  return out;
}

// The test account's one macro, as the server sends the list.
std::string oneMacro() {
  return base::Json{{"General", base::Json::array({macroJson(5, "Normal exam", "Lungs clear.", "DAREDUZIV", "on")})}}
      .dump();
}

class MainAppShellPreloadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.useBackend(server.baseUrl());
    ASSERT_EQ(world.registerAll(), nullptr);
    secure = &world.registry.get<SecureStorage>();
  }
  void TearDown() override {
    shell.reset();
    EXPECT_TRUE(waitUntil([&] { return world.tasks.running() == 0; })) << "a load never ended";
  }

  void storeLogin(std::int64_t account) {
    secure->write("jwt_token", "user-token");
    secure->write("tarvik_account_id", std::to_string(account));
    secure->write("auth_backend", server.baseUrl());
  }
  // The boot's order: the shell with its macro screens, then its route.
  void openShell() {
    shell = std::make_unique<MainAppShell>(*secure, world.registry.get<LoggingService>(), world.scheduler,
                                           std::function<void()>{});
    shell->provideMacroScreens(world.registry, world.tasks, "https://help.example/macros");
  }
  bool preloadDone() { return shell->models().homeModel().preloadDone(); }
  const MacroListState& list() { return world.registry.get<MacroViewModel>().state(); }
  // Once the workspace shows, the list has loaded or failed.
  void expectTheWorkspaceWaitsForTheList() {
    EXPECT_FALSE(preloadDone()) << "the workspace showed before the macro list was asked for";
    ASSERT_TRUE(waitUntil([&] { return preloadDone(); })) << "the preload never ended";
    EXPECT_TRUE(list().macros.has_value() || list().error != nullptr) << "the workspace showed before the list";
  }

  ScriptedHttpServer server;
  RegistrationWorld world;
  SecureStorage* secure = nullptr;
  std::unique_ptr<MainAppShell> shell;
};

TEST_F(MainAppShellPreloadTest, EachSignInsWorkspaceWaitsForTheFirstMacroLoadWhateverItsOutcome) {
  const struct {
    const char* name;
    ScriptedReply list;
    bool loaded;
  } rows[] = {
      {"the list answers", answer(200, oneMacro()), true},
      // A failing task is a warning only: the workspace still opens.
      {"the server fails", answer(500, R"({"detail":"boom"})"), false},
  };
  std::int64_t account = 40;
  openShell();
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    server.script(kMacroList, row.list);
    storeLogin(++account);
    shell->models().appRouter().go("/");
    expectTheWorkspaceWaitsForTheList();
    EXPECT_EQ(list().macros.has_value(), row.loaded);
    // Moving within the shell starts no second preload.
    shell->models().appRouter().go("/settings/macros");
    EXPECT_TRUE(preloadDone());
    ASSERT_TRUE(waitUntil([&] { return world.tasks.running() == 0; }));
    // Signed out: the next sign-in waits for its own list.
    secure->clearCredentials();
    shell->invalidateUserScopedProviders();
    shell->models().appRouter().go("/login");
    ASSERT_FALSE(shell->models().appRouter().inShell());
  }
}

// The last run left the account's macros in the cache: the start clears
// it, so the first list shown is the server's, not the last run's.
TEST_F(MainAppShellPreloadTest, TheFirstListOfARunIsTheServersNotTheLastRunsCache) {
  MacroEntity lastRun{.macroId = 9, .tarvikAccountId = 41, .name = U"Old exam", .text = U"Old text.",
                      .textType = U"STATIC_TEXT", .audioTrigger = Text(U"Old exam"), .isActive = true,
                      .linkId = 1009, .linkLevel = Text(U"user"), .triggerType = Text(U"DAREDUZIV")};
  world.store.store().box<MacroEntity>().put(lastRun);
  server.script(kMacroList, answer(200, oneMacro()));
  storeLogin(41);
  std::vector<std::string> shown;
  MacroViewModel& viewModel = world.registry.get<MacroViewModel>();
  const uiruntime::ListenerId listening = viewModel.listen([&] {
    if (!viewModel.state().macros) return;
    std::string names;
    for (const Macro& m : *viewModel.state().macros) names += toUtf8(m->name) + ";";
    shown.push_back(names);
  });
  openShell();
  shell->models().appRouter().go("/");
  ASSERT_TRUE(waitUntil([&] { return preloadDone() && world.tasks.running() == 0; }));
  viewModel.unlisten(listening);
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), "Normal exam;") << "the last run's cache showed first";
  EXPECT_EQ(world.countMessages("No cached macros, fetching from API..."), 1u);
}

// A macro store that cannot be opened at the start: the clear says so and
// the start goes on, the macro screens given all the same.
TEST_F(MainAppShellPreloadTest, AMacroStoreThatCannotBeOpenedAtTheStartIsLoggedAndTheStartGoesOn) {
  ServiceRegistry broken;
  broken.registerService<MacroViewModel>(world.registry.shared<MacroViewModel>());
  broken.registerService<UrlLauncherService>(world.registry.shared<UrlLauncherService>());
  broken.registerService<LoggingService>(world.registry.shared<LoggingService>());
  broken.registerLazy<MacroLocalDS>([](ServiceRegistry&) -> std::shared_ptr<MacroLocalDS> {
    throw StateError("ObjectBox store not initialized");
  });
  shell = std::make_unique<MainAppShell>(*secure, world.registry.get<LoggingService>(), world.scheduler,
                                         std::function<void()>{});
  EXPECT_NO_THROW(shell->provideMacroScreens(broken, world.tasks, "https://help.example/macros"));
  EXPECT_NE(shell->models().macros(), nullptr) << "no macro screens after the failed clear";
  EXPECT_EQ(world.countMessages("Failed to clear all macro cache"), 1u);
  EXPECT_EQ(world.countMessages("Cleared all macro cache (all users)"), 0u);
}

// With the program's dictation and hotkey orchestrator: the workspace shows
// only once the hotkeys are set up (the preload's "HotkeyOrchestrator"
// task), not while their set-up is still to come.
TEST(MainAppShellPreloadHotkeys, TheWorkspaceShowsOnceTheHotkeysAreSetUp) {
  ScriptedHttpServer server;
  RegistrationWorld world;
  auto hotkeys = std::make_shared<uiruntime::FakeGlobalHotkeys>();
  world.useBackend(server.baseUrl());
  world.globalHotkeys = hotkeys;
  ASSERT_EQ(world.registerAll(), nullptr);
  FakeLinkDictation link;
  std::unique_ptr<MainAppShell> shell = link.shell(world);
  shell->provideHotkeyOrchestrator(world.registry, nullptr, world.scheduler, world.tasks);
  HomeViewModel& home = shell->models().homeModel();
  std::optional<bool> setUpWhenShown;
  QObject watching;
  QObject::connect(&home, &HomeViewModel::preloadChanged, &watching, [&] {
    if (home.preloadDone() && !setUpWhenShown) setUpWhenShown = !hotkeys->registered().empty();
  });
  SecureStorage& secure = world.registry.get<SecureStorage>();
  secure.write("jwt_token", "user-token");
  secure.write("tarvik_account_id", "42");
  shell->models().appRouter().go("/");
  ASSERT_TRUE(waitUntil([&] { return setUpWhenShown.has_value(); })) << "the workspace never showed";
  EXPECT_TRUE(*setUpWhenShown) << "the workspace showed before the hotkeys were set up";
  shell.reset();
  EXPECT_TRUE(waitUntil([&] { return world.tasks.running() == 0; }));
}

}  // namespace
}  // namespace app::test
