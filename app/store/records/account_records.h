#pragma once
// The signed-in account: feature flags, the profile, the sign-in and
// sign-up screens, the single-sign-on lookup and the specialty settings.
//
// The passwords of the sign-in and sign-up states are secrets: their string
// forms, which serve logs, show a fixed mask; equality and hash still take
// them.
#include <cstdint>
#include <optional>

#include "app/store/records/record.h"
#include "base/secret.h"

namespace app {

// The signed-in user's feature flags, from the user-info reply.
struct FeatureFlagFields {
  bool flowEnabled = false;
  bool passiveLearningEnabled = false;
  bool editObservabilityEnabled = false;
  bool guidedOnboardingEnabled = false;
  bool assemblyU35ProEnabled = false;
  bool assemblySyncApiEnabled = false;
  bool qwenNoAutoPunctEnabled = false;
  bool impersonationEnabled = false;
  bool developerEnabled = false;
  bool vocabularyFileImportEnabled = false;
  bool mobileMicEnabled = false;
  bool ehrScratchpadEnabled = false;
};
APP_RECORD(FeatureFlag, flowEnabled, passiveLearningEnabled, editObservabilityEnabled, guidedOnboardingEnabled,
           assemblyU35ProEnabled, assemblySyncApiEnabled, qwenNoAutoPunctEnabled, impersonationEnabled,
           developerEnabled, vocabularyFileImportEnabled, mobileMicEnabled, ehrScratchpadEnabled);

// The result of the single-sign-on lookup for an e-mail address.
struct SSOCheckResultFields {
  bool emailExists = true;
  bool ssoEnabled = false;
  std::optional<Text> ssoUrl{};
};
APP_RECORD(SSOCheckResult, emailExists, ssoEnabled, ssoUrl);

// The signed-in user's profile.
struct UserProfileFields {
  std::int64_t tarvikAccountId = 0;
  Text email{};
  std::optional<std::int64_t> providerId{};
  std::optional<Text> providerFirstName{};
  std::optional<Text> providerLastName{};
  std::optional<std::int64_t> siteId{};
  // The EHR types of the user's site.
  List<Text> siteEhrTypes{};
  List<std::int64_t> facilityIds{};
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
};
APP_RECORD(UserProfile, tarvikAccountId, email, providerId, providerFirstName, providerLastName, siteId, siteEhrTypes,
           facilityIds, specialty, userPinSet, inactivityDuration, logoutDuration, completeLogoutDuration, appLogoUrl,
           appLogoWithTextUrl, siteSupportEmail, siteSupportPhone, defaultSupportEmail, defaultSupportPhone,
           phoneNumber, hasCreatedTarviks, patientConsentMessage, tarvikCount, hasCreatedTarvikInLast2Months);

// The state of the sign-in screen.
struct LoginStateFields {
  Text email{};
  base::Secret password{};
  [[no_unique_address]] FixedText<U""> otp{};
  // The empty text when there is no error.
  Text emailError{};
  Text passwordError{};
  [[no_unique_address]] FixedText<U""> otpError{};
  bool isLoading = false;
  bool sendingOtp = false;
  bool otpRequired = false;
  bool isSuccess = false;
  std::optional<Text> generalError{};
  // Single sign-on is offered for the entered address.
  bool ssoAvailable = false;
  // Where single sign-on starts.
  std::optional<Text> ssoUrl{};
  bool ssoInProgress = false;
  // The address was looked up.
  bool emailChecked = false;
};
APP_RECORD(LoginState, email, password, otp, emailError, passwordError, otpError, isLoading, sendingOtp, otpRequired,
           isSuccess, generalError, ssoAvailable, ssoUrl, ssoInProgress, emailChecked);

// One rule of the sign-up password check.
struct PasswordRuleCheckFields {
  Text label{};
  bool passes = false;
};
APP_RECORD(PasswordRuleCheck, label, passes);

// The sign-up password check: whether the password passes every rule, and
// each rule's verdict.
struct PasswordValidationFields {
  bool isValid = false;
  List<PasswordRuleCheck> rules{};
};
APP_RECORD(PasswordValidation, isValid, rules);

// The state of the sign-up screen.
struct SignupStateFields {
  Text email{};
  base::Secret password{};
  [[no_unique_address]] FixedText<U""> otp{};
  Text emailError{};
  Text passwordError{};
  [[no_unique_address]] FixedText<U""> otpError{};
  [[no_unique_address]] FixedBool<false> isLoading{};
  bool sendingOtp = false;
  bool isPasswordVisible = false;
  bool otpSent = false;
  [[no_unique_address]] FixedBool<false> isSuccess{};
  std::optional<PasswordValidation> passwordValidation{};
  std::optional<Text> generalError{};
};
APP_RECORD(SignupState, email, password, otp, emailError, passwordError, otpError, isLoading, sendingOtp,
           isPasswordVisible, otpSent, isSuccess, passwordValidation, generalError);

// A medical specialty by its value on the wire.
struct MedicalSpecialtyFields {
  Text wireValue{};
};
APP_RECORD(MedicalSpecialty, wireValue);

// The state of the specialty settings screen.
struct SpecialtySettingsFields {
  List<MedicalSpecialty> specialties{};
  std::optional<MedicalSpecialty> savedSpecialty{};
  std::optional<MedicalSpecialty> selectedSpecialty{};
  bool isSaving = false;
  std::optional<Text> errorMessage{};
};
APP_RECORD(SpecialtySettings, specialties, savedSpecialty, selectedSpecialty, isSaving, errorMessage);

}  // namespace app
