// The pure rules of the sign-in code: which credential a path carries, what
// counts as a rejected token, the anonymous token's claims and signature
// (checked against digests `openssl dgst` made), the three shapes of the
// feature flags, the manual-logout grace window and the tracking form of
// an e-mail address.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "app/account/auth/anonymous_token_service.h"
#include "app/account/auth/mask_email.h"
#include "app/account/auth/session_expiry.h"
#include "app/account/auth/user_info_reply.h"
#include "app/core/http/interceptors.h"

namespace app {
namespace {

// The rule depends on the path alone: a listed endpoint gets its rule with or without a query
// behind it, and a path in no list, such as the user info one, falls to active.
TEST(AuthorizationRules, FullPathsAndQueriesPickTheirCredential) {
  struct Case {
    const char* path;
    AuthorizationRule rule;
  };
  const Case cases[] = {
      {"/v1/tarvik/check_sso_availability", AuthorizationRule::anonymous},
      {"/v1/tarvik/reset_custom_password", AuthorizationRule::anonymous},
      {"/v1/track/tarvik_event", AuthorizationRule::anonymous},
      {"/v1/tarvik/authenticate_tarvik_user_with_pw", AuthorizationRule::none},
      {"/v1/openai/send_email_for_passwordless_authentication", AuthorizationRule::none},
      {"/v1/openai/authenticate_with_otp_token", AuthorizationRule::none},
      {"/v1/tarvik/send_otp_for_signup", AuthorizationRule::none},
      {"/v1/tarvik/create_tarvik_account_with_otp?x=1", AuthorizationRule::none},
      {"/v1/openai/get_impersonation_token?email=a%40b.org", AuthorizationRule::realAccount},
      {"/v1/tarvik/tarvik_user/user_info", AuthorizationRule::active},
      // A list entry only in the query says nothing about the path.
      {"/v1/tarvik/tarvik_user/user_info?next=/check_sso_availability", AuthorizationRule::active},
      {"/v1/tarvik/get_all_tarvik_users", AuthorizationRule::active},
  };
  for (const Case& c : cases) EXPECT_EQ(authorizationRuleFor(c.path), c.rule) << c.path;
}

// A 401 is a rejection whatever its body, even with no JSON in it. A 403 counts only when the body
// is a JSON object whose detail mentions the token together with "invalid" or "expired", in any
// letter case. A detail that is a list of words is searched as well.
TEST(AuthorizationRules, RejectionIsA401OrA403NamingAnInvalidOrExpiredToken) {
  struct Case {
    std::optional<int> status;
    std::optional<std::string> body;
    bool rejection;
  };
  // "Access expired" lacks the word token and "token not allowed" lacks both invalid and expired,
  // so neither 403 ends a session. The same text in a bare list or string fails too, because there
  // is no detail field to read, and a 500 fails on its status.
  const Case cases[] = {
      {401, std::nullopt, true},
      {401, "not json", true},
      {403, R"({"detail":"Token has EXPIRED"})", true},
      {403, R"({"detail":"invalid TOKEN signature"})", true},
      {403, R"({"detail":["token","expired"]})", true},
      {403, R"({"detail":"Access expired"})", false},
      {403, R"({"detail":"token not allowed"})", false},
      {403, R"(["Token has expired"])", false},
      {403, R"("Token has expired")", false},
      {403, std::nullopt, false},
      {500, R"({"detail":"Token has expired"})", false},
      {std::nullopt, std::nullopt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(isTokenRejection(c.status, c.body), c.rejection) << c.status.value_or(0) << " " << c.body.value_or("-");
  }
}

// Made with: printf '%s' "$CLAIMS" | openssl dgst -sha256 -hmac "$KEY" (the
// first 30 digits), and the whole token with the same key over
// base64url(header) "." base64url(claims with uuid and iat).
constexpr const char* kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
// The exact text matters, key order included: the hash is taken over this dump, so moving a key or
// leaving out the null external_ip would give another user hash.
constexpr const char* kClaims =
    R"({"internal_ip":"10.1.2.3","external_ip":null,"identifier":"3f2b8c1e-0d4a-4c5e-9a7b-112233445566","platform":"windows","device_name":"ward-pc"})";
// Thirty hex digits, the front part of the 64 that an HMAC-SHA256 digest has.
constexpr const char* kUuid = "bf764ea135eb134055b4cdc6800231";
constexpr const char* kToken =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9."
    "eyJpbnRlcm5hbF9pcCI6IjEwLjEuMi4zIiwiZXh0ZXJuYWxfaXAiOm51bGwsImlkZW50aWZpZXIiOiIzZjJiOGMxZS0wZDRhLTRjNWUtOWE3Yi0x"
    "MTIyMzM0NDU1NjYiLCJwbGF0Zm9ybSI6IndpbmRvd3MiLCJkZXZpY2VfbmFtZSI6IndhcmQtcGMiLCJ1dWlkIjoiYmY3NjRlYTEzNWViMTM0MDU1"
    "YjRjZGM2ODAwMjMxIiwiaWF0IjoxNzAwMDAwMDAwfQ.hzXtuxipzvu_yN266MBYA18UfuuREpZOW_aGzuxWp7k";

TEST(AnonymousToken, ClaimsInOrderHashAndSignatureMatchOpenssl) {
  // The platform is not an argument; the function fills it in itself. The missing external address
  // has to come out as an explicit null.
  base::Json claims =
      anonymousClaims(std::string("10.1.2.3"), std::nullopt, "3f2b8c1e-0d4a-4c5e-9a7b-112233445566", "ward-pc");
  EXPECT_EQ(claims.dump(), kClaims);
  EXPECT_EQ(anonymousUserHash(claims, kKey), kUuid);
  // The right side of an assignment is evaluated first, so the hash still sees the claims without
  // a uuid. Adding the key before hashing would change the hashed text and break the match with
  // kUuid.
  claims["uuid"] = anonymousUserHash(claims, kKey);
  // The issue time is passed in rather than read from a clock, which is what lets the whole token
  // be compared with a fixed string.
  EXPECT_EQ(signHs256(claims, kKey, 1700000000), kToken);
}

TEST(FeatureFlagShapes, ObjectListAndAnythingElse) {
  const auto flags = [](const char* json) { return featureFlagsFrom(base::parse_json(json)); };
  EXPECT_EQ(flags(R"({"flow_enabled":true})"), FeatureFlag({.flowEnabled = true}));
  // In the object shape a flag is on when its key holds true; a null value leaves it off and is no
  // error.
  EXPECT_EQ(flags(R"({"tarvik_developer":true,"tarvik_impersonation":null})"), FeatureFlag({.developerEnabled = true}));
  // In the list shape a flag is on when an entry bears its name, and unknown names are skipped.
  EXPECT_EQ(flags(R"([{"name":"tarvik_developer"},{"name":"unknown_flag"}])"), FeatureFlag({.developerEnabled = true}));
  // Flow is never on in the list shape.
  EXPECT_EQ(flags(R"([{"name":"flow_enabled"}])"), FeatureFlag());
  // A reply that is neither object nor list gives the default flags instead of throwing, even when
  // the bare string is a flag's name.
  EXPECT_EQ(flags("null"), FeatureFlag());
  EXPECT_EQ(flags(R"("tarvik_developer")"), FeatureFlag());
  // One malformed entry discards the whole list: the valid tarvik_developer before it does not
  // survive as a partial result.
  EXPECT_THROW(flags(R"([{"name":"tarvik_developer"},{"name":7}])"), std::runtime_error);
  EXPECT_THROW(flags(R"([{"name":"tarvik_developer"},"tarvik_impersonation"])"), std::runtime_error);
}

TEST(UserInfoReplies, RequiredFieldsAndTypesRejectTheWholeReply) {
  const std::string good =
      R"({"user_profile":{"tarvik_account_id":42.9,"email":"a@clinic.health","user_pin_set":false,)"
      R"("site_ehr_types":["epic"],"facility_ids":[3]},"feature_flags":{"tarvik_developer":true}})";
  const UserInfoReply reply = parseUserInfoReply(good);
  // A fractional id is cut, not rounded: 42.9 becomes 42 and not 43.
  EXPECT_EQ(reply.profile->tarvikAccountId, 42);
  EXPECT_EQ(reply.profile->email, U"a@clinic.health");
  EXPECT_TRUE(reply.flags->developerEnabled);
  // Apart from the first two, which have no profile object at all, these bodies have one defect
  // apiece: a missing id, an id sent as text, a missing user_pin_set, a number among the EHR
  // types, a preference without its name.
  const char* bad[] = {
      R"([])",
      R"({"user_profile":null})",
      R"({"user_profile":{"email":"a@b.org","user_pin_set":false}})",
      R"({"user_profile":{"tarvik_account_id":"42","email":"a@b.org","user_pin_set":false}})",
      R"({"user_profile":{"tarvik_account_id":42,"email":"a@b.org"}})",
      R"({"user_profile":{"tarvik_account_id":42,"email":"a@b.org","user_pin_set":false,"site_ehr_types":[1]}})",
      R"({"user_profile":{"tarvik_account_id":42,"email":"a@b.org","user_pin_set":false},"user_preferences":[{"value":1}]})",
  };
  for (const char* body : bad) EXPECT_THROW(parseUserInfoReply(body), std::runtime_error) << body;
}

TEST(SignInReplies, NonObjectsAndNonTextTokensAreUnreadable) {
  EXPECT_EQ(parseAuthTokenReply(R"({"jwt":"j"})").token(), "j");
  // access_token wins over jwt when both are present. A null one counts as absent and falls
  // through to jwt, while one of the wrong type throws.
  EXPECT_EQ(parseAuthTokenReply(R"({"access_token":"a","jwt":"j"})").token(), "a");
  EXPECT_EQ(parseAuthTokenReply(R"({"access_token":null,"jwt":"j"})").token(), "j");
  EXPECT_EQ(parseAuthTokenReply(R"({})").token(), "");
  for (const char* body : {"", "[]", R"("token")", R"({"access_token":5})", R"({"jwt":{"t":1}})"}) {
    EXPECT_THROW(parseAuthTokenReply(body), std::runtime_error) << body;
  }
  const SSOCheckResult sso = parseSsoAvailability(R"({"sso_enabled":true,"sso_url":""})");
  // The reply has no field about the address existing; a readable answer is itself taken to mean
  // that it does.
  EXPECT_TRUE(sso->emailExists);
  EXPECT_TRUE(sso->ssoEnabled);
  EXPECT_EQ(sso->ssoUrl, std::optional<Text>(U""));
  EXPECT_THROW(parseSsoAvailability("[true]"), std::runtime_error);
}

// The window includes its start and excludes its end: 0 to 9999 ms after the stored time is
// inside, 10000 ms is outside, and so is a time 1 ms before the stamp.
TEST(ManualLogoutGrace, TenSecondsAfterTheStoredTimeOnly) {
  constexpr std::int64_t kAt = 1'700'000'000'000;
  struct Case {
    std::optional<std::string> stored;
    std::int64_t now;
    bool within;
  };
  const Case cases[] = {
      {std::to_string(kAt), kAt + 3000, true},
      {std::to_string(kAt), kAt, true},
      {std::to_string(kAt), kAt + 9999, true},
      {std::to_string(kAt), kAt + 10000, false},
      {std::to_string(kAt), kAt - 1, false},
      {std::nullopt, kAt, false},
      {"soon", kAt, false},
      {"1700000000000ms", kAt + 1, false},
      {"", kAt, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(withinManualLogoutGrace(c.stored, c.now), c.within) << c.stored.value_or("-") << " at " << c.now;
  }
}

// Four letters keep two, so "abcd" gives "ab***", but a local part of two is hidden whole, since
// keeping two would show all of it. Characters are counted, not UTF-8 bytes: "é" takes two bytes
// and still leaves room for the "l". Without exactly one at sign nothing of the input is kept, not
// even a domain.
TEST(MaskEmail, LocalPartCutToTwoCharacters) {
  struct Case {
    const char* email;
    const char* masked;
  };
  const Case cases[] = {
      {"jane@clinic.health", "ja***@clinic.health"},
      {"abcd@x.org", "ab***@x.org"},
      {"ab@x.org", "***@x.org"},
      {"@x.org", "***@x.org"},
      {"élodie@x.org", "él***@x.org"},
      {"no-at-sign", "***"},
      {"a@b@c", "***"},
  };
  for (const Case& c : cases) EXPECT_EQ(maskEmail(c.email), c.masked) << c.email;
}

}  // namespace
}  // namespace app
