#include "app/account/auth/user_profile_local_ds.h"

#include <exception>

#include "app/core/logging/logging_service.h"
#include "app/store/db/user_scoped_box.h"
#include "app/store/records/clock.h"
#include "base/failure.h"

namespace app {

namespace {

constexpr std::string_view kTag = "UserProfileLocalDS";

}  // namespace

UserProfileEntity profileEntityOf(const UserProfile& p) {
  UserProfileEntity row;
  row.email = p->email;
  row.providerId = p->providerId;
  row.siteId = p->siteId;
  row.siteEhrTypes = std::vector<Text>(p->siteEhrTypes.begin(), p->siteEhrTypes.end());
  row.specialty = p->specialty;
  row.userPinSet = p->userPinSet;
  row.inactivityDuration = p->inactivityDuration;
  row.logoutDuration = p->logoutDuration;
  row.completeLogoutDuration = p->completeLogoutDuration;
  row.appLogoUrl = p->appLogoUrl;
  row.appLogoWithTextUrl = p->appLogoWithTextUrl;
  row.siteSupportEmail = p->siteSupportEmail;
  row.siteSupportPhone = p->siteSupportPhone;
  row.defaultSupportEmail = p->defaultSupportEmail;
  row.defaultSupportPhone = p->defaultSupportPhone;
  row.phoneNumber = p->phoneNumber;
  row.hasCreatedTarviks = p->hasCreatedTarviks;
  row.patientConsentMessage = p->patientConsentMessage;
  row.tarvikCount = p->tarvikCount;
  row.hasCreatedTarvikInLast2Months = p->hasCreatedTarvikInLast2Months;
  return row;
}

UserProfile profileFromCachedRow(const UserProfileEntity& row) {
  UserProfileFields f;
  f.tarvikAccountId = row.tarvikAccountId;
  f.email = row.email;
  f.providerId = row.providerId;
  f.siteId = row.siteId;
  f.siteEhrTypes = List<Text>(row.siteEhrTypes.value_or(std::vector<Text>{}));
  f.specialty = row.specialty;
  f.userPinSet = row.userPinSet;
  f.inactivityDuration = row.inactivityDuration;
  f.logoutDuration = row.logoutDuration;
  f.completeLogoutDuration = row.completeLogoutDuration;
  f.appLogoUrl = row.appLogoUrl;
  f.appLogoWithTextUrl = row.appLogoWithTextUrl;
  f.siteSupportEmail = row.siteSupportEmail;
  f.siteSupportPhone = row.siteSupportPhone;
  f.defaultSupportEmail = row.defaultSupportEmail;
  f.defaultSupportPhone = row.defaultSupportPhone;
  f.phoneNumber = row.phoneNumber;
  f.hasCreatedTarviks = row.hasCreatedTarviks;
  f.patientConsentMessage = row.patientConsentMessage;
  f.tarvikCount = row.tarvikCount;
  f.hasCreatedTarvikInLast2Months = row.hasCreatedTarvikInLast2Months;
  return UserProfile(std::move(f));
}

QCoro::Task<Outcome<std::optional<UserProfile>>> UserProfileLocalDS::getCachedProfile() {
  std::exception_ptr failure;
  try {
    const std::optional<UserProfileEntity> row = box_.query().findFirst();
    if (!row) co_return std::optional<UserProfile>();
    logging_.debug("Retrieved cached profile for current user", kTag);
    co_return std::optional<UserProfile>(profileFromCachedRow(*row));
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to get cached profile", kTag,
                 LogDetails{.code = {}, .context = {}, .data = {}, .error = failure, .stackTrace = {}});
  co_return makeFailure<StorageFailure>("Failed to get cached profile");
}

QCoro::Task<Outcome<Unit>> UserProfileLocalDS::cacheProfile(const UserProfile& profile) {
  std::exception_ptr failure;
  try {
    UserProfileEntity row = profileEntityOf(profile);
    row.lastSyncedAt = clock_.now();
    if (const std::optional<UserProfileEntity> existing = box_.query().findFirst()) row.objectBoxId = existing->objectBoxId;
    box_.put(row);
    logging_.info("Cached profile for current user", kTag);
    co_return Unit{};
  } catch (...) {
    failure = std::current_exception();
  }
  logging_.error("Failed to cache profile", kTag,
                 LogDetails{.code = {}, .context = {}, .data = {}, .error = failure, .stackTrace = {}});
  co_return makeFailure<StorageFailure>("Failed to cache profile: " + base::failure_message(failure));
}

}  // namespace app
