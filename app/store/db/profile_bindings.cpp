// Bindings of the profile, dictionary enrichment, preference, tour and
// milestone entities. Slot 6 of the profile is reserved: never written,
// ignored on reading.
#include "app/store/db/bindings.h"
#include "app/store/db/record_format.h"

namespace app {

namespace {

const ModelEntity* modelEntity(int id) { return &buildStoreModel().entity(id); }

// The cached profile (24 properties).
std::int64_t writeProfile(const UserProfileEntity& o, flatbuffers::FlatBufferBuilder& builder) {
  RecordWriter w(builder);
  const auto email = w.text(o.email);
  const auto specialty = w.optionalText(o.specialty);
  const auto appLogoUrl = w.optionalText(o.appLogoUrl);
  const auto appLogoWithTextUrl = w.optionalText(o.appLogoWithTextUrl);
  const auto siteSupportEmail = w.optionalText(o.siteSupportEmail);
  const auto siteSupportPhone = w.optionalText(o.siteSupportPhone);
  const auto defaultSupportEmail = w.optionalText(o.defaultSupportEmail);
  const auto defaultSupportPhone = w.optionalText(o.defaultSupportPhone);
  const auto phoneNumber = w.optionalText(o.phoneNumber);
  const auto patientConsentMessage = w.optionalText(o.patientConsentMessage);
  std::optional<flatbuffers::Offset<flatbuffers::Vector<flatbuffers::Offset<flatbuffers::String>>>> siteEhrTypes;
  if (o.siteEhrTypes) siteEhrTypes = w.textList(*o.siteEhrTypes);
  w.startTable();
  w.int64At(0, o.objectBoxId);
  w.int64At(1, o.tarvikAccountId);
  w.offsetAt(2, email);
  w.optionalInt64At(3, o.providerId);
  w.optionalInt64At(4, o.siteId);
  w.optionalOffsetAt(5, specialty);
  w.boolAt(7, o.userPinSet);
  w.optionalInt64At(8, o.inactivityDuration);
  w.optionalInt64At(9, o.logoutDuration);
  w.optionalInt64At(10, o.completeLogoutDuration);
  w.optionalOffsetAt(11, appLogoUrl);
  w.optionalOffsetAt(12, appLogoWithTextUrl);
  w.optionalOffsetAt(13, siteSupportEmail);
  w.optionalOffsetAt(14, siteSupportPhone);
  w.optionalOffsetAt(15, defaultSupportEmail);
  w.optionalOffsetAt(16, defaultSupportPhone);
  w.optionalOffsetAt(17, phoneNumber);
  w.boolAt(18, o.hasCreatedTarviks);
  w.optionalOffsetAt(19, patientConsentMessage);
  w.optionalInt64At(20, o.tarvikCount);
  w.boolAt(21, o.hasCreatedTarvikInLast2Months);
  w.dateAt(22, o.lastSyncedAt);
  w.optionalOffsetAt(23, siteEhrTypes);
  w.finish();
  return o.objectBoxId;
}

UserProfileEntity readProfile(std::span<const std::uint8_t> record) {
  const RecordReader r(record);
  return UserProfileEntity{.objectBoxId = r.int64At(0),
                           .tarvikAccountId = r.int64At(1),
                           .email = r.textAt(2),
                           .providerId = r.optionalInt64At(3),
                           .siteId = r.optionalInt64At(4),
                           .siteEhrTypes = r.optionalTextListAt(23),
                           .specialty = r.optionalTextAt(5),
                           .userPinSet = r.boolAt(7),
                           .inactivityDuration = r.optionalInt64At(8),
                           .logoutDuration = r.optionalInt64At(9),
                           .completeLogoutDuration = r.optionalInt64At(10),
                           .appLogoUrl = r.optionalTextAt(11),
                           .appLogoWithTextUrl = r.optionalTextAt(12),
                           .siteSupportEmail = r.optionalTextAt(13),
                           .siteSupportPhone = r.optionalTextAt(14),
                           .defaultSupportEmail = r.optionalTextAt(15),
                           .defaultSupportPhone = r.optionalTextAt(16),
                           .phoneNumber = r.optionalTextAt(17),
                           .hasCreatedTarviks = r.boolAt(18),
                           .patientConsentMessage = r.optionalTextAt(19),
                           .tarvikCount = r.optionalInt64At(20),
                           .hasCreatedTarvikInLast2Months = r.boolAt(21),
                           .lastSyncedAt = r.dateAt(22)};
}

// Dictionary enrichment (10 properties; the one nanosecond date).
std::int64_t writeEnrichment(const DictionaryEnrichmentEntity& o, flatbuffers::FlatBufferBuilder& builder) {
  // Checked before anything is built, so a time out of range leaves the
  // builder untouched.
  const std::int64_t enrichedAt = storedNanoseconds(o.enrichedAt);
  RecordWriter w(builder);
  const auto contentHash = w.text(o.contentHash);
  const auto preferredDisplay = w.text(o.preferredDisplay);
  const auto casingRule = w.text(o.casingRule);
  const auto category = w.text(o.category);
  const auto sentenceStartDisplay = w.text(o.sentenceStartDisplay);
  w.startTable();
  w.int64At(0, o.objectBoxId);
  w.int64At(1, o.tarvikAccountId);
  w.int64At(2, o.entryId);
  w.offsetAt(3, contentHash);
  w.offsetAt(4, preferredDisplay);
  w.offsetAt(5, casingRule);
  w.offsetAt(6, category);
  w.boolAt(7, o.isAcronym);
  w.int64At(8, enrichedAt);
  w.offsetAt(9, sentenceStartDisplay);
  w.finish();
  return o.objectBoxId;
}

DictionaryEnrichmentEntity readEnrichment(std::span<const std::uint8_t> record) {
  const RecordReader r(record);
  return DictionaryEnrichmentEntity{.objectBoxId = r.int64At(0),
                                    .tarvikAccountId = r.int64At(1),
                                    .entryId = r.int64At(2),
                                    .contentHash = r.textAt(3),
                                    .preferredDisplay = r.textAt(4),
                                    .sentenceStartDisplay = r.textAt(9),
                                    .casingRule = r.textAt(5),
                                    .category = r.textAt(6),
                                    .isAcronym = r.boolAt(7),
                                    .enrichedAt = r.dateNanoAt(8)};
}

// Preferences (8 properties).
std::int64_t writePreference(const UserPreferenceEntity& o, flatbuffers::FlatBufferBuilder& builder) {
  RecordWriter w(builder);
  const auto name = w.text(o.name);
  const auto valueJson = w.utf8(o.valueJson);
  const auto reasonIfNotEditable = w.optionalText(o.reasonIfNotEditable);
  w.startTable();
  w.int64At(0, o.id);
  w.int64At(1, o.tarvikAccountId);
  w.offsetAt(2, name);
  w.offsetAt(3, valueJson);
  w.boolAt(4, o.editable);
  w.optionalOffsetAt(5, reasonIfNotEditable);
  w.boolAt(6, o.locked);
  w.boolAt(7, o.hidden);
  w.finish();
  return o.id;
}

UserPreferenceEntity readPreference(std::span<const std::uint8_t> record) {
  const RecordReader r(record);
  return UserPreferenceEntity{.id = r.int64At(0),
                              .tarvikAccountId = r.int64At(1),
                              .name = r.textAt(2),
                              .valueJson = r.utf8At(3),
                              .editable = r.boolAt(4),
                              .reasonIfNotEditable = r.optionalTextAt(5),
                              .locked = r.boolAt(6),
                              .hidden = r.boolAt(7)};
}

// Tours (5 properties).
std::int64_t writeTour(const TourProgressEntity& o, flatbuffers::FlatBufferBuilder& builder) {
  RecordWriter w(builder);
  const auto tourId = w.text(o.tourId);
  const auto status = w.text(o.status);
  w.startTable();
  w.int64At(0, o.id);
  w.int64At(1, o.tarvikAccountId);
  w.offsetAt(2, tourId);
  w.int64At(3, o.tourVersion);
  w.offsetAt(4, status);
  w.finish();
  return o.id;
}

TourProgressEntity readTour(std::span<const std::uint8_t> record) {
  const RecordReader r(record);
  return TourProgressEntity{.id = r.int64At(0),
                            .tarvikAccountId = r.int64At(1),
                            .tourId = r.textAt(2),
                            .tourVersion = r.int64At(3),
                            .status = r.textAt(4)};
}

// Onboarding milestones (4 properties).
std::int64_t writeMilestone(const OnboardingMilestoneEntity& o, flatbuffers::FlatBufferBuilder& builder) {
  RecordWriter w(builder);
  const auto key = w.text(o.key);
  w.startTable();
  w.int64At(0, o.id);
  w.int64At(1, o.tarvikAccountId);
  w.offsetAt(2, key);
  w.int64At(3, o.value);
  w.finish();
  return o.id;
}

OnboardingMilestoneEntity readMilestone(std::span<const std::uint8_t> record) {
  const RecordReader r(record);
  return OnboardingMilestoneEntity{
      .id = r.int64At(0), .tarvikAccountId = r.int64At(1), .key = r.textAt(2), .value = r.int64At(3)};
}

}  // namespace

EntityBinding<UserProfileEntity> userProfileBinding() {
  return {modelEntity(6), writeProfile, readProfile, [](const UserProfileEntity& o) { return o.objectBoxId; },
          [](UserProfileEntity& o, std::int64_t id) { o.objectBoxId = id; },
          [](const UserProfileEntity& o) { return std::vector<ColumnValue>{o.tarvikAccountId}; }};
}

EntityBinding<DictionaryEnrichmentEntity> dictionaryEnrichmentBinding() {
  return {modelEntity(7), writeEnrichment, readEnrichment,
          [](const DictionaryEnrichmentEntity& o) { return o.objectBoxId; },
          [](DictionaryEnrichmentEntity& o, std::int64_t id) { o.objectBoxId = id; },
          [](const DictionaryEnrichmentEntity& o) { return std::vector<ColumnValue>{o.tarvikAccountId, o.entryId}; }};
}

EntityBinding<UserPreferenceEntity> userPreferenceBinding() {
  return {modelEntity(8), writePreference, readPreference, [](const UserPreferenceEntity& o) { return o.id; },
          [](UserPreferenceEntity& o, std::int64_t id) { o.id = id; },
          [](const UserPreferenceEntity& o) { return std::vector<ColumnValue>{o.tarvikAccountId, toUtf8(o.name)}; }};
}

EntityBinding<TourProgressEntity> tourProgressBinding() {
  return {modelEntity(9), writeTour, readTour, [](const TourProgressEntity& o) { return o.id; },
          [](TourProgressEntity& o, std::int64_t id) { o.id = id; },
          [](const TourProgressEntity& o) { return std::vector<ColumnValue>{o.tarvikAccountId, toUtf8(o.tourId)}; }};
}

EntityBinding<OnboardingMilestoneEntity> onboardingMilestoneBinding() {
  return {modelEntity(10), writeMilestone, readMilestone, [](const OnboardingMilestoneEntity& o) { return o.id; },
          [](OnboardingMilestoneEntity& o, std::int64_t id) { o.id = id; },
          [](const OnboardingMilestoneEntity& o) { return std::vector<ColumnValue>{o.tarvikAccountId, toUtf8(o.key)}; }};
}

}  // namespace app
