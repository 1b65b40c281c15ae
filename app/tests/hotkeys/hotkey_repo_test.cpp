// The repository over a real account-scoped store: the rows win until the
// preference cache holds the server copy, which then wins and is mirrored
// into the rows; a save pushes only real changes, each at once with the
// rows of its moment, and drops the cached copy until the next sync.
#include <gtest/gtest.h>

#include "app/core/logging/logging_service.h"
#include "app/core/time/detached_tasks.h"
#include "app/hotkeys/hotkey_bindings.h"
#include "app/hotkeys/hotkey_repo.h"
#include "app/tests/core/fakes/recording_sink.h"
#include "app/tests/hotkeys/fakes/hotkey_fakes.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace app::test {
namespace {

using namespace uiruntime::keyids;

constexpr std::int64_t kAccount = 41;

const HotkeyBinding& bindingOf(const std::vector<HotkeyBinding>& list, HotkeyAction action) {
  for (const HotkeyBinding& b : list) {
    if (b->action == action) return b;
  }
  throw std::runtime_error("no binding for the action");
}

std::string combo(const std::vector<HotkeyBinding>& list, HotkeyAction action) {
  const HotkeyBinding& b = bindingOf(list, action);
  return formatHotkeyCombo(b).toStdString() + (b->isEnabled ? "" : " (off)");
}

class HotkeyRepoTest : public ::testing::Test {
 protected:
  HotkeyRepoTest() { store.signIn(kAccount); }
  ~HotkeyRepoTest() override {
    // Nothing left on its way when the repository goes.
    writes.hold = false;
    while (writes.inFlight > 0) writes.answer();
  }

  std::vector<HotkeyBinding> load() {
    const Outcome<std::vector<HotkeyBinding>> loaded = runTask(repo.getBindings());
    if (!loaded.ok()) throw std::runtime_error(toUtf8(loaded.failure().message()));
    return loaded.value();
  }
  void save(const HotkeyBinding& b) { ASSERT_TRUE(runTask(repo.saveBinding(b)).ok()); }
  std::vector<HotkeyBindingEntity> storedRows() { return rows.query().find(); }
  std::vector<std::string> debug() { return logging.messages("HotkeyRepo", LogLevel::fine); }
  base::Json lastSent() const { return writes.requests.back()->value; }

  // Opened before the box is made.
  struct OpenedStore : SignedInStore {
    OpenedStore() { init(); }
  };
  OpenedStore store;
  UserScopedBox<HotkeyBindingEntity> rows{store.store, store.secure, &store.recovery};
  FakePreferenceCache cache;
  ScriptedPreferenceWrites writes;
  RecordedLogging logging;
  DetachedTasks tasks;
  std::vector<std::string> syncFailures;
  SyncedHotkeyRepo repo{rows, cache, writes, logging.service, tasks,
                        [this](const std::string& message) { syncFailures.push_back(message); }};
};

TEST_F(HotkeyRepoTest, NothingSavedAndNothingFromTheServerGivesTheDefaults) {
  const std::vector<HotkeyBinding> list = load();
  ASSERT_EQ(list.size(), 9u);
  EXPECT_EQ(combo(list, HotkeyAction::cancelDareduziv), "Ctrl + Shift + C (off)");
  EXPECT_EQ(debug().back(), "Loaded 0 saved, 9 total hotkeys (server prefs not yet available)");
}

TEST_F(HotkeyRepoTest, ServerMemberReplacesItsActionAndTheRowsMirrorAllNine) {
  cache.sync("dareduziv_hotkeys", base::Json{{"start_dareduziv", {{"key", "f9"}, {"modifiers", base::Json::array()}, {"enabled", true}}}});
  const std::vector<HotkeyBinding> list = load();
  EXPECT_EQ(combo(list, HotkeyAction::startDareduziv), "F9");
  EXPECT_EQ(combo(list, HotkeyAction::stopDareduziv), "Ctrl + Shift + D");
  EXPECT_EQ(debug().back(), "Loaded 9 hotkeys from server preference");
  std::vector<HotkeyBindingEntity> stored = storedRows();
  ASSERT_EQ(stored.size(), 9u);
  EXPECT_EQ(stored[1].actionName, U"startDareduziv");
  EXPECT_EQ(stored[1].keyId, kF1 + 8);
  EXPECT_TRUE(stored[1].modifierKeyIds.empty());
  EXPECT_EQ(stored[1].tarvikAccountId, kAccount);
  // A second load rewrites the same nine rows.
  load();
  EXPECT_EQ(storedRows().size(), 9u);
}

TEST_F(HotkeyRepoTest, MalformedServerMembersFallBackOneByOne) {
  struct Case {
    const char* what;
    base::Json member;
    const char* expected;
  };
  const std::string longName(33, 'x');
  const std::vector<Case> cases{
      {"not an object", base::Json("ctrl+e"), "Ctrl + Shift + E"},
      {"no key", base::Json{{"modifiers", {"alt"}}}, "Ctrl + Shift + E"},
      {"unparseable key", base::Json{{"key", "hyper"}, {"modifiers", {"alt"}}}, "Ctrl + Shift + E"},
      {"key not text", base::Json{{"key", 101}, {"modifiers", {"alt"}}}, "Ctrl + Shift + E"},
      {"over-long key", base::Json{{"key", longName}, {"modifiers", {"alt"}}}, "Ctrl + Shift + E"},
      {"modifiers not a list", base::Json{{"key", "k"}, {"modifiers", "alt"}}, "Ctrl + Shift + K"},
      {"non-text modifiers", base::Json{{"key", "k"}, {"modifiers", {1, nullptr, "alt"}}}, "Alt + K"},
      {"empty modifiers", base::Json{{"key", "k"}, {"modifiers", base::Json::array()}}, "K"},
      {"flag not boolean", base::Json{{"key", "k"}, {"enabled", "false"}}, "Ctrl + Shift + K"},
      {"flag false", base::Json{{"key", "k"}, {"enabled", false}}, "Ctrl + Shift + K (off)"},
      {"caps lock", base::Json{{"key", "caps lock"}, {"modifiers", {"ctrl"}}}, "Ctrl + Caps Lock"},
      {"f13", base::Json{{"key", "F13"}, {"modifiers", {"ctrl"}}}, "Ctrl + F13"},
  };
  for (const Case& c : cases) {
    cache.sync("dareduziv_hotkeys", base::Json{{"contextual_edit", c.member}, {"macos", {{"undo_edit", 7}}}});
    const std::vector<HotkeyBinding> list = load();
    EXPECT_EQ(combo(list, HotkeyAction::contextualEdit), c.expected) << c.what;
    EXPECT_EQ(combo(list, HotkeyAction::undoEdit), "Ctrl + Shift + Z") << c.what;
  }
  // A preference that is no object is no server copy.
  cache.sync("dareduziv_hotkeys", base::Json::array({1, 2}));
  load();
  EXPECT_EQ(debug().back(), "Loaded 9 saved, 9 total hotkeys (server prefs not yet available)");
}

TEST_F(HotkeyRepoTest, SavePushesOnlyRealChangesAndCopiesTheOtherPlatform) {
  cache.sync("dareduziv_hotkeys", base::Json{{"macos", {{"start_dareduziv", {{"key", "d"}}}}}});
  load();
  // A default saved: the row is written, the server gets no member for it.
  save(defaultBindingFor(HotkeyAction::flowMode));
  ASSERT_EQ(writes.requests.size(), 1u);
  EXPECT_EQ(writes.requests[0]->name, "dareduziv_hotkeys");
  EXPECT_FALSE(writes.requests[0]->updateLocalCache);
  EXPECT_EQ(lastSent(), (base::Json{{"macos", {{"start_dareduziv", {{"key", "d"}}}}}}));
  // The cached server copy is gone: the rows answer until the next sync.
  EXPECT_TRUE(cache.preferences.empty());
  load();
  EXPECT_EQ(debug().back(), "Loaded 9 saved, 9 total hotkeys (server prefs not yet available)");

  save(bound(HotkeyAction::undoEdit, {kControlLeft, kAlt}, kCapsLock, false));
  EXPECT_EQ(lastSent()["undo_edit"],
            (base::Json{{"enabled", false}, {"modifiers", {"ctrl", "alt"}}, {"key", "caps lock"}}));
  EXPECT_TRUE(lastSent().contains("macos"));
  EXPECT_EQ(lastSent().size(), 2u);
  EXPECT_EQ(debug().back(), "Server push for dareduziv_hotkeys succeeded");

  // What was pushed reads back as it was saved once the server sends it.
  cache.sync("dareduziv_hotkeys", lastSent());
  EXPECT_EQ(combo(load(), HotkeyAction::undoEdit), "Ctrl + Alt + Caps Lock (off)");
}

TEST_F(HotkeyRepoTest, NothingChangedPushesAnEmptyObjectAndAResetSendsNull) {
  save(defaultBindingFor(HotkeyAction::pressAndHold));
  EXPECT_EQ(lastSent(), base::Json::object());
  ASSERT_TRUE(runTask(repo.resetToDefaults()).ok());
  EXPECT_TRUE(lastSent().is_null());
  EXPECT_TRUE(storedRows().empty());
  EXPECT_EQ(logging.messages("HotkeyRepo", LogLevel::info).back(), "Reset hotkeys to defaults");
  EXPECT_EQ(debug().back(), "Server reset for current-platform hotkeys succeeded");

  // With another platform's member the reset keeps only that.
  cache.sync("dareduziv_hotkeys", base::Json{{"flow_mode", {{"key", "g"}}}, {"macos", {{"flow_mode", 1}}}});
  load();
  ASSERT_TRUE(runTask(repo.resetToDefaults()).ok());
  EXPECT_EQ(lastSent(), (base::Json{{"macos", {{"flow_mode", 1}}}}));
  EXPECT_EQ(combo(load(), HotkeyAction::flowMode), "Ctrl + Shift + F");
}

TEST_F(HotkeyRepoTest, StoredRowOfAnUnknownActionIsIgnoredAndLogged) {
  // An old store's "toggle" row after the real press-and-hold row.
  HotkeyBindingEntity real = hotkeyRowOf(bound(HotkeyAction::pressAndHold, {kAlt}, 'h'), 0);
  HotkeyBindingEntity old{.id = 0, .tarvikAccountId = 0, .actionName = U"toggle", .modifierKeyIds = {kControl},
                          .keyId = 't', .isEnabled = true};
  rows.put(real);
  rows.put(old);
  const std::vector<HotkeyBinding> list = load();
  EXPECT_EQ(combo(list, HotkeyAction::pressAndHold), "Alt + H");
  EXPECT_EQ(logging.messages("HotkeyRepo", LogLevel::warning),
            std::vector<std::string>{"Ignored a stored hotkey of unknown action toggle"});
}

TEST_F(HotkeyRepoTest, RowsDropUnknownModifiersAndReadAnUnknownKeyAsSpace) {
  HotkeyBindingEntity row{.id = 0, .tarvikAccountId = 0, .actionName = U"flowMode",
                          .modifierKeyIds = {kShift, 0x2ffffffff}, .keyId = 0x1000fffff, .isEnabled = true};
  rows.put(row);
  EXPECT_EQ(combo(load(), HotkeyAction::flowMode), "Shift + Space");
}

// Each save sends its own push at once, built from the rows as they are
// then; none waits for the reply to the one before.
TEST_F(HotkeyRepoTest, EachSavePushesTheRowsOfItsMomentWithoutWaitingForTheLastReply) {
  writes.hold = true;
  save(bound(HotkeyAction::startDareduziv, {kControl}, 'a'));
  save(bound(HotkeyAction::startDareduziv, {kControl}, 'b'));
  save(bound(HotkeyAction::startDareduziv, {kControl}, 'c'));
  ASSERT_EQ(writes.requests.size(), 3u);
  EXPECT_EQ(writes.requests[0]->value["start_dareduziv"]["key"], "a");
  EXPECT_EQ(writes.requests[1]->value["start_dareduziv"]["key"], "b");
  EXPECT_EQ(writes.requests[2]->value["start_dareduziv"]["key"], "c");
  EXPECT_EQ(writes.maxInFlight, 3);
  for (int i = 0; i < 3; ++i) writes.answer();
  ASSERT_TRUE(waitUntil([&] { return writes.inFlight == 0 && tasks.running() == 0; }));
  EXPECT_EQ(debug().back(), "Server push for dareduziv_hotkeys succeeded");
}

// The server copy that the next preference sync puts into the cache wins
// again, whether or not the push has been answered.
TEST_F(HotkeyRepoTest, ASyncAfterASaveBringsTheServerCopyBack) {
  cache.sync("dareduziv_hotkeys", base::Json{{"undo_edit", {{"key", "u"}, {"modifiers", {"alt"}}}}});
  load();
  writes.hold = true;
  save(bound(HotkeyAction::undoEdit, {kControl}, 'y'));
  EXPECT_EQ(combo(load(), HotkeyAction::undoEdit), "Ctrl + Y");
  cache.sync("dareduziv_hotkeys", base::Json{{"undo_edit", {{"key", "w"}, {"modifiers", {"ctrl"}}}}});
  EXPECT_EQ(combo(load(), HotkeyAction::undoEdit), "Ctrl + W");
  EXPECT_EQ(debug().back(), "Loaded 9 hotkeys from server preference");
  writes.answer();
  ASSERT_TRUE(waitUntil([&] { return writes.inFlight == 0 && tasks.running() == 0; }));
}

// A failed push is reported and not sent again: the next sync brings the
// server's older copy back, which overrides the local change.
TEST_F(HotkeyRepoTest, AfterAFailedPushTheNextSyncsServerCopyWins) {
  cache.sync("dareduziv_hotkeys", base::Json{{"undo_edit", {{"key", "u"}, {"modifiers", {"alt"}}}}});
  load();
  writes.failNext = "Server unavailable";
  save(bound(HotkeyAction::undoEdit, {kControl}, 'y'));
  ASSERT_TRUE(waitUntil([&] { return tasks.running() == 0; }));
  EXPECT_EQ(syncFailures, std::vector<std::string>{"Server unavailable"});
  EXPECT_EQ(logging.messages("HotkeyRepo", LogLevel::warning).back(),
            "Server push for dareduziv_hotkeys failed: Server unavailable");
  cache.sync("dareduziv_hotkeys", base::Json{{"undo_edit", {{"key", "u"}, {"modifiers", {"alt"}}}}});
  EXPECT_EQ(combo(load(), HotkeyAction::undoEdit), "Alt + U");
  EXPECT_EQ(writes.requests.size(), 1u);
}

TEST_F(HotkeyRepoTest, SignedOutEveryOperationFailsWithTheStoresMessage) {
  store.secure.delete_("tarvik_account_id");
  const std::string why = "No authenticated user - cannot access user-scoped data";
  const Outcome<std::vector<HotkeyBinding>> loaded = runTask(repo.getBindings());
  ASSERT_FALSE(loaded.ok());
  EXPECT_EQ(loaded.failure().code(), "unknown");
  EXPECT_EQ(toUtf8(loaded.failure().message()), "Failed to load hotkey bindings: " + why);
  const Outcome<Unit> saved = runTask(repo.saveBinding(defaultBindingFor(HotkeyAction::undoEdit)));
  EXPECT_EQ(toUtf8(saved.failure().message()), "Failed to save hotkey binding: " + why);
  const Outcome<Unit> reset = runTask(repo.resetToDefaults());
  EXPECT_EQ(toUtf8(reset.failure().message()), "Failed to reset hotkey bindings: " + why);
  EXPECT_EQ(logging.messages("HotkeyRepo", LogLevel::severe),
            (std::vector<std::string>{"Failed to get hotkeys", "Failed to save hotkey", "Failed to reset hotkeys"}));
  EXPECT_TRUE(writes.requests.empty());
}

}  // namespace
}  // namespace app::test
