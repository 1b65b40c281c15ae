// The entity boxes on a real SQLite file: ids, upserts, unique properties,
// the id sequence, transactions, the owning thread and unreadable records.
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/store/db/store_errors.h"
#include "app/tests/store/db/support/temp_store.h"

namespace app::test {
namespace {

StoreErrorKind kindOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const StoreError& e) {
    return e.kind();
  }
  ADD_FAILURE() << "no store error";
  return StoreErrorKind::failed;
}

MacroEntity macro(std::int64_t macroId, std::int64_t account) {
  return MacroEntity{.macroId = macroId, .tarvikAccountId = account, .name = U"m", .text = U"t", .textType = U"plain"};
}

TEST(Box, ANewObjectGetsTheNextIdAndAPutWithItUpdatesThatRow) {
  TempStore temp;
  auto& box = temp.box<OnboardingMilestoneEntity>();
  OnboardingMilestoneEntity milestone{.tarvikAccountId = 7, .key = U"first_seen_day", .value = 0};
  EXPECT_EQ(box.put(milestone), 1);
  EXPECT_EQ(milestone.id, 1);
  milestone.value = 20250101;
  EXPECT_EQ(box.put(milestone), 1);
  EXPECT_EQ(box.count(), 1);
  EXPECT_EQ(box.get(1), milestone);
  EXPECT_EQ(box.get(2), std::nullopt);
}

TEST(Box, AUniqueClashFailsTheWriteAndKeepsTheOtherRow) {
  TempStore temp;
  auto& box = temp.box<MacroEntity>();
  MacroEntity first = macro(9001, 1);
  box.put(first);
  // The same backend id under another account clashes too: unique is
  // store-wide.
  MacroEntity second = macro(9001, 2);
  EXPECT_EQ(kindOf([&] { box.put(second); }), StoreErrorKind::uniqueViolation);
  EXPECT_EQ(second.objectBoxId, 0);
  EXPECT_EQ(box.getAll(), std::vector<MacroEntity>{first});
  // A preference name may repeat across accounts.
  auto& preferences = temp.box<UserPreferenceEntity>();
  UserPreferenceEntity a{.tarvikAccountId = 1, .name = U"theme"};
  UserPreferenceEntity b{.tarvikAccountId = 2, .name = U"theme"};
  preferences.put(a);
  preferences.put(b);
  EXPECT_EQ(preferences.count(), 2);
}

TEST(Box, IdsTheSequenceNeverAssignedAreRefusedAndRemovedIdsAreNotReused) {
  TempStore temp;
  auto& box = temp.box<TourProgressEntity>();
  TourProgressEntity invented{.id = 5, .tourId = U"welcome"};
  EXPECT_EQ(kindOf([&] { box.put(invented); }), StoreErrorKind::idSequence);
  EXPECT_EQ(box.count(), 0);
  TourProgressEntity first{.tourId = U"a"};
  TourProgressEntity second{.tourId = U"b"};
  box.put(first);
  box.put(second);
  EXPECT_TRUE(box.remove(second.id));
  TourProgressEntity third{.tourId = U"c"};
  EXPECT_EQ(box.put(third), 3);
  // An id handed out once may be written again, also after its removal.
  EXPECT_NO_THROW(box.put(second));
}

TEST(Box, PutManyWritesAllOrNothing) {
  TempStore temp;
  auto& box = temp.box<DareduzivSessionEntity>();
  std::vector<DareduzivSessionEntity> sessions{{.sessionId = U"s-1"}, {.sessionId = U"s-2"}, {.sessionId = U"s-1"}};
  EXPECT_EQ(kindOf([&] { box.putMany(sessions); }), StoreErrorKind::uniqueViolation);
  EXPECT_EQ(box.count(), 0);
  for (const auto& session : sessions) EXPECT_EQ(session.id, 0);
  sessions.pop_back();
  EXPECT_EQ(box.putMany(sessions), (std::vector<std::int64_t>{1, 2}));
}

TEST(Box, ADateOutOfRangeFailsTheWriteAndLeavesTheObjectNew) {
  TempStore temp;
  auto& box = temp.box<DictionaryEnrichmentEntity>();
  DictionaryEnrichmentEntity enrichment{.entryId = 1, .enrichedAt = TimePoint::local(9'300'000'000'000'000)};
  EXPECT_THROW(box.put(enrichment), std::range_error);
  EXPECT_EQ(enrichment.objectBoxId, 0);
  EXPECT_EQ(box.count(), 0);
}

TEST(Box, QueriesMatchIndexedPropertiesOnly) {
  TempStore temp;
  auto& box = temp.box<TourProgressEntity>();
  for (std::int64_t account : {1, 1, 2}) {
    TourProgressEntity tour{.tarvikAccountId = account, .tourId = U"welcome"};
    box.put(tour);
  }
  EXPECT_EQ(box.query(box.equals("tarvikAccountId", std::int64_t{1}) && box.equals("tourId", "welcome")).count(), 2);
  EXPECT_EQ(box.query(box.equals("tarvikAccountId", std::int64_t{2})).find().size(), 1u);
  EXPECT_THROW(box.equals("status", "completed"), std::invalid_argument);
  EXPECT_EQ(box.query(box.equals("tarvikAccountId", std::int64_t{1})).remove(), 2);
  EXPECT_EQ(box.count(), 1);
}

TEST(Box, CallsFromAnotherThreadAreStateErrors) {
  TempStore temp;
  auto& box = temp.box<OnboardingMilestoneEntity>();
  auto result = std::async(std::launch::async, [&] {
    OnboardingMilestoneEntity milestone{.key = U"k"};
    try {
      box.put(milestone);
    } catch (const StateError&) {
      return true;
    }
    return false;
  });
  EXPECT_TRUE(result.get());
  EXPECT_EQ(box.count(), 0);
}

TEST(Box, AnUnreadableRecordFailsAGetAndIsSkippedByAQueryWithOneWarning) {
  TempStore temp;
  auto& box = temp.box<DareduzivSessionEntity>();
  std::vector<DareduzivSessionEntity> sessions{{.sessionId = U"a", .transcript = U"kept private"},
                                               {.sessionId = U"b"}};
  box.putMany(sessions);
  // Cut the first record short, as a damaged page would.
  temp.sql("UPDATE \"DareduzivSessionEntity\" SET record = substr(record, 1, 10) WHERE id = 1");
  try {
    box.get(1);
    ADD_FAILURE() << "the damaged record was read";
  } catch (const RecordReadError& e) {
    EXPECT_EQ(e.objectId(), 1);
    EXPECT_NE(std::string(e.what()).find("DareduzivSessionEntity"), std::string::npos);
  }
  temp.logger.clear();
  EXPECT_EQ(box.getAll(), std::vector<DareduzivSessionEntity>{sessions[1]});
  ASSERT_EQ(temp.logger.entries().size(), 1u);
  const std::string warning = temp.logger.entries().front().message;
  EXPECT_NE(warning.find("DareduzivSessionEntity object 1"), std::string::npos) << warning;
  EXPECT_EQ(warning.find("kept private"), std::string::npos);
}

TEST(Box, WhatWasWrittenIsThereAfterReopening) {
  TempStore temp;
  UserProfileEntity profile{.tarvikAccountId = 4, .email = U"a@example.org", .siteEhrTypes = std::vector<Text>{}};
  temp.box<UserProfileEntity>().put(profile);
  temp.close();
  temp.open();
  EXPECT_EQ(temp.box<UserProfileEntity>().getAll(), std::vector<UserProfileEntity>{profile});
  EXPECT_EQ(&temp.box<UserProfileEntity>(), &temp.box<UserProfileEntity>());
}

TEST(Box, AFileOfAnotherModelOrApplicationIsUnusable) {
  const struct {
    const char* name;
    const char* sql;
  } cases[] = {
      {"another uid for an entity id", "UPDATE store_model SET uid = 12345 WHERE kind = 'entity' AND id = 4"},
      {"another uid for a property id", "UPDATE store_model SET uid = 12345 WHERE kind = 'property' AND scope = 5 AND id = 2"},
      {"another application's tables", "DROP TABLE store_model"},
  };
  for (const auto& c : cases) {
    TempStore temp;
    temp.sql(c.sql);
    temp.close();
    try {
      temp.open();
      ADD_FAILURE() << c.name;
    } catch (const StoreError& e) {
      EXPECT_EQ(e.kind(), StoreErrorKind::unusableFile) << c.name;
    }
  }
}

TEST(Box, AnIndexedColumnAddedLaterIsFilledFromTheRecords) {
  TempStore temp;
  MacroEntity kept = macro(77, 3);
  temp.box<MacroEntity>().put(kept);
  // As if the file came from a build whose model did not index the
  // account yet.
  temp.sql("DROP INDEX \"MacroEntity_tarvikAccountId\"; ALTER TABLE \"MacroEntity\" DROP COLUMN \"tarvikAccountId\";"
           "DELETE FROM store_model WHERE kind = 'index' AND id = 7");
  temp.close();
  temp.open();
  auto& box = temp.box<MacroEntity>();
  EXPECT_EQ(box.query(box.equals("tarvikAccountId", std::int64_t{3})).find(), std::vector<MacroEntity>{kept});
}

}  // namespace
}  // namespace app::test
