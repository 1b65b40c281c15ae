#include "app/account/auth/user_info_reply.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <vector>

namespace app {

namespace {

[[noreturn]] void reject(std::string_view what) { throw std::runtime_error("Unreadable reply: " + std::string(what)); }

const base::Json* field(const base::Json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return nullptr;
  return &*found;
}

std::optional<std::int64_t> optionalInt(const base::Json& object, const char* key) {
  const base::Json* value = field(object, key);
  if (value == nullptr) return std::nullopt;
  if (value->is_number_integer()) {
    if (value->is_number_unsigned() && value->get<std::uint64_t>() > std::numeric_limits<std::int64_t>::max()) {
      reject(key);
    }
    return value->get<std::int64_t>();
  }
  if (value->is_number_float()) {
    const double number = std::trunc(value->get<double>());
    if (!std::isfinite(number) || std::fabs(number) >= 9.2e18) reject(key);
    return static_cast<std::int64_t>(number);
  }
  reject(key);
}

std::optional<Text> optionalText(const base::Json& object, const char* key) {
  const base::Json* value = field(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) reject(key);
  return toText(value->get<std::string>());
}

std::optional<bool> optionalBool(const base::Json& object, const char* key) {
  const base::Json* value = field(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) reject(key);
  return value->get<bool>();
}

template <class T>
T required(std::optional<T> value, const char* key) {
  if (!value) reject(key);
  return std::move(*value);
}

std::optional<std::string> optionalUtf8(const base::Json& object, const char* key) {
  const base::Json* value = field(object, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) reject(key);
  return value->get<std::string>();
}

struct FlagName {
  bool FeatureFlagFields::*member;
  const char* server;
  const char* field;
};

constexpr FlagName kFlagNames[] = {
    {&FeatureFlagFields::flowEnabled, "flow_enabled", "flowEnabled"},
    {&FeatureFlagFields::passiveLearningEnabled, "tarvik_dareduziv_passive_learning", "passiveLearningEnabled"},
    {&FeatureFlagFields::editObservabilityEnabled, "tarvik_dareduziv_edit_observability", "editObservabilityEnabled"},
    {&FeatureFlagFields::guidedOnboardingEnabled, "tarvik_dareduziv_onboarding", "guidedOnboardingEnabled"},
    {&FeatureFlagFields::assemblyU35ProEnabled, "tarvik_dareduziv_assembly_u35pro", "assemblyU35ProEnabled"},
    {&FeatureFlagFields::assemblySyncApiEnabled, "tarvik_dareduziv_assembly_sync_api", "assemblySyncApiEnabled"},
    {&FeatureFlagFields::qwenNoAutoPunctEnabled, "tarvik_dareduziv_qwen_no_auto_punct", "qwenNoAutoPunctEnabled"},
    {&FeatureFlagFields::impersonationEnabled, "tarvik_impersonation", "impersonationEnabled"},
    {&FeatureFlagFields::developerEnabled, "tarvik_developer", "developerEnabled"},
    {&FeatureFlagFields::vocabularyFileImportEnabled, "tarvik_vocabulary_file_import", "vocabularyFileImportEnabled"},
    {&FeatureFlagFields::mobileMicEnabled, "tarvik_ovelin_desktop_dareduziv", "mobileMicEnabled"},
    {&FeatureFlagFields::ehrScratchpadEnabled, "tarvik_dareduziv_ehr_scratchpad", "ehrScratchpadEnabled"},
};

void checkTextMap(const base::Json& value, const char* key, bool listValues) {
  if (value.is_null()) return;
  if (!value.is_object()) reject(key);
  for (const auto& [name, entry] : value.items()) {
    if (listValues) {
      if (!entry.is_array()) reject(key);
      for (const base::Json& item : entry) {
        if (!item.is_string()) reject(key);
      }
    } else if (!entry.is_string()) {
      reject(key);
    }
  }
}

void checkPreferences(const base::Json& value) {
  if (value.is_null()) return;
  if (!value.is_array()) reject("user_preferences");
  for (const base::Json& item : value) {
    if (!item.is_object()) reject("user_preferences");
    required(optionalUtf8(item, "name"), "user_preferences.name");
    optionalBool(item, "editable");
    optionalUtf8(item, "reason_if_not_editable");
    optionalBool(item, "locked");
    optionalBool(item, "hidden");
  }
}

base::Json member(const base::Json& object, const char* key) {
  const auto found = object.find(key);
  return found == object.end() ? base::Json(nullptr) : *found;
}

}  // namespace

base::Json parseReplyObject(std::string_view body) {
  base::JsonParseError error;
  base::Json reply = base::parse_outside_json(body, error);
  if (!reply.is_object()) reject("not a JSON object");
  return reply;
}

UserProfile parseUserProfile(const base::Json& p) {
  if (!p.is_object()) reject("user_profile");
  UserProfileFields f;
  f.tarvikAccountId = required(optionalInt(p, "tarvik_account_id"), "tarvik_account_id");
  f.email = required(optionalText(p, "email"), "email");
  f.providerId = optionalInt(p, "provider_id");
  f.providerFirstName = optionalText(p, "provider_first_name");
  f.providerLastName = optionalText(p, "provider_last_name");
  f.siteId = optionalInt(p, "site_id");
  if (const base::Json* types = field(p, "site_ehr_types")) {
    if (!types->is_array()) reject("site_ehr_types");
    std::vector<Text> items;
    for (const base::Json& item : *types) {
      if (!item.is_string()) reject("site_ehr_types");
      items.push_back(toText(item.get<std::string>()));
    }
    f.siteEhrTypes = List<Text>(std::move(items));
  }
  if (const base::Json* ids = field(p, "facility_ids")) {
    if (!ids->is_array()) reject("facility_ids");
    std::vector<std::int64_t> items;
    for (const base::Json& item : *ids) {
      base::Json holder = base::Json::object();
      holder["id"] = item;
      items.push_back(required(optionalInt(holder, "id"), "facility_ids"));
    }
    f.facilityIds = List<std::int64_t>(std::move(items));
  }
  f.specialty = optionalText(p, "specialty");
  f.userPinSet = required(optionalBool(p, "user_pin_set"), "user_pin_set");
  f.inactivityDuration = optionalInt(p, "inactivity_duration");
  f.logoutDuration = optionalInt(p, "logout_duration");
  f.completeLogoutDuration = optionalInt(p, "complete_logout_duration");
  f.appLogoUrl = optionalText(p, "app_logo_url");
  f.appLogoWithTextUrl = optionalText(p, "app_logo_with_text_url");
  f.siteSupportEmail = optionalText(p, "site_support_email");
  f.siteSupportPhone = optionalText(p, "site_support_phone");
  f.defaultSupportEmail = optionalText(p, "default_support_email");
  f.defaultSupportPhone = optionalText(p, "default_support_phone");
  f.phoneNumber = optionalText(p, "phone_number");
  f.hasCreatedTarviks = optionalBool(p, "has_created_tarviks").value_or(false);
  f.patientConsentMessage = optionalText(p, "patient_consent_message");
  f.tarvikCount = optionalInt(p, "tarvik_count");
  f.hasCreatedTarvikInLast2Months = optionalBool(p, "has_created_tarvik_in_last_2_months").value_or(false);
  return UserProfile(std::move(f));
}

FeatureFlag featureFlagsFrom(const base::Json& value) {
  FeatureFlagFields flags;
  if (value.is_object()) {
    for (const FlagName& name : kFlagNames) flags.*name.member = optionalBool(value, name.server).value_or(false);
  } else if (value.is_array()) {
    std::vector<std::string> names;
    for (const base::Json& item : value) {
      if (!item.is_object()) reject("feature_flags");
      const auto found = item.find("name");
      if (found == item.end() || !found->is_string()) reject("feature_flags.name");
      names.push_back(found->get<std::string>());
    }
    for (const FlagName& name : kFlagNames) {
      if (name.member == &FeatureFlagFields::flowEnabled) continue;
      for (const std::string& on : names) flags.*name.member = flags.*name.member || on == name.server;
    }
  }
  return FeatureFlag(flags);
}

std::string featureFlagsLogLine(const FeatureFlag& flags) {
  std::string line;
  for (const FlagName& name : kFlagNames) {
    if (name.member == &FeatureFlagFields::flowEnabled) continue;
    if (!line.empty()) line += ", ";
    line += std::string(name.field) + "=" + (flags.fields().*name.member ? "true" : "false");
  }
  return line;
}

UserInfoReply parseUserInfoReply(std::string_view body) {
  const base::Json reply = parseReplyObject(body);
  const auto profile = reply.find("user_profile");
  if (profile == reply.end() || profile->is_null()) reject("user_profile");
  UserInfoReply out{.profile = parseUserProfile(*profile),
                    .flags = featureFlagsFrom(member(reply, "feature_flags")),
                    .vestrelBaseUrl = optionalUtf8(reply, "vestrel_base_url"),
                    .preferences = member(reply, "user_preferences"),
                    .uiInteractions = member(profile.value(), "ui_interactions"),
                    .uiInteractionCreatedAt = member(profile.value(), "ui_interaction_created_at")};
  checkPreferences(out.preferences);
  checkTextMap(out.uiInteractions, "ui_interactions", true);
  checkTextMap(out.uiInteractionCreatedAt, "ui_interaction_created_at", false);
  return out;
}

AuthTokenReply parseAuthTokenReply(std::string_view body) {
  const base::Json reply = parseReplyObject(body);
  return AuthTokenReply{.accessToken = optionalUtf8(reply, "access_token"),
                        .refreshToken = optionalUtf8(reply, "refresh_token"),
                        .jwt = optionalUtf8(reply, "jwt"),
                        .isValid = optionalBool(reply, "is_valid")};
}

SSOCheckResult parseSsoAvailability(std::string_view body) {
  const base::Json reply = parseReplyObject(body);
  SSOCheckResultFields f;
  f.emailExists = optionalBool(reply, "email_exists").value_or(true);
  f.ssoEnabled = optionalBool(reply, "sso_enabled").value_or(false);
  f.ssoUrl = optionalText(reply, "sso_url");
  return SSOCheckResult(std::move(f));
}

}  // namespace app
