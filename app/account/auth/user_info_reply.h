#pragma once
// The user-info reply and the sign-in replies as the account code reads
// them. A reply that does not parse throws std::runtime_error naming the
// first wrong value, so that the request's runner turns it into a failure.
#include <optional>
#include <string>
#include <string_view>

#include "app/store/records/account_records.h"
#include "base/json.h"

namespace app {

struct UserInfoReply {
  UserProfile profile;
  FeatureFlag flags;
  std::optional<std::string> vestrelBaseUrl;
  base::Json preferences;            // a list of preference objects, or null
  base::Json uiInteractions;         // key to list of texts, or null
  base::Json uiInteractionCreatedAt; // key to time stamp text, or null
};

UserInfoReply parseUserInfoReply(std::string_view body);
UserProfile parseUserProfile(const base::Json& profile);

// "feature_flags" in its three shapes: an object of booleans by server
// name, a list of objects whose "name"s are the flags that are on (never
// Flow), anything else no flags. A list element that is not an object, or
// a "name" that is not text, throws.
FeatureFlag featureFlagsFrom(const base::Json& value);
// "passiveLearningEnabled=..., editObservabilityEnabled=..., ..." (every
// flag but Flow, in field order).
std::string featureFlagsLogLine(const FeatureFlag& flags);

// The reply of the sign-in, code and impersonation requests.
struct AuthTokenReply {
  std::optional<std::string> accessToken;
  std::optional<std::string> refreshToken;
  std::optional<std::string> jwt;
  std::optional<bool> isValid;

  // "access_token" unless it is absent, else "jwt", else the empty text.
  std::string token() const { return accessToken ? *accessToken : jwt.value_or(""); }
};
AuthTokenReply parseAuthTokenReply(std::string_view body);

SSOCheckResult parseSsoAvailability(std::string_view body);

// A JSON object from outside; throws for anything else.
base::Json parseReplyObject(std::string_view body);

}  // namespace app
