/*
 * Holds the schema as plain data: one StoreModel value, filled row by row, plus the lookup of a
 * property by its name. The first call of buildStoreModel runs makeModel, which passes each table
 * through entity(); later calls return the same object. applyModel walks that object to create or
 * check the tables, so an edit here changes what is demanded of files already on disk. The names
 * are views of string literals and therefore stay valid for the whole process.
 */
#include "app/store/db/store_model.h"

#include <stdexcept>
#include <string>
#include <utility>

namespace app {

// Compares names one by one, because a property's place in the list is not its id: in entity 4
// "tarvikAccountId" is the seventh row but has id 8, hence slot 7. The reference points into this
// entity's vector, so it lasts only while the entity lives and its list is unchanged.
const ModelProperty& ModelEntity::property(std::string_view propertyName) const {
  for (const ModelProperty& candidate : properties) {
    if (candidate.name == propertyName) return candidate;
  }
  // Both views are copied into strings because a string_view cannot be joined with + here.
  throw std::out_of_range("entity " + std::string(name) + " has no property " + std::string(propertyName));
}

namespace {

// The last property's id and uid are given by hand and not derived from the list, so that the mark
// can stay when the newest property is retired and its row removed. In every table below it equals
// the last row at present; a new property takes the next id and moves the mark along.
ModelEntity entity(int id, std::uint64_t uid, std::string_view name, int lastPropertyId,
                   std::uint64_t lastPropertyUid, std::vector<ModelProperty> properties) {
  return ModelEntity{id, uid, name, IdUid{lastPropertyId, lastPropertyUid}, std::move(properties)};
}

// Ids missing from the tables below (property 7 of the sessions, 3 of the
// macros, 7 of the profile; indexes 3 and 5) belong to retired elements and
// stay taken.
StoreModel makeModel() {
  // StoreModel::entity() finds an entity by position, id minus 1, so the entities must be pushed
  // in id order and without a gap: entity 4 has to land at index 3.
  StoreModel model;
  // Each row fills ModelProperty in field order: id, uid, name, kind, flags, index id, index uid;
  // 0 and 0ULL at the end mean no index. Index ids are numbered across the whole store and not per
  // entity, which is why the single index of this first entity can be number 10.
  model.entities.push_back(entity(1, 6344753459940881137ULL, "HotkeyBindingEntity", 6, 4331790872917690288ULL, {
      {1, 1023945392009557143ULL, "id", PropertyKind::int64, PropertyFlag::identifier, 0, 0ULL},
      {2, 3423421149599539064ULL, "actionName", PropertyKind::text, 0, 0, 0ULL},
      {3, 8227794090324502314ULL, "modifierKeyIds", PropertyKind::int64List, 0, 0, 0ULL},
      {4, 6824741664272193654ULL, "keyId", PropertyKind::int64, 0, 0, 0ULL},
      {5, 3913403257229413312ULL, "isEnabled", PropertyKind::boolean, 0, 0, 0ULL},
      {6, 4331790872917690288ULL, "tarvikAccountId", PropertyKind::int64, PropertyFlag::valueIndex, 10, 2700581103448124010ULL},
  }));
  // The flags of "key" combine to 8 | 4 = 12, and has() tests one bit at a time. No account
  // property exists here, so a key can occur once in the whole store.
  model.entities.push_back(entity(2, 8615879342183694456ULL, "AuthStorageEntity", 3, 373562697508431741ULL, {
      {1, 4075859157778018146ULL, "id", PropertyKind::int64, PropertyFlag::identifier, 0, 0ULL},
      {2, 4649554194043720378ULL, "key", PropertyKind::text, PropertyFlag::unique | PropertyFlag::hashIndex, 1, 1275657875945591224ULL},
      {3, 373562697508431741ULL, "value", PropertyKind::text, 0, 0, 0ULL},
  }));
  // Only the account gets a column of its own in the table; the event type, timestamp and JSON are
  // found in the record alone, so SQL conditions cannot select by them.
  model.entities.push_back(entity(3, 7301074250814051075ULL, "AnalyticsEventEntity", 5, 2917066928093590070ULL, {
      {1, 5265230108506484258ULL, "id", PropertyKind::int64, PropertyFlag::identifier, 0, 0ULL},
      {2, 1100311121522088610ULL, "eventType", PropertyKind::text, 0, 0, 0ULL},
      {3, 8214116139195861855ULL, "timestamp", PropertyKind::date, 0, 0, 0ULL},
      {4, 5537604675105505447ULL, "propertiesJson", PropertyKind::text, 0, 0, 0ULL},
      {5, 2917066928093590070ULL, "tarvikAccountId", PropertyKind::int64, PropertyFlag::valueIndex, 9, 3952009758382336399ULL},
  }));
  // Id 7 is skipped, so slot 6 of the record stays unused and the account sits in slot 7. A new
  // property here would be 11 with slot 10; giving it id 7 would take over the slot of the retired
  // one. "uploadPending" is indexed although boolean, so it gets an INTEGER column.
  model.entities.push_back(entity(4, 1772867551991275469ULL, "DareduzivSessionEntity", 10, 6102397310856291731ULL, {
      {1, 8570172935314919609ULL, "id", PropertyKind::int64, PropertyFlag::identifier, 0, 0ULL},
      {2, 8783236797949383482ULL, "sessionId", PropertyKind::text, PropertyFlag::unique | PropertyFlag::hashIndex, 2, 245972113624499316ULL},
      {3, 573201616552841596ULL, "transcript", PropertyKind::text, 0, 0, 0ULL},
      {4, 784282790708241311ULL, "timestamp", PropertyKind::date, 0, 0, 0ULL},
      {5, 8193348428720482688ULL, "durationMs", PropertyKind::int64, 0, 0, 0ULL},
      {6, 3337497399125495616ULL, "wordCount", PropertyKind::int64, 0, 0, 0ULL},
      {8, 9062057412559183702ULL, "tarvikAccountId", PropertyKind::int64, PropertyFlag::valueIndex, 6, 3030260764218214965ULL},
      {9, 3180731590932132155ULL, "statsJson", PropertyKind::text, 0, 0, 0ULL},
      {10, 6102397310856291731ULL, "uploadPending", PropertyKind::boolean, PropertyFlag::valueIndex, 19, 4781093264001952811ULL},
  }));
  // The identifier is called "objectBoxId" here, yet the SQL key column is still "id": applyModel
  // creates that column for every table and adds further ones only for indexed properties.
  // "macroId" has flags 8 | 2 = 10; being unique store-wide, the same value cannot be stored for
  // two accounts at once.
  model.entities.push_back(entity(5, 4561539154379806781ULL, "MacroEntity", 17, 2137565975385176112ULL, {
      {1, 1226519195368459566ULL, "objectBoxId", PropertyKind::int64, PropertyFlag::identifier, 0, 0ULL},
      {2, 5141650622253255914ULL, "macroId", PropertyKind::int64, PropertyFlag::unique | PropertyFlag::valueIndex, 4, 3730041310045480710ULL},
      {4, 6464580530244390207ULL, "name", PropertyKind::text, 0, 0, 0ULL},
      {5, 4207397485560570669ULL, "text", PropertyKind::text, 0, 0, 0ULL},
      {6, 7288847701538489889ULL, "textType", PropertyKind::text, 0, 0, 0ULL},
      {7, 3629492809633655572ULL, "audioTrigger", PropertyKind::text, 0, 0, 0ULL},
      {8, 7150005941249862229ULL, "isReadOnly", PropertyKind::boolean, 0, 0, 0ULL},
      {9, 5013801908763974315ULL, "isActive", PropertyKind::boolean, 0, 0, 0ULL},
      {10, 6453582344967398747ULL, "originalText", PropertyKind::text, 0, 0, 0ULL},
      {11, 449825274366854578ULL, "placeholdersJson", PropertyKind::text, 0, 0, 0ULL},
      {12, 445604151064685570ULL, "lastSyncedAt", PropertyKind::date, 0, 0, 0ULL},
      {13, 6606054721216361223ULL, "tarvikAccountId", PropertyKind::int64, PropertyFlag::valueIndex, 7, 3553577172923873369ULL},
      {14, 5226711889178750998ULL, "linkId", PropertyKind::int64, 0, 0, 0ULL},
      {15, 4371152950160017378ULL, "linkLevel", PropertyKind::text, 0, 0, 0ULL},
      {16, 6738965332674307191ULL, "triggerType", PropertyKind::text, 0, 0, 0ULL},
      {17, 2137565975385176112ULL, "replacesOrbiskMacro", PropertyKind::boolean, 0, 0, 0ULL},
  }));
  // The account index is not unique, so the database itself does not limit an account to one
  // profile row. Id 7 is skipped, which leaves slot 6 unused: "specialty" is in slot 5 and
  // "userPinSet" in slot 7.
  model.entities.push_back(entity(6, 7424500954060978751ULL, "UserProfileEntity", 24, 4430808115961374392ULL, {
      {1, 1796474355047417532ULL, "objectBoxId", PropertyKind::int64, PropertyFlag::identifier, 0, 0ULL},
      {2, 9041441032798307390ULL, "tarvikAccountId", PropertyKind::int64, PropertyFlag::valueIndex, 8, 5394969646109815989ULL},
      {3, 5798592528155353363ULL, "email", PropertyKind::text, 0, 0, 0ULL},
      {4, 2354555906784710119ULL, "providerId", PropertyKind::int64, 0, 0, 0ULL},
      {5, 3380933531763684412ULL, "siteId", PropertyKind::int64, 0, 0, 0ULL},
      {6, 483129114361017629ULL, "specialty", PropertyKind::text, 0, 0, 0ULL},
      {8, 4950461579872908059ULL, "userPinSet", PropertyKind::boolean, 0, 0, 0ULL},
      {9, 6438145658522403662ULL, "inactivityDuration", PropertyKind::int64, 0, 0, 0ULL},
      {10, 9056657951392448898ULL, "logoutDuration", PropertyKind::int64, 0, 0, 0ULL},
      {11, 5672040557968092757ULL, "completeLogoutDuration", PropertyKind::int64, 0, 0, 0ULL},
      {12, 7646500463362086941ULL, "appLogoUrl", PropertyKind::text, 0, 0, 0ULL},
      {13, 6757351596345012221ULL, "appLogoWithTextUrl", PropertyKind::text, 0, 0, 0ULL},
      {14, 5643955765378574385ULL, "siteSupportEmail", PropertyKind::text, 0, 0, 0ULL},
      {15, 1579627403142263942ULL, "siteSupportPhone", PropertyKind::text, 0, 0, 0ULL},
      {16, 4437105494669909911ULL, "defaultSupportEmail", PropertyKind::text, 0, 0, 0ULL},
      {17, 3063277956095832054ULL, "defaultSupportPhone", PropertyKind::text, 0, 0, 0ULL},
      {18, 9184078006879512527ULL, "phoneNumber", PropertyKind::text, 0, 0, 0ULL},
      {19, 8140043605137850326ULL, "hasCreatedTarviks", PropertyKind::boolean, 0, 0, 0ULL},
      {20, 8809116604923691750ULL, "patientConsentMessage", PropertyKind::text, 0, 0, 0ULL},
      {21, 5287783234268400119ULL, "tarvikCount", PropertyKind::int64, 0, 0, 0ULL},
      {22, 856031034656183376ULL, "hasCreatedTarvikInLast2Months", PropertyKind::boolean, 0, 0, 0ULL},
      {23, 8767698112803777536ULL, "lastSyncedAt", PropertyKind::date, 0, 0, 0ULL},
      {24, 4430808115961374392ULL, "siteEhrTypes", PropertyKind::textList, 0, 0, 0ULL},
  }));
  // "enrichedAt" is the one dateNano property of the model, the other times being date; the kinds
  // are distinct and should not be swapped for stored records. "entryId" is unique across
  // accounts, like "macroId" above.
  model.entities.push_back(entity(7, 1247007401083437380ULL, "DictionaryEnrichmentEntity", 10, 1534920545643612371ULL, {
      {1, 5518198507705499588ULL, "objectBoxId", PropertyKind::int64, PropertyFlag::identifier, 0, 0ULL},
      {2, 8878822535862577461ULL, "tarvikAccountId", PropertyKind::int64, PropertyFlag::valueIndex, 11, 6687747223336234900ULL},
      {3, 2711244535024934104ULL, "entryId", PropertyKind::int64, PropertyFlag::unique | PropertyFlag::valueIndex, 12, 6422669099454045854ULL},
      {4, 3350251180581449311ULL, "contentHash", PropertyKind::text, 0, 0, 0ULL},
      {5, 1099484699151799391ULL, "preferredDisplay", PropertyKind::text, 0, 0, 0ULL},
      {6, 7336108868082137982ULL, "casingRule", PropertyKind::text, 0, 0, 0ULL},
      {7, 2745919822378430104ULL, "category", PropertyKind::text, 0, 0, 0ULL},
      {8, 8692664098584460897ULL, "isAcronym", PropertyKind::boolean, 0, 0, 0ULL},
      {9, 843267996100456111ULL, "enrichedAt", PropertyKind::dateNano, 0, 0, 0ULL},
      {10, 1534920545643612371ULL, "sentenceStartDisplay", PropertyKind::text, 0, 0, 0ULL},
  }));
  // "name" is indexed but not unique, since the unique flag works store-wide and would let only
  // one account hold a given preference name.
  model.entities.push_back(entity(8, 7234588366687399428ULL, "UserPreferenceEntity", 8, 189071563792877920ULL, {
      {1, 4915089904457614470ULL, "id", PropertyKind::int64, PropertyFlag::identifier, 0, 0ULL},
      {2, 7147995593821435555ULL, "tarvikAccountId", PropertyKind::int64, PropertyFlag::valueIndex, 13, 4554720427886239559ULL},
      {3, 5416615655314071397ULL, "name", PropertyKind::text, PropertyFlag::hashIndex, 14, 8872450888211791108ULL},
      {4, 4163994273887900245ULL, "valueJson", PropertyKind::text, 0, 0, 0ULL},
      {5, 84302412288998466ULL, "editable", PropertyKind::boolean, 0, 0, 0ULL},
      {6, 6477211910228930651ULL, "reasonIfNotEditable", PropertyKind::text, 0, 0, 0ULL},
      {7, 1085332675244857023ULL, "locked", PropertyKind::boolean, 0, 0, 0ULL},
      {8, 189071563792877920ULL, "hidden", PropertyKind::boolean, 0, 0, 0ULL},
  }));
  // "tourId" is left non-unique for the same reason: several accounts can have a row for one tour.
  // The version and status have no column, so they can be compared only after a record is read.
  model.entities.push_back(entity(9, 7288080030995720491ULL, "TourProgressEntity", 5, 543295931591314753ULL, {
      {1, 3612140965439202973ULL, "id", PropertyKind::int64, PropertyFlag::identifier, 0, 0ULL},
      {2, 8513751797235150625ULL, "tarvikAccountId", PropertyKind::int64, PropertyFlag::valueIndex, 15, 6873089763775630192ULL},
      {3, 5319421611914685888ULL, "tourId", PropertyKind::text, PropertyFlag::hashIndex, 16, 9007918424444583506ULL},
      {4, 2843893023375794591ULL, "tourVersion", PropertyKind::int64, 0, 0, 0ULL},
      {5, 543295931591314753ULL, "status", PropertyKind::text, 0, 0, 0ULL},
  }));
  // Unlike in entity 2, "key" may repeat here, and "value" is a number and not text. Properties of
  // the same name in different entities are unrelated; each has its own uid and is checked within
  // its entity.
  model.entities.push_back(entity(10, 960954850518807124ULL, "OnboardingMilestoneEntity", 4, 8598192645118932532ULL, {
      {1, 5063839004675455765ULL, "id", PropertyKind::int64, PropertyFlag::identifier, 0, 0ULL},
      {2, 7691009813762175940ULL, "tarvikAccountId", PropertyKind::int64, PropertyFlag::valueIndex, 17, 7536651101035755168ULL},
      {3, 6222788222086358785ULL, "key", PropertyKind::text, PropertyFlag::hashIndex, 18, 5096009000977237221ULL},
      {4, 8598192645118932532ULL, "value", PropertyKind::int64, 0, 0, 0ULL},
  }));
  // Must name the highest entity id ever given out, here the last one pushed; the next entity
  // would be 11.
  model.lastEntity = {10, 960954850518807124ULL};
  // The highest index id belongs to "uploadPending" of entity 4, not to the last entity. A new
  // index would be 20, never the free-looking 3 or 5.
  model.lastIndex = {19, 4781093264001952811ULL};
  model.lastRelation = {0, 0};
  return model;
}

}  // namespace

// The reference, and references to entities and properties taken from it, stay valid until static
// objects are destroyed at exit.
const StoreModel& buildStoreModel() {
  // Initialisation of a local static is thread-safe: concurrent first callers wait for one
  // makeModel run. If that run throws, the next call tries again.
  static const StoreModel model = makeModel();
  return model;
}

}  // namespace app
