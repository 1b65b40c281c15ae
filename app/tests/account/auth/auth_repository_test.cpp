// The account repository as the registration builds it, against a scripted
// backend on loopback and the sealed credential store on real files: the
// faults of sign-in, user info, impersonation and logout, each with the
// case that showed it.
#include <gtest/gtest.h>

#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/account/auth/anonymous_token_service.h"
#include "app/account/auth/auth_repository.h"
#include "app/store/db/sql_statement.h"
#include "app/store/db/store.h"
#include "app/store/db/secure_storage.h"
#include "app/tests/core/fakes/scripted_http_server.h"
#include "app/tests/shell/support/registration_world.h"
#include "uiruntime/tests/support/event_wait.h"

namespace app::test {
namespace {

using uiruntime::testing::awaitTask;

ScriptedReply reply(int status, std::string body) {
  ScriptedReply out;
  out.status = status;
  out.body = std::move(body);
  return out;
}

// The flags come here as a list of named objects, while the other reply has them as a map from
// name to bool. Both shapes have to be read, this one giving impersonationEnabled and the other
// developerEnabled.
const std::string kOperatorInfo =
    R"({"user_profile":{"tarvik_account_id":7,"email":"op@clinic.health","user_pin_set":false},)"
    R"("feature_flags":[{"name":"tarvik_impersonation"}]})";
const std::string kPatientInfo =
    R"({"user_profile":{"tarvik_account_id":99,"email":"dr@clinic.health","user_pin_set":true},)"
    R"("feature_flags":{"tarvik_developer":true}})";

class AuthRepositoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    world.useBackend(server.baseUrl());
    // Registration reports success as a null pointer. The test stops here otherwise, since the
    // lookups that follow need the registered services.
    ASSERT_EQ(world.registerAll(), nullptr);
    auth = &world.registry.get<AuthRepository>();
    secure = &world.registry.get<SecureStorage>();
  }

  // Puts the store in the state of a signed-in operator without a login request. The fetch at the
  // end matters: it fills user_email, tarvik_account_id, the cached profile and the flags, on
  // which the impersonation and logout tests rely. The scripted reply stays in place for later
  // fetches until a test scripts another.
  void signInAsOperator() {
    secure->write("jwt_token", "own-token");
    secure->write("auth_backend", server.baseUrl());
    server.script("/v1/tarvik/tarvik_user/user_info", reply(200, kOperatorInfo));
    ASSERT_TRUE(awaitTask(auth->getUserInfo()).value().ok());
  }

  // The token the last user-info request carried.
  std::string lastUserInfoAuthorization() const {
    // The loop runs to the end without a break, so a later request overwrites an earlier one. The
    // result includes the "Bearer " prefix, and it is empty if no such request carried the header.
    std::string found;
    for (const SeenRequest& seen : server.requests()) {
      if (seen.path == "/v1/tarvik/tarvik_user/user_info" && seen.header("Authorization") != nullptr) {
        found = *seen.header("Authorization");
      }
    }
    return found;
  }

  // Members are destroyed in reverse order, so the world and its services go before the server
  // they talk to. The two pointers refer to objects held by the world's registry and own nothing.
  ScriptedHttpServer server;
  RegistrationWorld world;
  AuthRepository* auth = nullptr;
  SecureStorage* secure = nullptr;
};

// The token is the reply's access_token, else its jwt, else the empty
// text; a reply without a refresh token leaves the stored one alone.
TEST_F(AuthRepositoryTest, ASignInStoresTheRepliesTokenUnderItsEitherName) {
  secure->write("refresh_token", "earlier-refresh");
  struct Case {
    const char* body;
    const char* token;
    const char* refresh;
  };
  // The rows build on each other and must keep their order. The first replaces "earlier-refresh"
  // with "r1", the next two bring no refresh token and must still find "r1", and the last brings
  // "r2". A null member counts the same as a missing one.
  const Case cases[] = {
      {R"({"access_token":"a-token","jwt":"j-token","refresh_token":"r1"})", "a-token", "r1"},
      {R"({"jwt":"j-token"})", "j-token", "r1"},
      {R"({"access_token":null,"jwt":null})", "", "r1"},
      {R"({"refresh_token":"r2"})", "", "r2"},
  };
  for (const Case& c : cases) {
    // Names the reply in the output when an ASSERT ends the loop early.
    SCOPED_TRACE(c.body);
    server.script("/v1/tarvik/authenticate_tarvik_user_with_pw", reply(200, c.body));
    const auto outcome = awaitTask(auth->login("a@clinic.health", base::Secret("pw'é")));
    ASSERT_TRUE(outcome);
    ASSERT_TRUE(outcome->ok());
    EXPECT_EQ(outcome->value().token.reveal(), c.token);
    EXPECT_EQ(secure->read("jwt_token"), c.token);
    EXPECT_EQ(secure->read("refresh_token"), c.refresh);
    EXPECT_EQ(secure->read("user_email"), "a@clinic.health");
    EXPECT_EQ(secure->read("auth_backend"), server.baseUrl());
  }
  // The password goes form-encoded, apostrophe and accent escaped.
  EXPECT_EQ(server.requests().back().body, "username=a%40clinic.health&password=pw%27%C3%A9");
  EXPECT_EQ(*server.requests().back().header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(server.requests().back().header("Authorization"), nullptr);
  EXPECT_EQ(world.countMessages("Attempting login for: a@clinic.health"), std::size(cases));
}

// A refused sign-in request is the mapper's failure: a 401 is
// "Unauthorized" whatever the reply says, another status takes the
// reply's detail.
TEST_F(AuthRepositoryTest, ARefusedSignInRequestIsTheMappersFailure) {
  struct Case {
    const char* name;
    const char* path;
    int status;
    const char* body;
    const char* message;
  };
  const Case cases[] = {
      {"wrong password", "/v1/tarvik/authenticate_tarvik_user_with_pw", 401,
       R"({"detail":"Incorrect email or password"})", "Unauthorized"},
      {"wrong code", "/v1/openai/authenticate_with_otp_token", 401, R"({"detail":"Invalid or expired code"})",
       "Unauthorized"},
      {"refused anonymous token", "/v1/tarvik/check_sso_availability", 401,
       R"({"detail":"Invalid anonymous token"})", "Unauthorized"},
      {"refused reset", "/v1/tarvik/reset_custom_password", 401, "", "Unauthorized"},
      {"a 500 keeps its detail", "/v1/tarvik/authenticate_tarvik_user_with_pw", 500, R"({"detail":"down"})",
       "down"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.script(c.path, reply(c.status, c.body));
    const std::string path = c.path;
    // The calls return different result types, so their failures are brought to one type for the
    // shared checks. It stays empty if a sign-in or the SSO check succeeds, and the ASSERT after
    // the branches then fails the row.
    std::optional<Outcome<Unit>> outcome;
    if (path == "/v1/tarvik/authenticate_tarvik_user_with_pw") {
      const auto login = awaitTask(auth->login("a@clinic.health", base::Secret("wrong")));
      ASSERT_TRUE(login);
      // The failure itself is handed on, so the message and code checked later are those the
      // repository returned.
      if (!login->ok()) outcome = Outcome<Unit>(login->failurePtr());
    } else if (path == "/v1/openai/authenticate_with_otp_token") {
      const auto login = awaitTask(auth->loginWithOtp("a@clinic.health", "000000"));
      ASSERT_TRUE(login);
      if (!login->ok()) outcome = Outcome<Unit>(login->failurePtr());
    } else if (path == "/v1/tarvik/check_sso_availability") {
      const auto check = awaitTask(auth->checkEmailForSSO("a@clinic.health"));
      ASSERT_TRUE(check);
      if (!check->ok()) outcome = Outcome<Unit>(check->failurePtr());
    } else {
      // This call's result already has the common type, so a success is stored too and is caught
      // by the check that it is not ok.
      outcome = awaitTask(auth->forgotPassword("a@clinic.health"));
    }
    ASSERT_TRUE(outcome);
    ASSERT_FALSE(outcome->ok());
    EXPECT_EQ(toUtf8(outcome->failure().message()), c.message);
    EXPECT_EQ(outcome->failure().code(), c.status == 401 ? "unauthorized" : "server");
    // The rows share one store, so a token stored by any refused request would also show up in the
    // rows after it.
    EXPECT_FALSE(secure->read("jwt_token"));
  }
}

TEST_F(AuthRepositoryTest, AUserInfoReplyForAnEarlierIdentityIsNotApplied) {
  secure->write("jwt_token", "first-token");
  server.script("/v1/tarvik/tarvik_user/user_info", reply(200, kPatientInfo));
  // The request is out when the user signs out (nothing ran the loop yet).
  QCoro::Task<Outcome<UserProfile>> pending = auth->getUserInfo();
  // The reply cannot be handled before awaitTask runs the event loop, so the sign-out is sure to
  // fall between request and reply.
  secure->clearCredentials();
  const auto outcome = awaitTask(std::move(pending));
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->ok());
  // The scripted reply is a good one, with account 99, an email and the developer flag. Had it
  // been applied, each of these values would appear in a store that is now signed out.
  EXPECT_FALSE(secure->read("tarvik_account_id"));
  EXPECT_FALSE(secure->read("user_email"));
  EXPECT_EQ(auth->currentFlags(), FeatureFlag());
}

TEST_F(AuthRepositoryTest, TheOperatorsUserInfoLandingDuringAnImpersonationIsNotApplied) {
  signInAsOperator();
  // Kept for comparison, because the flags in force must be the same after the late reply as
  // before it.
  const FeatureFlag operatorFlags = auth->currentFlags();
  // The late reply differs from the present state on purpose: it has the developer flag instead of
  // the impersonation one, and the operator's email and id. Applying any part of it would be seen
  // in the checks at the end.
  server.script("/v1/tarvik/tarvik_user/user_info",
                reply(200, R"({"user_profile":{"tarvik_account_id":7,"email":"op@clinic.health","user_pin_set":false},)"
                           R"("feature_flags":{"tarvik_developer":true}})"));
  QCoro::Task<Outcome<UserProfile>> pending = auth->getUserInfo();
  // The impersonation took over before the reply landed.
  secure->write("impersonate_jwt_token", "imp-token");
  // Together with the token, these are the values an impersonation leaves in the store, written by
  // hand so that they change while the request is still open.
  secure->write("user_email", "dr@clinic.health");
  secure->write("tarvik_account_id", "99");
  const auto outcome = awaitTask(std::move(pending));
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->ok());
  EXPECT_EQ(secure->read("user_email"), "dr@clinic.health");
  EXPECT_EQ(secure->read("tarvik_account_id"), "99");
  EXPECT_EQ(auth->currentFlags(), operatorFlags);
}

TEST_F(AuthRepositoryTest, AnImpersonationWhoseUserInfoFailsIsUndoneDespiteTheCachedProfile) {
  signInAsOperator();
  // The cached profile is the point of this case. A user-info fetch that fails can still succeed
  // from the cache, and here that would be the operator's profile. The impersonation must not take
  // it for the other user's and report success.
  ASSERT_EQ(secure->read("tarvik_account_id"), "7");
  server.script("/v1/openai/get_impersonation_token?email=dr%40clinic.health", reply(200, R"({"jwt":"imp-token"})"));
  server.script("/v1/tarvik/tarvik_user/user_info", reply(500, R"({"detail":"down"})"));
  const auto outcome = awaitTask(auth->impersonate("  dr@clinic.health "));
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(outcome->ok());
  // rfind with position 0 tests for a prefix: the text after it depends on the cause and is left
  // open.
  EXPECT_EQ(toUtf8(outcome->failure().message()).rfind("Impersonation failed: ", 0), 0u);
  EXPECT_FALSE(secure->read("impersonate_jwt_token"));
  EXPECT_FALSE(secure->read("impersonate_email"));
  // Undoing means more than dropping the token: the identity stored before the attempt has to be
  // back as well, or the operator would go on under the other user's email.
  EXPECT_EQ(secure->read("user_email"), "op@clinic.health");
  EXPECT_EQ(secure->read("tarvik_account_id"), "7");
  // The token request went with the operator's own token.
  const SeenRequest* tokenRequest = nullptr;
  // The match is by prefix because the recorded path includes the query with the email.
  for (const SeenRequest& seen : server.requests()) {
    if (seen.path.rfind("/v1/openai/get_impersonation_token", 0) == 0) tokenRequest = &seen;
  }
  ASSERT_NE(tokenRequest, nullptr);
  EXPECT_EQ(*tokenRequest->header("Authorization"), "Bearer own-token");
}

TEST_F(AuthRepositoryTest, ImpersonationStartAndEnd) {
  signInAsOperator();
  server.script("/v1/openai/get_impersonation_token?email=dr%40clinic.health", reply(200, R"({"access_token":""})"));
  auto empty = awaitTask(auth->impersonate("dr@clinic.health"));
  ASSERT_TRUE(empty && !empty->ok());
  // A reply with status 200 is not enough: without a usable token the attempt fails before
  // anything about the impersonation is stored.
  EXPECT_EQ(toUtf8(empty->failure().message()), "No token in impersonation response");
  EXPECT_FALSE(secure->read("impersonate_jwt_token"));

  server.script("/v1/openai/get_impersonation_token?email=dr%40clinic.health", reply(200, R"({"jwt":"imp-token"})"));
  server.script("/v1/tarvik/tarvik_user/user_info", reply(200, kPatientInfo));
  // Runs on the same store as the failed attempt, so it also shows that the failure left nothing
  // in the way of a new start.
  auto started = awaitTask(auth->impersonate(" dr@clinic.health"));
  ASSERT_TRUE(started && started->ok());
  EXPECT_EQ(secure->read("impersonate_email"), "dr@clinic.health");
  EXPECT_EQ(secure->read("user_email"), "dr@clinic.health");
  EXPECT_EQ(secure->read("real_user_email"), "op@clinic.health");
  EXPECT_TRUE(auth->currentFlags()->developerEnabled);
  // The user info went with the impersonation's token (the first-seen
  // report may follow it).
  EXPECT_EQ(lastUserInfoAuthorization(), "Bearer imp-token");

  // Has to be scripted before the stop, since stopping fetches the user info again, this time with
  // the operator's own token.
  server.script("/v1/tarvik/tarvik_user/user_info", reply(200, kOperatorInfo));
  auto ended = awaitTask(auth->stopImpersonation());
  ASSERT_TRUE(ended && ended->ok());
  EXPECT_FALSE(secure->read("impersonate_jwt_token"));
  EXPECT_EQ(secure->read("user_email"), "op@clinic.health");
  EXPECT_EQ(secure->read("tarvik_account_id"), "7");
  EXPECT_EQ(lastUserInfoAuthorization(), "Bearer own-token");
}

TEST_F(AuthRepositoryTest, FlagsArePublishedOncePerChange) {
  int heard = 0;
  // Listening starts before the sign-in, so the change from the defaults to the operator's flags
  // is the one call counted.
  auth->listenToFlags([&](const FeatureFlag&) { ++heard; });
  signInAsOperator();
  ASSERT_TRUE(awaitTask(auth->getUserInfo()).value().ok());
  // Two fetches brought equal flags, and only the first differed from what was in force.
  EXPECT_EQ(heard, 1);
  EXPECT_TRUE(auth->currentFlags()->impersonationEnabled);
  // An unreadable list falls back to the cached profile and publishes nothing.
  server.script("/v1/tarvik/tarvik_user/user_info",
                reply(200, R"({"user_profile":{"tarvik_account_id":7,"email":"op@clinic.health","user_pin_set":false},)"
                           R"("feature_flags":[{"name":"tarvik_developer"},{"name":3}]})"));
  // The list's second entry has a number for its name, which spoils the whole list. The valid
  // tarvik_developer entry before it is not applied either, so developerEnabled stays false and
  // the listener hears nothing.
  const auto cached = awaitTask(auth->getUserInfo());
  ASSERT_TRUE(cached && cached->ok());
  EXPECT_EQ(cached->value()->email, U"op@clinic.health");
  EXPECT_EQ(heard, 1);
  EXPECT_FALSE(auth->currentFlags()->developerEnabled);
}

// The profile the tours read the site's EHR from: the reply's, the cached
// row's when a later fetch fails, announced once per change, and none
// after the logout.
TEST_F(AuthRepositoryTest, TheProfileIsPublishedOncePerChangeAndGoesAtTheLogout) {
  int heard = 0;
  auth->listenToProfile([&] { ++heard; });
  // Before the first fetch there is no profile at all, which listeners must be ready for; the
  // logout returns to this state.
  EXPECT_FALSE(auth->currentProfile());
  secure->write("jwt_token", "own-token");
  secure->write("auth_backend", server.baseUrl());
  server.script("/v1/tarvik/tarvik_user/user_info",
                reply(200, R"({"user_profile":{"tarvik_account_id":7,"email":"op@clinic.health","user_pin_set":false,)"
                           R"("site_ehr_types":["E_CLINICAL_WORKS"]}})"));
  ASSERT_TRUE(awaitTask(auth->getUserInfo()).value().ok());
  ASSERT_TRUE(auth->currentProfile());
  EXPECT_EQ(std::vector<Text>(auth->currentProfile().value()->siteEhrTypes.begin(),
                              auth->currentProfile().value()->siteEhrTypes.end()),
            std::vector<Text>{U"E_CLINICAL_WORKS"});
  ASSERT_TRUE(awaitTask(auth->getUserInfo()).value().ok());
  EXPECT_EQ(heard, 1) << "an equal profile was announced again";
  // A failing fetch keeps the cached row's profile.
  server.script("/v1/tarvik/tarvik_user/user_info", reply(500, "{}"));
  // The fetch counts as a success although the backend answered 500, because the row cached by the
  // earlier fetch stands in for the reply.
  ASSERT_TRUE(awaitTask(auth->getUserInfo()).value().ok());
  ASSERT_TRUE(auth->currentProfile());
  EXPECT_EQ(std::vector<Text>(auth->currentProfile().value()->siteEhrTypes.begin(),
                              auth->currentProfile().value()->siteEhrTypes.end()),
            std::vector<Text>{U"E_CLINICAL_WORKS"});
  // Taken just before the logout, so that the check is for exactly one more call, whatever the
  // fetches announced until then.
  const int before = heard;
  ASSERT_TRUE(awaitTask(auth->logout()).value().ok());
  EXPECT_FALSE(auth->currentProfile());
  EXPECT_EQ(heard, before + 1);
}

TEST_F(AuthRepositoryTest, TheFlagsGoBackToTheSignedOutDefaultsAtTheLogout) {
  // Keeps a copy of every published value, not just a count, so the test can check what the logout
  // announced last.
  std::vector<FeatureFlag> heard;
  auth->listenToFlags([&](const FeatureFlag& flags) { heard.push_back(flags); });
  secure->write("jwt_token", "own-token");
  secure->write("auth_backend", server.baseUrl());
  server.script("/v1/tarvik/tarvik_user/user_info", reply(200, kPatientInfo));
  ASSERT_TRUE(awaitTask(auth->getUserInfo()).value().ok());
  ASSERT_EQ(heard.size(), 1u);
  // The flags must differ from the defaults first; otherwise a logout that did nothing would pass
  // as well.
  ASSERT_TRUE(auth->currentFlags()->developerEnabled);
  ASSERT_TRUE(awaitTask(auth->logout()).value().ok());
  EXPECT_EQ(auth->currentFlags(), FeatureFlag()) << "the next account would start under these flags";
  ASSERT_EQ(heard.size(), 2u);
  EXPECT_EQ(heard.back(), FeatureFlag());
  // Already the defaults: a second logout publishes nothing.
  ASSERT_TRUE(awaitTask(auth->logout()).value().ok());
  EXPECT_EQ(heard.size(), 2u);
}

TEST_F(AuthRepositoryTest, LogoutClearsCredentialsAndTheImpersonation) {
  signInAsOperator();
  // The impersonation is written straight into the store, as the logout has to clear its keys
  // whatever put them there.
  secure->write("impersonate_jwt_token", "imp");
  secure->write("real_user_email", "op@clinic.health");
  const auto outcome = awaitTask(auth->logout());
  ASSERT_TRUE(outcome && outcome->ok());
  // The list mixes the user's own keys with those of the impersonation. Were real_user_email or
  // the impersonation's token left behind, the next account would start with traces of this one.
  for (const char* key : {"jwt_token", "impersonate_jwt_token", "real_user_email", "user_email", "tarvik_account_id"}) {
    EXPECT_FALSE(secure->read(key)) << key;
  }
}

TEST_F(AuthRepositoryTest, TheCachedAnonymousTokenIsHandedOutWholeEveryTime) {
  AnonymousTokenService& anonymous = world.registry.get<AnonymousTokenService>();
  const auto first = awaitTask(anonymous.getToken());
  ASSERT_TRUE(first && first->ok());
  ASSERT_FALSE(first->value().empty());
  // Two more calls are needed, not one. If handing out the cached token moved it out of the cache,
  // the first of them could still get it whole and only the second would come back empty.
  for (int again = 0; again < 2; ++again) {
    const auto cached = awaitTask(anonymous.getToken());
    ASSERT_TRUE(cached && cached->ok());
    EXPECT_EQ(cached->value(), first->value()) << again;
  }
}

// A failed step ends the logout: what it had cleared stays cleared, the
// rest stays, and the failure says so (the account page keeps the user
// signed in and shows it).
TEST_F(AuthRepositoryTest, ALogoutWhoseWipeFailsStopsThereAndReportsIt) {
  signInAsOperator();
  // The sign-in helper stores no refresh token, so one is added to check that it is kept too.
  secure->write("refresh_token", "refresh");
  AnonymousTokenService& anonymous = world.registry.get<AnonymousTokenService>();
  const auto before = awaitTask(anonymous.getToken());
  ASSERT_TRUE(before && before->ok());
  const FeatureFlag flags = auth->currentFlags();
  // Makes sure that the flags are not the defaults, so the later comparison can tell kept flags
  // from reset ones.
  ASSERT_TRUE(flags->impersonationEnabled);
  // The dictation sessions cannot be removed: their table is gone.
  execSql(world.store.store().connection(), "DROP TABLE \"DareduzivSessionEntity\"");

  // The task itself still completes: the database error comes back as a failed outcome and does
  // not escape as an exception.
  const auto outcome = awaitTask(auth->logout());
  ASSERT_TRUE(outcome);
  ASSERT_FALSE(outcome->ok());
  EXPECT_FALSE(outcome->failure().message().empty());
  // The log shows how far the logout got: the failure is logged once, and neither the line for the
  // finished wipe nor the one for the finished logout appears.
  EXPECT_EQ(world.countMessages("Logout failed"), 1u);
  EXPECT_EQ(world.countMessages("Cleared all user-scoped ObjectBox data"), 0u);
  EXPECT_EQ(world.countMessages("Logout successful - auth, anonymous token, and data cleared"), 0u);
  // The wipe of the user's data comes before the credentials are cleared. When it fails, tokens,
  // email, account id and flags must all remain, or the user would be half signed out with data
  // still on the device.
  EXPECT_EQ(secure->read("jwt_token"), "own-token");
  EXPECT_EQ(secure->read("refresh_token"), "refresh");
  EXPECT_EQ(secure->read("user_email"), "op@clinic.health");
  EXPECT_EQ(secure->read("tarvik_account_id"), "7");
  EXPECT_EQ(auth->currentFlags(), flags);
  // Asking again gives the same token only if the logout did not drop the cached one, so the
  // anonymous token too is left alone until the wipe has succeeded.
  const auto after = awaitTask(anonymous.getToken());
  ASSERT_TRUE(after && after->ok());
  EXPECT_EQ(after->value(), before->value());
}

}  // namespace
}  // namespace app::test
