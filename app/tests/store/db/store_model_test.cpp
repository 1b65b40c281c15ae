// The model's identity: the sample rows, the last ids, distinct uids, and
// the account scope and unique properties each entity declares.
#include <set>

#include <gtest/gtest.h>

#include "app/store/db/store_model.h"

namespace app {
namespace {

TEST(StoreModel, SampleRowsAndLastIdsAreThoseOfTheFilesOnDisk) {
  const StoreModel& model = buildStoreModel();
  EXPECT_EQ(model.lastEntity, (IdUid{10, 960954850518807124ULL}));
  EXPECT_EQ(model.lastIndex, (IdUid{19, 4781093264001952811ULL}));
  EXPECT_EQ(model.lastRelation, (IdUid{0, 0}));
  const struct {
    int entity;
    const char* property;
    int propertyId;
    std::uint64_t propertyUid;
    int indexId;
    std::uint64_t indexUid;
  } rows[] = {
      {1, "id", 1, 1023945392009557143ULL, 0, 0},
      {1, "tarvikAccountId", 6, 4331790872917690288ULL, 10, 2700581103448124010ULL},
      {2, "key", 2, 4649554194043720378ULL, 1, 1275657875945591224ULL},
      {10, "key", 3, 6222788222086358785ULL, 18, 5096009000977237221ULL},
      {10, "value", 4, 8598192645118932532ULL, 0, 0},
      {4, "uploadPending", 10, 6102397310856291731ULL, 19, 4781093264001952811ULL},
  };
  for (const auto& row : rows) {
    const ModelProperty& property = model.entity(row.entity).property(row.property);
    EXPECT_EQ(property.id, row.propertyId) << row.property;
    EXPECT_EQ(property.uid, row.propertyUid) << row.property;
    EXPECT_EQ(property.indexId, row.indexId) << row.property;
    EXPECT_EQ(property.indexUid, row.indexUid) << row.property;
  }
  EXPECT_EQ(model.entity(4).uid, 1772867551991275469ULL);
  EXPECT_EQ(model.entity(6).lastProperty.id, 24);
}

TEST(StoreModel, IdsAreDistinctInTheirScopeAndUidsAcrossTheModel) {
  const StoreModel& model = buildStoreModel();
  std::set<std::uint64_t> uids;
  std::set<int> indexIds;
  std::size_t uidCount = 0;
  auto addUid = [&](std::uint64_t uid) {
    EXPECT_GT(uid, 0u);
    EXPECT_LT(uid, std::uint64_t{1} << 63);
    uids.insert(uid);
    ++uidCount;
  };
  for (std::size_t i = 0; i < model.entities.size(); ++i) {
    const ModelEntity& entity = model.entities[i];
    EXPECT_EQ(entity.id, static_cast<int>(i) + 1);
    addUid(entity.uid);
    std::set<int> propertyIds;
    for (const ModelProperty& property : entity.properties) {
      EXPECT_TRUE(propertyIds.insert(property.id).second) << entity.name << "." << property.name;
      EXPECT_LE(property.id, entity.lastProperty.id);
      addUid(property.uid);
      if (property.indexed()) {
        EXPECT_TRUE(indexIds.insert(property.indexId).second) << property.name;
        EXPECT_LE(property.indexId, model.lastIndex.id);
        addUid(property.indexUid);
      }
    }
    // The last property is in the schema and carries the last uid.
    EXPECT_EQ(entity.properties.back().id, entity.lastProperty.id);
    EXPECT_EQ(entity.properties.back().uid, entity.lastProperty.uid);
    EXPECT_TRUE(entity.properties.front().has(PropertyFlag::identifier)) << entity.name;
  }
  EXPECT_EQ(uids.size(), uidCount);
  EXPECT_EQ(indexIds.size(), 17u);
  EXPECT_EQ(indexIds.count(3) + indexIds.count(5), 0u);
}

TEST(StoreModel, NineEntitiesAreAccountScopedAndFourPropertiesUniqueStoreWide) {
  const StoreModel& model = buildStoreModel();
  std::vector<std::string> unique;
  for (const ModelEntity& entity : model.entities) {
    const bool scoped = entity.name != "AuthStorageEntity";
    if (scoped) EXPECT_TRUE(entity.property("tarvikAccountId").has(PropertyFlag::valueIndex)) << entity.name;
    else EXPECT_THROW(entity.property("tarvikAccountId"), std::out_of_range);
    for (const ModelProperty& property : entity.properties) {
      if (property.has(PropertyFlag::unique)) unique.push_back(std::string(entity.name) + "." + std::string(property.name));
    }
  }
  EXPECT_EQ(unique, (std::vector<std::string>{"AuthStorageEntity.key", "DareduzivSessionEntity.sessionId",
                                              "MacroEntity.macroId", "DictionaryEnrichmentEntity.entryId"}));
}

}  // namespace
}  // namespace app
