// The home shell's personal dictionary: each sign-in builds the user's
// dictionary, whose loaded list reaches the dictation controller's feeds
// without a page being opened; sign-out leaves nothing known and tells the
// engine an empty list, and the next sign-in's list reaches the same
// listener.
#include "app/shell/home/main_app_shell.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/logging/logging_service.h"
#include "app/dictation/dictation_world.h"
#include "app/macros/dictionary/dictionary_world.h"
#include "app/shell/home/user_scoped_reset.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/macros/dictionary/dictionary_test_entries.h"
#include "app/tests/macros/dictionary/fake_dictionary_repository.h"
#include "app/tests/shell/support/registration_world.h"
#include "uiruntime/plugins/connectivity/fake_connectivity.h"

namespace app::test {
namespace {

using uiruntime::testing::waitUntil;
using Entries = std::vector<PersonalDictionaryEntry>;

std::vector<std::int64_t> ids(const Entries& entries) {
  std::vector<std::int64_t> out;
  for (const auto& e : entries) out.push_back(e->id);
  return out;
}

class MainAppShellDictionaryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.overrides.personalDictionaryRepository = [this] { return repository; };
    ASSERT_EQ(world.registerAll(), nullptr);
    storeLogin(42);
    // The dictation world's factory keeps the feeds the controller would
    // follow and builds no controller.
    shell = std::make_unique<MainAppShell>(
        secure(), world.registry.get<LoggingService>(), world.scheduler, std::function<void()>{},
        [this](StoredLogin&, DictionaryControllerFeeds dictionary) -> std::unique_ptr<DictationWorld> {
          feeds = std::move(dictionary);
          unsubscribe = feeds.listenDictionary([this](const Entries& entries) { heard.push_back(ids(entries)); });
          return nullptr;
        });
    shell->provideDictionary(world.registry, world.tasks);
  }
  void TearDown() override {
    // The lists' enrichment asks the (absent) local backend: its failure
    // ends the requests, which must not outlive the test.
    EXPECT_TRUE(waitUntil([&] { return world.tasks.running() == 0; })) << "an enrichment request never ended";
    if (unsubscribe) unsubscribe();
    shell.reset();
  }

  SecureStorage& secure() { return world.registry.get<SecureStorage>(); }
  void storeLogin(std::int64_t account) {
    secure().write("jwt_token", "user-token");
    secure().write("tarvik_account_id", std::to_string(account));
  }
  std::optional<std::vector<std::int64_t>> known() {
    const auto entries = feeds.dictionaryEntries();
    return entries ? std::optional(ids(*entries)) : std::nullopt;
  }

  std::shared_ptr<FakeDictionaryRepository> repository = std::make_shared<FakeDictionaryRepository>();
  RegistrationWorld world;
  std::unique_ptr<MainAppShell> shell;
  DictionaryControllerFeeds feeds;
  std::function<void()> unsubscribe;
  std::vector<std::vector<std::int64_t>> heard;
};

TEST_F(MainAppShellDictionaryTest, EachSignInLoadsTheUsersDictionaryForTheEngine) {
  auto firstLoad = std::make_shared<ManualGate>();
  repository->lists.push_back({Entries{entry({.id = 1})}, firstLoad});
  EXPECT_EQ(shell->dictionary(), nullptr) << "before sign-in";
  EXPECT_FALSE(known());

  shell->models().appRouter().go("/");
  ASSERT_NE(shell->dictionary(), nullptr);
  EXPECT_EQ(repository->listCalls, 1);
  EXPECT_FALSE(known()) << "a list still loading is not known";
  firstLoad->open();
  ASSERT_TRUE(waitUntil([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, (std::vector<std::vector<std::int64_t>>{{1}}));
  EXPECT_EQ(known(), (std::vector<std::int64_t>{1}));
  // Moving on within the shell keeps the same dictionary.
  DictionaryWorld* first = shell->dictionary();
  shell->models().appRouter().go("/settings/dictionary");
  EXPECT_EQ(shell->dictionary(), first);
  EXPECT_EQ(repository->listCalls, 1);

  shell->invalidateUserScopedProviders();
  EXPECT_EQ(shell->dictionary(), nullptr);
  EXPECT_FALSE(known()) << "the old user's list outlived the sign-out";
  // The engine is told at once: its copy goes with the account, not at
  // the next account's first list.
  EXPECT_EQ(heard, (std::vector<std::vector<std::int64_t>>{{1}, {}}));

  storeLogin(7);
  repository->lists.push_back({Entries{entry({.id = 9}), entry({.id = 10})}});
  shell->models().appRouter().go("/");
  ASSERT_TRUE(waitUntil([&] { return heard.size() == 3; }));
  EXPECT_EQ(heard.back(), (std::vector<std::int64_t>{9, 10}));
  EXPECT_EQ(known(), (std::vector<std::int64_t>{9, 10}));
}

// The backend down at the sign-in: the list's load failed, and it is
// asked again on the retry's clock until the backend answers; the list then
// reaches the engine's feed as a first load's would.
TEST_F(MainAppShellDictionaryTest, AListThatFailedToLoadIsAskedAgainUntilTheBackendAnswers) {
  repository->lists.push_back({Outcome<Entries>(makeFailure<NetworkFailure>("Connection refused"))});
  repository->lists.push_back({Outcome<Entries>(makeFailure<NetworkFailure>("Connection refused"))});
  repository->lists.push_back({Entries{entry({.id = 3})}});
  shell->models().appRouter().go("/");
  ASSERT_TRUE(waitUntil([&] {
    return shell->dictionary() != nullptr &&
           shell->dictionary()->dictionary().state().kind == DictionaryListState::Kind::error;
  }));
  EXPECT_EQ(repository->listCalls, 1);
  world.scheduler.advance(std::chrono::seconds(10));
  ASSERT_TRUE(waitUntil([&] { return repository->listCalls == 2; }));
  EXPECT_FALSE(known()) << "still down";
  world.scheduler.advance(std::chrono::seconds(20));
  ASSERT_TRUE(waitUntil([&] { return !heard.empty(); }));
  EXPECT_EQ(heard, (std::vector<std::vector<std::int64_t>>{{3}}));
  EXPECT_EQ(known(), (std::vector<std::int64_t>{3}));
}

// The network gone and back: what failed meanwhile is asked for at once,
// not at the retry's next turn; the start's first status asks nothing.
TEST_F(MainAppShellDictionaryTest, AListThatFailedIsAskedAgainAsSoonAsTheNetworkIsBack) {
  auto facility = std::make_shared<uiruntime::FakeConnectivity>();
  shell->provideConnectivity(world.registry, facility, world.scheduler);
  repository->lists.push_back({Outcome<Entries>(makeFailure<NetworkFailure>("Network is unreachable"))});
  repository->lists.push_back({Entries{entry({.id = 8})}});
  shell->models().appRouter().go("/");
  ASSERT_TRUE(waitUntil([&] {
    return shell->dictionary() != nullptr &&
           shell->dictionary()->dictionary().state().kind == DictionaryListState::Kind::error;
  }));
  // Past the start-up window, which holds a disconnect back.
  world.scheduler.advance(std::chrono::seconds(2));
  EXPECT_EQ(repository->listCalls, 1);
  facility->change_to({uiruntime::ConnectivityKind::none});
  world.scheduler.advance(std::chrono::seconds(1));
  EXPECT_EQ(repository->listCalls, 1);
  facility->change_to({uiruntime::ConnectivityKind::wifi});
  ASSERT_TRUE(waitUntil([&] { return !heard.empty(); }));
  EXPECT_EQ(repository->listCalls, 2);
  EXPECT_EQ(heard, (std::vector<std::vector<std::int64_t>>{{8}}));
}

}  // namespace
}  // namespace app::test
