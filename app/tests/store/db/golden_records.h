/*
 * Builds the list of expected entities that decoded fixtures can be compared with, pairing a
 * fixture name with a value of the matching entity type. The values are written with designated
 * initializers, so a field that is not named is expected to hold the default its entity declares.
 * Changing such a default therefore changes what these records expect. The cases cover ordinary
 * rows as well as absent, empty and zero values, whose differences must survive the reading.
 */
#pragma once
// The golden records' expected values: what each fixture under
// fixtures/records/ (made by flatc from fixtures/cases/) holds.
#include <string>
#include <variant>
#include <vector>

#include "app/store/db/entities.h"

namespace app::test {

using AnyEntity = std::variant<HotkeyBindingEntity, AuthStorageEntity, AnalyticsEventEntity, DareduzivSessionEntity,
                               MacroEntity, UserProfileEntity, DictionaryEnrichmentEntity, UserPreferenceEntity,
                               TourProgressEntity, OnboardingMilestoneEntity>;

// The alternative held in `expected` also tells which entity type the fixture decodes to, so no
// separate type tag is kept. Two variants holding different alternatives never compare equal, even
// where their fields look the same.
struct GoldenRecord {
  std::string fixture;
  AnyEntity expected;
};

// TimePoint::local takes microseconds, hence the factor: 1700000000123 ms becomes
// 1700000000123000, and -1 ms becomes -1000, a time just before the epoch. A value that is already
// in microseconds, as in the enrichment record, must go to TimePoint::local directly.
inline TimePoint localMs(std::int64_t ms) { return TimePoint::local(ms * 1000); }

// The vector is built anew on each call, so a caller may change its copy freely. Designated
// initializers must follow the order in which the entity declares its fields, so reordering fields
// there stops this from compiling. Both hotkey_empty_list and hotkey_without_list leave
// `modifierKeyIds` at its default: an empty list and a missing one are expected to read alike. For
// `siteEhrTypes` the two differ: profile_nulls leaves it unset, while profile_empty_ehr_types sets
// it to an empty vector. In the same way profile_full sets `providerId` to 0, which is not the
// same as leaving it out.
inline std::vector<GoldenRecord> goldenRecords() {
  return {
      {"hotkey", HotkeyBindingEntity{.id = 3, .tarvikAccountId = 41, .actionName = U"pressAndHold",
                                     .modifierKeyIds = {17, 16}, .keyId = 32, .isEnabled = true}},
      {"hotkey_empty_list", HotkeyBindingEntity{.id = 4}},
      {"hotkey_without_list",
       HotkeyBindingEntity{.id = 5, .tarvikAccountId = 41, .actionName = U"toggle", .keyId = 65, .isEnabled = true}},
      // A boolean byte of 2 reads as true.
      {"hotkey_flag_two", HotkeyBindingEntity{.id = 6, .tarvikAccountId = 41, .actionName = U"toggle",
                                              .modifierKeyIds = {18}, .keyId = 66, .isEnabled = true}},
      {"auth", AuthStorageEntity{.id = 1, .key = U"user_email", .value = U"clinician@example.org"}},
      {"analytics", AnalyticsEventEntity{.id = 7, .tarvikAccountId = 41, .eventType = U"dictationStarted",
                                         .timestamp = localMs(1700000000123),
                                         .propertiesJson = R"({"source":"hotkey"})"}},
      // Retired slot 6 is present in the record and ignored.
      {"session_with_retired_slot",
       DareduzivSessionEntity{.id = 9, .sessionId = U"s-1", .tarvikAccountId = 41,
                              .transcript = U"Patient reports mild pain.", .timestamp = localMs(-1),
                              .durationMs = 4200, .wordCount = 4, .statsJson = ""}},
      // Retired slot 2 present; a nullable text set to "" stays "", a
      // nullable id of 0 stays set.
      {"macro_full", MacroEntity{.objectBoxId = 12, .macroId = 9001, .tarvikAccountId = 41, .name = U"Normal exam",
                                 .text = U"Heart regular.", .textType = U"plain", .audioTrigger = U"",
                                 .isReadOnly = true, .isActive = true, .originalText = U"Heart regular", .linkId = 0,
                                 .linkLevel = U"site", .triggerType = U"voice", .replacesOrbiskMacro = true,
                                 .placeholdersJson = "[]", .lastSyncedAt = localMs(1700000000000)}},
      // Written before slot 15 existed: its vtable ends there.
      {"macro_before_trigger_type",
       MacroEntity{.objectBoxId = 13, .macroId = 9002, .tarvikAccountId = 41, .name = U"Short", .text = U"t",
                   .textType = U"plain", .isActive = true, .linkId = 77, .linkLevel = U"user",
                   .lastSyncedAt = localMs(5)}},
      {"profile_nulls", UserProfileEntity{.objectBoxId = 14, .tarvikAccountId = 41}},
      {"profile_full",
       UserProfileEntity{.objectBoxId = 15, .tarvikAccountId = 41, .email = U"a@example.org", .providerId = 0,
                         .siteId = 8, .siteEhrTypes = std::vector<Text>{U"alpha", U"beta"}, .specialty = U"cardiology",
                         .userPinSet = true, .inactivityDuration = 300, .logoutDuration = 600,
                         .completeLogoutDuration = 900, .appLogoUrl = U"https://example.org/l.png",
                         .appLogoWithTextUrl = U"https://example.org/lt.png", .siteSupportEmail = U"s@example.org",
                         .siteSupportPhone = U"1", .defaultSupportEmail = U"d@example.org",
                         .defaultSupportPhone = U"2", .phoneNumber = U"3", .hasCreatedTarviks = true,
                         .patientConsentMessage = U"Consent given.", .tarvikCount = 12,
                         .hasCreatedTarvikInLast2Months = true, .lastSyncedAt = localMs(1700000000000)}},
      {"profile_empty_ehr_types", UserProfileEntity{.objectBoxId = 16, .tarvikAccountId = 41,
                                                    .email = U"b@example.org", .siteEhrTypes = std::vector<Text>{}}},
      // 1000 ns is one microsecond after the epoch.
      {"enrichment", DictionaryEnrichmentEntity{.objectBoxId = 17, .tarvikAccountId = 41, .entryId = 501,
                                                .contentHash = U"abc", .preferredDisplay = U"MRI",
                                                .sentenceStartDisplay = U"MRI", .casingRule = U"upper",
                                                .category = U"imaging", .isAcronym = true,
                                                .enrichedAt = TimePoint::local(1)}},
      {"preference", UserPreferenceEntity{.id = 18, .tarvikAccountId = 41, .name = U"dareduziv_background_edit",
                                          .valueJson = R"({"on":true})"}},
      {"tour", TourProgressEntity{.id = 19, .tarvikAccountId = 41, .tourId = U"welcome", .tourVersion = 2,
                                  .status = U"dismissed"}},
      {"milestone", OnboardingMilestoneEntity{.id = 20, .tarvikAccountId = 41, .key = U"first_seen_day", .value = 0}},
  };
}

}  // namespace app::test
