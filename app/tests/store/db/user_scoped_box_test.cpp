// The account scope: reads and writes of the signed-in account only, no
// access while signed out, another account's object refused, and the wipe
// across accounts.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "base/json.h"
#include "app/store/db/dictionary_enrichment_store_provider.h"
#include "app/store/db/preference_from_entity.h"
#include "app/store/db/user_scoped_box.h"
#include "app/tests/store/db/support/signed_in_store.h"

namespace app::test {
namespace {

using Level = LogEntry::Level;

class UserScopedBoxTest : public ::testing::Test {
 protected:
  void SetUp() override { s.init(); }
  SignedInStore s;
};

TEST_F(UserScopedBoxTest, ABoxNeedsTheOpenStore) {
  SignedInStore closed;
  try {
    UserScopedBox<MacroEntity> box(closed.store, closed.secure);
    ADD_FAILURE() << "built before the open";
  } catch (const StateError& e) {
    EXPECT_STREQ(e.what(), "ObjectBox store not initialized. Call ObjectBoxStore.init() first.");
  }
}

TEST_F(UserScopedBoxTest, SignedOutNothingIsReadOrWritten) {
  UserScopedBox<MacroEntity> box(s.store, s.secure, &s.recovery);
  MacroEntity macro{.macroId = 1, .name = U"m"};
  std::vector<MacroEntity> macros{macro};
  const std::vector<std::function<void()>> calls{[&] { box.put(macro); }, [&] { box.putAll(macros); },
                                                 [&] { box.query().find(); }};
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "allowed while signed out";
    } catch (const StateError& e) {
      EXPECT_STREQ(e.what(), "No authenticated user - cannot access user-scoped data");
    }
  }
  EXPECT_EQ(s.opened().box<MacroEntity>().count(), 0);
  // An account id that is not a number is no account.
  s.secure.write("tarvik_account_id", "12abc");
  EXPECT_THROW(box.put(macro), StateError);
  s.signIn(5);
  EXPECT_EQ(box.put(macro), 1);
  EXPECT_EQ(macro.tarvikAccountId, 5);
}

TEST_F(UserScopedBoxTest, EachAccountReadsItsOwnAndRemoveAllReachesAll) {
  UserScopedBox<TourProgressEntity> box(s.store, s.secure);
  s.signIn(1);
  TourProgressEntity mine{.tourId = U"welcome", .tourVersion = 1, .status = U"completed"};
  box.put(mine);
  s.signIn(2);
  EXPECT_TRUE(box.query().find().empty());
  TourProgressEntity theirs{.tourId = U"welcome", .tourVersion = 1, .status = U"dismissed"};
  std::vector<TourProgressEntity> batch{theirs};
  box.putAll(batch);
  EXPECT_EQ(box.query(box.equals("tourId", "welcome")).find().front().status, U"dismissed");
  s.signIn(1);
  EXPECT_EQ(box.query().find(), std::vector<TourProgressEntity>{mine});
  EXPECT_EQ(box.removeAll(), 2);
}

TEST_F(UserScopedBoxTest, AnotherAccountsObjectIdIsRefused) {
  UserScopedBox<DareduzivSessionEntity> box(s.store, s.secure, &s.recovery);
  s.signIn(1);
  DareduzivSessionEntity theirs{.sessionId = U"s-1", .transcript = U"first account's dictation"};
  box.put(theirs);
  s.signIn(2);
  DareduzivSessionEntity overwrite{.id = theirs.id, .sessionId = U"s-2", .transcript = U"other"};
  std::vector<DareduzivSessionEntity> batch{overwrite};
  EXPECT_THROW(box.put(overwrite), StateError);
  EXPECT_THROW(box.putAll(batch), StateError);
  EXPECT_EQ(s.opened().box<DareduzivSessionEntity>().get(theirs.id), theirs);
}

TEST_F(UserScopedBoxTest, APutThatKeepsFailingWithTheIdSequenceErrorIsRetriedOnceAndLogged) {
  UserScopedBox<HotkeyBindingEntity> box(s.store, s.secure, &s.recovery);
  s.signIn(1);
  HotkeyBindingEntity binding{.actionName = U"toggle"};
  box.put(binding);
  sqlite3_exec(s.opened().connection(), "UPDATE sqlite_sequence SET seq = 0 WHERE name = 'HotkeyBindingEntity'",
               nullptr, nullptr, nullptr);
  s.logger.clear();
  try {
    box.put(binding);
    ADD_FAILURE() << "the write succeeded";
  } catch (const StoreError& e) {
    EXPECT_EQ(e.kind(), StoreErrorKind::idSequence);
  }
  std::vector<std::string> codes;
  for (const LogEntry& entry : s.logger.entries()) codes.push_back(entry.code);
  EXPECT_EQ(codes, (std::vector<std::string>{"storage_corruption_recovered", "storage_write_failed"}));
}

TEST_F(UserScopedBoxTest, TheEnrichmentProviderBuildsItsBoxOnFirstReadAndAgainAfterReset) {
  DictionaryEnrichmentStoreProvider provider(s.store, s.secure);
  s.signIn(3);
  auto* first = &provider.read();
  EXPECT_EQ(first, &provider.read());
  DictionaryEnrichmentEntity enrichment{.entryId = 5, .preferredDisplay = U"MRI"};
  first->put(enrichment);
  provider.reset();
  EXPECT_EQ(provider.read().query().find().size(), 1u);
}

TEST_F(UserScopedBoxTest, CachedPreferencesDecodeTheirValueAndAnUnreadableOneReadsAsAbsent) {
  const TaggedLogger logger(s.logger, "Preferences");
  const struct {
    std::string valueJson;
    std::string expected;
    std::size_t warnings;
  } cases[] = {{R"({"on":true,"list":[1,2]})", R"({"list":[1,2],"on":true})", 0},
               {"[1,2]", "[1,2]", 0},
               {"not json", "null", 1},
               {std::string(65, '[') + std::string(65, ']'), "null", 1}};
  for (const auto& c : cases) {
    s.logger.clear();
    const Preference preference = preferenceFromEntity(
        UserPreferenceEntity{.name = U"p", .valueJson = c.valueJson, .editable = true}, logger);
    EXPECT_EQ(preference->value, JsonValue(base::Json::parse(c.expected))) << c.valueJson;
    EXPECT_EQ(s.logger.entries().size(), c.warnings) << c.valueJson;
    EXPECT_TRUE(preference->editable);
  }
}

}  // namespace
}  // namespace app::test
