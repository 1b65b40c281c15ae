#pragma once
// The objects of the local database: plain value holders, one per stored
// record. A new object has id 0; the database assigns the id on its first
// write. The account-scoped entities carry `tarvikAccountId`, which the
// scoped box stamps before every write. Texts are `Text`; JSON texts stay
// UTF-8 as every JSON text of the module does.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/store/records/text.h"
#include "app/store/records/time_point.h"

namespace app {

struct HotkeyBindingEntity {
  std::int64_t id = 0;
  std::int64_t tarvikAccountId = 0;
  Text actionName{};
  std::vector<std::int64_t> modifierKeyIds{};
  std::int64_t keyId = 0;
  bool isEnabled = false;

  bool operator==(const HotkeyBindingEntity&) const = default;
  // {"actionName", "modifierKeyIds", "keyId", "isEnabled"}, in that order.
  std::string toJson() const;
};

struct AuthStorageEntity {
  std::int64_t id = 0;
  Text key{};
  // Stored as the secure storage hands it over (sealed there).
  Text value{};

  bool operator==(const AuthStorageEntity&) const = default;
};

struct AnalyticsEventEntity {
  std::int64_t id = 0;
  std::int64_t tarvikAccountId = 0;
  Text eventType{};
  TimePoint timestamp = TimePoint::local(0);
  std::string propertiesJson{};

  bool operator==(const AnalyticsEventEntity&) const = default;
};

struct DareduzivSessionEntity {
  std::int64_t id = 0;
  Text sessionId{};
  std::int64_t tarvikAccountId = 0;
  Text transcript{};
  TimePoint timestamp = TimePoint::local(0);
  std::int64_t durationMs = 0;
  std::int64_t wordCount = 0;
  // Empty text when the dictation has no statistics.
  std::string statsJson{};
  // The backend has not taken this copy yet; it is posted again later.
  // Stored in its own slot so that a dictation the server refused or never
  // got survives a restart and the logout wipe: without it the local copy
  // is the only one and the next clean-up removes it.
  bool uploadPending = false;

  bool operator==(const DareduzivSessionEntity&) const = default;
};

struct MacroEntity {
  std::int64_t objectBoxId = 0;
  std::int64_t macroId = 0;
  std::int64_t tarvikAccountId = 0;
  Text name{};
  Text text{};
  Text textType{};
  std::optional<Text> audioTrigger{};
  bool isReadOnly = false;
  bool isActive = false;
  std::optional<Text> originalText{};
  std::optional<std::int64_t> linkId{};
  std::optional<Text> linkLevel{};
  std::optional<Text> triggerType{};
  bool replacesOrbiskMacro = false;
  std::optional<std::string> placeholdersJson{};
  TimePoint lastSyncedAt = TimePoint::local(0);

  bool operator==(const MacroEntity&) const = default;
};

struct UserProfileEntity {
  std::int64_t objectBoxId = 0;
  std::int64_t tarvikAccountId = 0;
  Text email{};
  std::optional<std::int64_t> providerId{};
  std::optional<std::int64_t> siteId{};
  std::optional<std::vector<Text>> siteEhrTypes{};
  std::optional<Text> specialty{};
  bool userPinSet = false;
  std::optional<std::int64_t> inactivityDuration{};
  std::optional<std::int64_t> logoutDuration{};
  std::optional<std::int64_t> completeLogoutDuration{};
  std::optional<Text> appLogoUrl{};
  std::optional<Text> appLogoWithTextUrl{};
  std::optional<Text> siteSupportEmail{};
  std::optional<Text> siteSupportPhone{};
  std::optional<Text> defaultSupportEmail{};
  std::optional<Text> defaultSupportPhone{};
  std::optional<Text> phoneNumber{};
  bool hasCreatedTarviks = false;
  std::optional<Text> patientConsentMessage{};
  std::optional<std::int64_t> tarvikCount{};
  bool hasCreatedTarvikInLast2Months = false;
  TimePoint lastSyncedAt = TimePoint::local(0);

  bool operator==(const UserProfileEntity&) const = default;
};

struct DictionaryEnrichmentEntity {
  std::int64_t objectBoxId = 0;
  std::int64_t tarvikAccountId = 0;
  std::int64_t entryId = 0;
  Text contentHash{};
  Text preferredDisplay{};
  Text sentenceStartDisplay{};
  Text casingRule{};
  Text category{};
  bool isAcronym = false;
  // Kept to the microsecond (stored in nanoseconds).
  TimePoint enrichedAt = TimePoint::local(0);

  bool operator==(const DictionaryEnrichmentEntity&) const = default;
};

struct UserPreferenceEntity {
  std::int64_t id = 0;
  std::int64_t tarvikAccountId = 0;
  Text name{};
  std::string valueJson{};
  bool editable = false;
  std::optional<Text> reasonIfNotEditable{};
  bool locked = false;
  bool hidden = false;

  bool operator==(const UserPreferenceEntity&) const = default;
};

struct TourProgressEntity {
  std::int64_t id = 0;
  std::int64_t tarvikAccountId = 0;
  Text tourId{};
  std::int64_t tourVersion = 0;
  Text status{};

  bool operator==(const TourProgressEntity&) const = default;
};

struct OnboardingMilestoneEntity {
  std::int64_t id = 0;
  std::int64_t tarvikAccountId = 0;
  Text key{};
  std::int64_t value = 0;

  bool operator==(const OnboardingMilestoneEntity&) const = default;
};

}  // namespace app
