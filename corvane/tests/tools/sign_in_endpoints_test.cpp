// The development proxy's sign-in endpoints over its real sockets: the
// three accounts' password, code and single sign-on requests, the full user
// info, impersonation and the account list, revocation, the identity
// provider's redirect on the HTTPS listener, and the faults a test scripts
// for them. The anonymous tokens are fixtures made apart from the proxy
// (Python's hmac over the app's claim order), so a verifier that drifts
// from the app's signing fails here.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/config/tls.h"
#include "corvane/http/http_client.h"
#include "devproxy/diagnostics_receiver.h"
#include "devproxy/replay_proxy.h"
#include "platform/tests/fakes/temp_dir.h"

namespace corvane::tools {
namespace {

using base::Json;

// Signed with kAnonymousTestKey; claims internal_ip "192.168.1.20",
// external_ip null, a fixed identifier, platform "windows", device_name
// "clinic-pc-07", uuid, iat 1700000000.
constexpr const char* kAnonymous =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpbnRlcm5hbF9pcCI6IjE5Mi4xNjguMS4yMCIsImV4dGVybmFsX2lwIjpudWxsLCJpZGVudGl"
    "maWVyIjoiM2YyYjhjMWUtOWQ0YS00ZjZiLThlMmMtMWE3ZDViOWMwZTNmIiwicGxhdGZvcm0iOiJ3aW5kb3dzIiwiZGV2aWNlX25hbWUiOiJjbGl"
    "uaWMtcGMtMDciLCJ1dWlkIjoiZjQ5YjdlYTkwNDViOGIxNDg3MjBhYTU4N2Y2OTU1IiwiaWF0IjoxNzAwMDAwMDAwfQ.l9O2YZC0Li0fk_ysICQ4B"
    "vRObwqqvdhNwC3274Zb9gY";
// The same claims signed (and the uuid derived) with 64 zeros.
constexpr const char* kOtherKey =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpbnRlcm5hbF9pcCI6IjE5Mi4xNjguMS4yMCIsImV4dGVybmFsX2lwIjpudWxsLCJpZGVudGl"
    "maWVyIjoiM2YyYjhjMWUtOWQ0YS00ZjZiLThlMmMtMWE3ZDViOWMwZTNmIiwicGxhdGZvcm0iOiJ3aW5kb3dzIiwiZGV2aWNlX25hbWUiOiJjbGl"
    "uaWMtcGMtMDciLCJ1dWlkIjoiY2NjZTM3MmQ2Y2YzZDc3YTU2Mjc3OTU4Y2Y3YzNkIiwiaWF0IjoxNzAwMDAwMDAwfQ.5vmBNPO6gxcO58z4YrXtB"
    "fnb_dMtxmpPieZyTh14bw0";
// Signed with the test key, but its uuid is thirty zeros.
constexpr const char* kWrongUuid =
    "eyJhbGciOiJIUzI1NiIsInR5cCI6IkpXVCJ9.eyJpbnRlcm5hbF9pcCI6IjE5Mi4xNjguMS4yMCIsImV4dGVybmFsX2lwIjpudWxsLCJpZGVudGl"
    "maWVyIjoiM2YyYjhjMWUtOWQ0YS00ZjZiLThlMmMtMWE3ZDViOWMwZTNmIiwicGxhdGZvcm0iOiJ3aW5kb3dzIiwiZGV2aWNlX25hbWUiOiJjbGl"
    "uaWMtcGMtMDciLCJ1dWlkIjoiMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwMDAwIiwiaWF0IjoxNzAwMDAwMDAwfQ.LoeZlTHC_GaghLd73kPoE"
    "k6sxyyQ-GhrbveQAwbgPCc";
// Signed with the test key under the header alg "HS512".
constexpr const char* kOtherAlg =
    "eyJhbGciOiJIUzUxMiIsInR5cCI6IkpXVCJ9.eyJpbnRlcm5hbF9pcCI6IjE5Mi4xNjguMS4yMCIsImV4dGVybmFsX2lwIjpudWxsLCJpZGVudGl"
    "maWVyIjoiM2YyYjhjMWUtOWQ0YS00ZjZiLThlMmMtMWE3ZDViOWMwZTNmIiwicGxhdGZvcm0iOiJ3aW5kb3dzIiwiZGV2aWNlX25hbWUiOiJjbGl"
    "uaWMtcGMtMDciLCJ1dWlkIjoiZjQ5YjdlYTkwNDViOGIxNDg3MjBhYTU4N2Y2OTU1IiwiaWF0IjoxNzAwMDAwMDAwfQ.ybsTxYe56nqIlUj5FlaUI"
    "fHVPAIAgGyGfnSbMv9LHxQ";

// Calls the verifier directly, with no proxy or socket. It takes the whole Authorization value,
// scheme included, which is why the bare token in the "no scheme" row fails. A token has to meet
// several conditions at once: the scheme, the algorithm, the signature under the given key and a
// uuid that follows from the claims.
TEST(AnonymousTokenCheck, OnlyTheAppsTokenUnderTheTestKeyPasses) {
  const std::string good = kAnonymous;
  struct Row {
    const char* name;
    std::string authorization;
    bool passes;
  };
  // The refused tokens are near misses, so that a row tells which check has slipped. "uuid not
  // derived from the claims", for one, carries a good signature, and only the uuid can refuse it.
  // The shortened token loses its last two characters, which leaves header and claims whole and
  // damages the signature alone.
  const Row rows[] = {
      {"the app's token", "Bearer " + good, true},
      {"another key", std::string("Bearer ") + kOtherKey, false},
      {"uuid not derived from the claims", std::string("Bearer ") + kWrongUuid, false},
      {"another algorithm", std::string("Bearer ") + kOtherAlg, false},
      {"signature cut short", "Bearer " + good.substr(0, good.size() - 2), false},
      {"no scheme", good, false},
      {"a user's bearer", "Bearer devproxy-test-token", false},
      {"nothing", "", false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(verify_anonymous_token(row.authorization, kAnonymousTestKey), row.passes) << row.name;
  }
  // The token that the first row accepts is refused under an empty key, so the answer depends on
  // the key handed in and not on the token alone.
  EXPECT_FALSE(verify_anonymous_token("Bearer " + good, ""));
}

// Each test builds its own rig, so revoked tokens and scripted faults do not reach the next test.
// The proxy is declared before the client and is therefore destroyed after it: the client never
// outlives the server it talks to.
struct SignInProxy {
  SignInProxy() : proxy(options()) {}
  // Static because it runs in the initialiser list, before any member of the rig exists.
  static ReplayProxyOptions options() {
    ReplayProxyOptions options;
    // A one-word script is enough, since the tests using this rig send no audio.
    options.script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n"));
    return options;
  }
  // Sends one request and returns the reply whatever its status. An empty authorization leaves the
  // header out altogether, so a row with "" tests a missing header and not an empty one. Likewise
  // a request without a body carries no Content-Type, whatever the caller passed.
  HttpResponse send(std::string method, std::string path, std::string authorization = {}, std::string body = {},
                    std::string content_type = "application/json") {
    HttpRequest request;
    request.method = std::move(method);
    request.url = proxy.http_url() + path;
    if (!authorization.empty()) request.headers.emplace_back("Authorization", authorization);
    // This test has to come before the body is moved into the request below; after the move the
    // string's content is unspecified.
    if (!body.empty()) request.headers.emplace_back("Content-Type", content_type);
    request.body = std::move(body);
    request.timeout_s = 10.0;
    return client.send(request);
  }
  // The form is sent exactly as given, so callers percent-encode it themselves, as in "%40" for
  // the at sign.
  HttpResponse password(const std::string& form) {
    return send("POST", "/v1/tarvik/authenticate_tarvik_user_with_pw", {}, form, "application/x-www-form-urlencoded");
  }

  ReplayProxy proxy;
  BlockingHttpClient client;
};

// Parses without exceptions: a body that is not JSON gives a discarded value, for which
// is_object() is false. A test can then fail with the reply's text in its message instead of
// ending in a parse error.
Json body_of(const HttpResponse& response) { return Json::parse(response.body, nullptr, false); }

// All rows run in order against one proxy, so whatever a request changes there is still in place
// for the rows after it. A row that needs a fresh proxy belongs in a test of its own.
TEST(SignInEndpointsTest, RequestsOfTheThreeAccounts) {
  SignInProxy p;
  // Has to be set before the SSO rows run: the sso_url they expect is this base followed by the
  // login path and the account. The address is only compared as text; nothing in this test
  // connects to it.
  p.proxy.app().set_identity_provider("https://127.0.0.1:4443");
  const std::string anonymous = std::string("Bearer ") + kAnonymous;
  struct Row {
    const char* name;
    std::string method;
    std::string path;
    std::string authorization;
    std::string body;
    // Empty stands for application/json. The loop makes that substitution, because passing an
    // empty string to send() would override its default argument.
    std::string content_type;
    int status;
    // A key of the reply and its value as JSON text; empty: not checked.
    std::string key;
    // Strings keep their quotes here and booleans have none, so the text true and the string
    // "true" stay distinct. A key with an empty value checks only that the key is present, as for
    // feature_flags.
    std::string value;
  };
  const std::string form = "application/x-www-form-urlencoded";
  // Two kinds of refusal are kept apart. Asking about an unknown address is answered with 200 and
  // a false field (is_valid, email_exists), while failed sign-ins and missing rights show in the
  // status: 401 for bad credentials or no accepted token, 403 for a known account without the
  // flag, 404 for an unknown target and 422 for input of the wrong form. Addresses match in any
  // case, but a password with one letter in the wrong case fails. In the spaced address each "+"
  // decodes to a blank, which is not trimmed, hence 404.
  const Row rows[] = {
      {"password", "POST", "/v1/tarvik/authenticate_tarvik_user_with_pw", "",
       "username=dictation.test%40example.org&password=Dictate-2-test", form, 200, "access_token",
       R"("devproxy-test-token")"},
      {"password, address in capitals", "POST", "/v1/tarvik/authenticate_tarvik_user_with_pw", "",
       "username=DICTATION.TEST@EXAMPLE.ORG&password=Dictate-2-test", form, 200, "refresh_token",
       R"("devproxy-refresh-1001")"},
      {"wrong password", "POST", "/v1/tarvik/authenticate_tarvik_user_with_pw", "",
       "username=dictation.test%40example.org&password=dictate-2-test", form, 401, "detail",
       R"("Incorrect email or password")"},
      {"password as JSON", "POST", "/v1/tarvik/authenticate_tarvik_user_with_pw", "",
       R"({"username":"dictation.test@example.org","password":"Dictate-2-test"})", "application/json", 422, "", ""},
      {"the SSO account has no password", "POST", "/v1/tarvik/authenticate_tarvik_user_with_pw", "",
       "username=sso.test%40example.org&password=", form, 401, "", ""},
      {"code request", "POST", "/v1/openai/send_email_for_passwordless_authentication", "",
       R"({"email":"DICTATION.TEST@EXAMPLE.ORG","short_otp":true,"use_otp":true,"send_text":false})", "", 200,
       "is_valid", "true"},
      {"code request, unknown", "POST", "/v1/openai/send_email_for_passwordless_authentication", "",
       R"({"email":"NOBODY@EXAMPLE.ORG","short_otp":true,"use_otp":true,"send_text":false})", "", 200, "is_valid",
       "false"},
      {"code sign-in", "POST", "/v1/openai/authenticate_with_otp_token", "",
       R"({"email":"support.test@example.org","token":"112358"})", "", 200, "access_token",
       R"("devproxy-support-token")"},
      {"another account's code", "POST", "/v1/openai/authenticate_with_otp_token", "",
       R"({"email":"support.test@example.org","token":"246810"})", "", 401, "", ""},
      {"SSO check, SSO account", "POST", "/v1/tarvik/check_sso_availability", anonymous,
       R"({"email":"sso.test@example.org","device_type":"windows"})", "", 200, "sso_url",
       R"("https://127.0.0.1:4443/sso/login?account=sso.test@example.org")"},
      {"SSO check, test account", "POST", "/v1/tarvik/check_sso_availability", anonymous,
       R"({"email":"dictation.test@example.org","device_type":"windows"})", "", 200, "sso_enabled", "false"},
      {"SSO check, unknown", "POST", "/v1/tarvik/check_sso_availability", anonymous,
       R"({"email":"nobody@example.org","device_type":"windows"})", "", 200, "email_exists", "false"},
      {"SSO check without a token", "POST", "/v1/tarvik/check_sso_availability", "",
       R"({"email":"sso.test@example.org","device_type":"windows"})", "", 401, "", ""},
      {"SSO check, another key", "POST", "/v1/tarvik/check_sso_availability", std::string("Bearer ") + kOtherKey,
       R"({"email":"sso.test@example.org","device_type":"windows"})", "", 401, "", ""},
      {"SSO check with a user's bearer", "POST", "/v1/tarvik/check_sso_availability", "Bearer devproxy-test-token",
       R"({"email":"sso.test@example.org","device_type":"windows"})", "", 401, "", ""},
      {"reset", "POST", "/v1/tarvik/reset_custom_password", anonymous, R"({"email":"dictation.test@example.org"})",
       "", 200, "", ""},
      {"reset without a token", "POST", "/v1/tarvik/reset_custom_password", "",
       R"({"email":"dictation.test@example.org"})", "", 401, "", ""},
      {"sign-up code", "POST", "/v1/tarvik/send_otp_for_signup", "", R"({"email":"new.user@example.org"})", "", 200,
       "", ""},
      {"sign-up code, taken", "POST", "/v1/tarvik/send_otp_for_signup", "", R"({"email":"sso.test@example.org"})", "",
       409, "", ""},
      {"user info", "GET", "/v1/tarvik/tarvik_user/user_info", "Bearer devproxy-support-token", "", "", 200,
       "feature_flags", ""},
      {"user info without a token", "GET", "/v1/tarvik/tarvik_user/user_info", "", "", "", 401, "", ""},
      {"account list", "GET", "/v1/tarvik/get_all_tarvik_users", "Bearer devproxy-support-token", "", "", 200, "",
       ""},
      {"account list without the flag", "GET", "/v1/tarvik/get_all_tarvik_users", "Bearer devproxy-test-token", "",
       "", 403, "", ""},
      {"impersonation without the flag", "GET",
       "/v1/openai/get_impersonation_token?email=sso.test%40example.org", "Bearer devproxy-test-token", "", "", 403,
       "", ""},
      {"impersonation of nobody", "GET", "/v1/openai/get_impersonation_token?email=nobody%40example.org",
       "Bearer devproxy-support-token", "", "", 404, "", ""},
      {"impersonation of a spaced address", "GET",
       "/v1/openai/get_impersonation_token?email=+sso.test%40example.org+", "Bearer devproxy-support-token", "", "",
       404, "", ""},
      {"impersonation without an address", "GET", "/v1/openai/get_impersonation_token",
       "Bearer devproxy-support-token", "", "", 422, "", ""},
      {"IP echo", "GET", "/ip", "", "", "", 200, "", ""},
  };
  for (const Row& row : rows) {
    const HttpResponse response =
        p.send(row.method, row.path, row.authorization, row.body, row.content_type.empty() ? "application/json"
                                                                                         : row.content_type);
    EXPECT_EQ(response.status, row.status) << row.name << ": " << response.body;
    // Rows without a key end here, so their replies need not be JSON at all; the IP echo, for one,
    // is plain text.
    if (row.key.empty()) continue;
    const Json body = body_of(response);
    // An ASSERT and not an EXPECT, because the lookup below needs an object that has the key. A
    // failure here ends the whole test, while a wrong status above only marks its row and lets the
    // others run.
    ASSERT_TRUE(body.is_object() && body.contains(row.key)) << row.name << ": " << response.body;
    if (!row.value.empty()) {
      EXPECT_EQ(body[row.key].dump(), row.value) << row.name;
    }
  }
  // The body is the bare address without JSON quotes; the client reaches the proxy over loopback,
  // so this is the address it is seen under.
  EXPECT_EQ(p.send("GET", "/ip").body, "127.0.0.1");
  // Three strings in braces make a JSON array, and arrays compare element by element, so the order
  // of the accounts counts as well as their number.
  EXPECT_EQ(body_of(p.send("GET", "/v1/tarvik/get_all_tarvik_users", "Bearer devproxy-support-token")),
            (Json{"dictation.test@example.org", "sso.test@example.org", "support.test@example.org"}));
}

// The path is the same for both accounts; the bearer alone selects whose profile and flags come
// back.
TEST(SignInEndpointsTest, UserInfoIsTheFullReplyOfTheBearersAccount) {
  SignInProxy p;
  const Json info = body_of(p.send("GET", "/v1/tarvik/tarvik_user/user_info", "Bearer devproxy-support-token"));
  // The lookups below index into the reply and need an object, so the test stops here on anything
  // else.
  ASSERT_TRUE(info.is_object());
  const Json& profile = info["user_profile"];
  EXPECT_EQ(profile["tarvik_account_id"], 1003);
  EXPECT_EQ(profile["email"], "support.test@example.org");
  // For these three fields only the JSON type is fixed; their values may change without breaking
  // the test.
  EXPECT_TRUE(profile["user_pin_set"].is_boolean());
  EXPECT_TRUE(profile["site_ehr_types"].is_array());
  EXPECT_TRUE(profile["ui_interaction_created_at"].is_object());
  EXPECT_EQ(info["feature_flags"]["tarvik_impersonation"], true);
  // An exact count: adding a flag to the reply or removing one means changing this number too.
  EXPECT_EQ(info["feature_flags"].size(), 12u);
  EXPECT_TRUE(info["user_preferences"].is_array());
  const Json plain = body_of(p.send("GET", "/v1/tarvik/tarvik_user/user_info", "Bearer devproxy-test-token"));
  // The flag has to be present and false. Leaving it out for accounts without the right would not
  // pass.
  EXPECT_EQ(plain["feature_flags"]["tarvik_impersonation"], false);
}

TEST(SignInEndpointsTest, ImpersonationActsAsTheOtherAccountOnlyWithTheOperatorsOwnToken) {
  SignInProxy p;
  const HttpResponse started =
      p.send("GET", "/v1/openai/get_impersonation_token?email=dictation.test%40example.org",
             "Bearer devproxy-support-token");
  // Stops before the token is read, since a refusal carries no access_token to take.
  ASSERT_EQ(started.status, 200) << started.body;
  // get() copies the string out, so the token outlives the temporary reply it was read from.
  const std::string token = body_of(started)["access_token"].get<std::string>();
  const Json info = body_of(p.send("GET", "/v1/tarvik/tarvik_user/user_info", "Bearer " + token));
  EXPECT_EQ(info["user_profile"]["email"], "dictation.test@example.org");
  // The impersonation token cannot ask for another one.
  EXPECT_EQ(p.send("GET", "/v1/openai/get_impersonation_token?email=sso.test%40example.org", "Bearer " + token).status,
            403);
}

// Revocation applies to one token and not to the account: the same password still signs in, but
// has to yield a different token.
TEST(SignInEndpointsTest, ARevokedTokenIsRefusedAndTheNextSignInGetsANewOne) {
  SignInProxy p;
  const std::string form = "username=dictation.test%40example.org&password=Dictate-2-test";
  const std::string first = body_of(p.password(form))["access_token"].get<std::string>();
  // Shows that the token worked before it was revoked; without this the 401s below could have
  // another cause.
  ASSERT_EQ(p.send("GET", "/v1/tarvik/tarvik_user/user_info", "Bearer " + first).status, 200);
  p.proxy.app().revoke(first);
  EXPECT_EQ(p.send("GET", "/v1/tarvik/tarvik_user/user_info", "Bearer " + first).status, 401);
  // A second path that takes the same bearer has to refuse it as well.
  EXPECT_EQ(p.send("GET", "/user_info", "Bearer " + first).status, 401);
  const std::string second = body_of(p.password(form))["access_token"].get<std::string>();
  EXPECT_NE(second, first);
  // Compares the token sent over HTTP with the one the proxy holds for the account, so tests may
  // ask for it directly without signing in.
  EXPECT_EQ(p.proxy.app().token_of("dictation.test@example.org"), second);
  EXPECT_EQ(p.send("GET", "/v1/tarvik/tarvik_user/user_info", "Bearer " + second).status, 200);
  // Asked again after the new sign-in, because issuing the second token must not bring the first
  // one back.
  EXPECT_EQ(p.send("GET", "/v1/tarvik/tarvik_user/user_info", "Bearer " + first).status, 401);
}

// Faults are kept by path. Setting one replaces the fault already on that path, and clear() brings
// back the proxy's own answer.
TEST(SignInEndpointsTest, ScriptedRepliesForTheSignInPaths) {
  SignInProxy p;
  const std::string path = "/v1/tarvik/authenticate_tarvik_user_with_pw";
  const std::string form = "username=dictation.test%40example.org&password=Dictate-2-test";
  // With no status given the request is still handled as usual and answers 200; only the token
  // fields are taken out of the reply, while token_type stays. This gives the app a sign-in that
  // succeeds but brings no token.
  p.proxy.faults().set(path, ScriptedFault{.status = std::nullopt, .detail = std::monostate{}, .without_token = true});
  const HttpResponse bare = p.password(form);
  EXPECT_EQ(bare.status, 200);
  const Json body = body_of(bare);
  EXPECT_FALSE(body.contains("access_token") || body.contains("jwt") || body.contains("refresh_token")) << bare.body;
  EXPECT_EQ(body["token_type"], "bearer");

  // Replaces the fault above without a clear() in between. The credentials are still the right
  // ones, so the 428 can come only from the script.
  p.proxy.faults().set(path, ScriptedFault{.status = 428, .detail = std::string("OTP verification required")});
  const HttpResponse otp = p.password(form);
  EXPECT_EQ(otp.status, 428);
  EXPECT_EQ(body_of(otp)["detail"], "OTP verification required");

  const std::string info = "/v1/tarvik/tarvik_user/user_info";
  // The mixed case of the detail has to arrive unchanged.
  p.proxy.faults().set(info, ScriptedFault{.status = 403, .detail = std::string("Token has EXPIRED")});
  const HttpResponse expired = p.send("GET", info, "Bearer devproxy-test-token");
  EXPECT_EQ(expired.status, 403);
  EXPECT_EQ(body_of(expired)["detail"], "Token has EXPIRED");
  p.proxy.faults().clear(info);
  // The same bearer that got 403 works again, so the fault touched the reply and not the token.
  EXPECT_EQ(p.send("GET", info, "Bearer devproxy-test-token").status, 200);
}

// Runs the HTTPS listener with a client that trusts its certificate authority. The rig and the
// listener share the app and faults objects, so a fault set by a test reaches a listener that is
// already running. Members are destroyed in reverse order: the client first, then the receiver,
// and the directory with the certificate file last.
struct IdentityProviderRig {
  IdentityProviderRig() {
    DiagnosticsReceiverOptions options;
    options.ca_file = dir.path() / "ca.pem";
    options.app = app;
    options.faults = faults;
    // Built before the client: the rig itself writes no ca.pem, and the client's factory below
    // reads that file.
    receiver = std::make_unique<DiagnosticsReceiver>(options);
    HttpClientOptions client_options;
    // The lambda holds its own copy of the path, so it can run at any later time without referring
    // back to the rig.
    client_options.tls_factory = [ca = dir.path() / "ca.pem"] {
      auto context = create_client_ssl_context();
      context->add_trusted_file(ca);
      return context;
    };
    client = std::make_unique<BlockingHttpClient>(client_options);
  }
  // Returns the listener's own reply. The tests read the 302 and its Location directly, and
  // nothing has to listen on the ports named there.
  HttpResponse get(const std::string& target) {
    HttpRequest request;
    request.method = "GET";
    request.url = receiver->url() + target;
    request.timeout_s = 10.0;
    return client->send(request);
  }

  platform::testing::TempDir dir;
  std::shared_ptr<AppEndpoints> app = std::make_shared<AppEndpoints>();
  std::shared_ptr<ScriptedFaults> faults = std::make_shared<ScriptedFaults>();
  std::unique_ptr<DiagnosticsReceiver> receiver;
  std::unique_ptr<BlockingHttpClient> client;
};

TEST(IdentityProviderPage, RedirectsToTheLoopbackCallbackThatRelayStateNames) {
  IdentityProviderRig rig;
  // Already holds the first query parameter, which is why the rows' queries begin with "&".
  const std::string page = std::string(kIdentityProviderPath) + "?account=sso.test%40example.org";
  struct Row {
    const char* name;
    std::string query;
    int status;
    std::string location;
  };
  // RelayState decodes to hostname=localhost:41234, and the port is carried over into the callback
  // address. The second row leaves "=" and ":" unencoded and reads the same, so the value runs on
  // past its own equals sign. What follows localhost: has to be a port and nothing else: 80/steal
  // fails for the path, and 70000 for lying above 65535.
  const Row rows[] = {
      {"the app's relay", "&RelayState=hostname%3Dlocalhost%3A41234", 302,
       "http://localhost:41234/callback?token=devproxy-sso-token"},
      {"relay before the account", "&RelayState=hostname=localhost:8080", 302,
       "http://localhost:8080/callback?token=devproxy-sso-token"},
      {"no relay", "", 400, ""},
      {"another host", "&RelayState=hostname%3Devil.example.org%3A80", 400, ""},
      {"a port and a path", "&RelayState=hostname%3Dlocalhost%3A80%2Fsteal", 400, ""},
      {"port out of range", "&RelayState=hostname%3Dlocalhost%3A70000", 400, ""},
  };
  for (const Row& row : rows) {
    const HttpResponse response = rig.get(page + row.query);
    EXPECT_EQ(response.status, row.status) << row.name << ": " << response.body;
    // An empty location in a row means that the refusal must not name any redirect target.
    EXPECT_EQ(response.header("Location"), row.location) << row.name;
  }
  // The relay is the one the first row accepts, so only the account can be the reason for the 404.
  EXPECT_EQ(rig.get(std::string(kIdentityProviderPath) + "?account=dictation.test%40example.org&RelayState=" +
                    "hostname%3Dlocalhost%3A41234")
                .status,
            404)
      << "an account without single sign-on has no page";
  // The HTTPS listener answers this path as the plain HTTP proxy does.
  EXPECT_EQ(rig.get("/ip").body, "127.0.0.1");

  // The redirect still takes place, but the whole query goes with the token: the address ends at
  // /callback, without an empty "token=" left behind.
  rig.faults->set(std::string(kIdentityProviderPath), ScriptedFault{.status = std::nullopt, .detail = std::monostate{}, .without_token = true});
  const HttpResponse bare = rig.get(page + "&RelayState=hostname%3Dlocalhost%3A41234");
  EXPECT_EQ(bare.status, 302);
  EXPECT_EQ(bare.header("Location"), "http://localhost:41234/callback");
  // A scripted status wins over a request that would otherwise redirect.
  rig.faults->set(std::string(kIdentityProviderPath), ScriptedFault{.status = 503, .detail = std::monostate{}});
  EXPECT_EQ(rig.get(page + "&RelayState=hostname%3Dlocalhost%3A41234").status, 503);

  // The printed lines never carry the token.
  for (const DiagnosticsReceipt& receipt : rig.receiver->receipts()) {
    EXPECT_EQ(receipt.line.find("devproxy-sso-token"), std::string::npos) << receipt.line;
    // Holds for every receipt, so the /ip request above must not leave one of another kind.
    EXPECT_EQ(receipt.kind, "sign-on");
  }
}

}  // namespace
}  // namespace corvane::tools
