// The development proxy's cloud-logging routes over its real socket: a
// token for an assertion signed with the credential's key and naming its
// account, this proxy's token address and the logging scope; entries kept
// for the bearer it issued only; faults scripted per path.
#include "devproxy/cloud_logging_endpoints.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "base/jwt_rs256.h"
#include "corvane/http/http_client.h"
#include "corvane/tests/support/test_certificates.h"
#include "devproxy/replay_proxy.h"

namespace corvane::tools {
namespace {

using base::Json;

// Sends real HTTP requests to a ReplayProxy and compares the replies with what the shared
// CloudLoggingEndpoints object has kept. The rig signs a JWT, trades it at /token for an access
// token, then presents that token as a bearer at /v2/entries:write. The tests hold the same
// endpoints object as the proxy, so they can count stored entries and issued tokens without
// another request. The account below is both the credential's client_email and the assertion's
// default iss and sub, so the two agree until a test changes a claim.
constexpr const char* kAccount = "logger@test-project.iam.gserviceaccount.com";

struct LoggingProxy {
  // Reads endpoints, which is already set because it is declared before proxy and members
  // initialise in declaration order. Moving proxy above it would hand options() a shared_ptr that
  // is not yet constructed.
  LoggingProxy() : proxy(options(endpoints)) {}
  static ReplayProxyOptions options(const std::shared_ptr<CloudLoggingEndpoints>& endpoints) {
    ReplayProxyOptions options;
    options.script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n"));
    options.cloud_logging = endpoints;
    return options;
  }
  HttpResponse post(const std::string& path, std::string body, std::string contentType,
                    std::string authorization = {}) {
    HttpRequest request;
    request.method = "POST";
    request.url = proxy.http_url() + path;
    request.headers = {{"Content-Type", std::move(contentType)}};
    // An empty authorization leaves the header out altogether, which is how a test sends a request
    // with no bearer at all.
    if (!authorization.empty()) request.headers.emplace_back("Authorization", std::move(authorization));
    request.body = std::move(body);
    request.timeout_s = 10.0;
    return client.send(request);
  }
  // Builds an assertion that the token route accepts as it stands; the audience holds this proxy's
  // own address, so it can't be made before the proxy is up. Passing another key leaves the claims
  // right and spoils only the signature.
  std::string assertion(Json changes = Json::object(), const std::string& key = test::test_rsa_key_pem()) {
    const auto now = std::chrono::duration_cast<std::chrono::seconds>(
                         std::chrono::system_clock::now().time_since_epoch()).count();
    Json claims = {{"iss", kAccount}, {"sub", kAccount}, {"aud", proxy.http_url() + "/token"},
                   {"iat", now},      {"exp", now + 3600}, {"scope", std::string(kCloudLoggingScope)}};
    // Applied after the defaults, so a change replaces the claim of the same name and leaves the
    // others valid.
    for (const auto& [name, value] : changes.items()) claims[name] = value;
    return base::sign_rs256_jwt(claims, key);
  }
  // The grant goes into the form body as given, so it must arrive percent-encoded: %3A stands for
  // a colon. A JWT needs no encoding, being base64url text joined by dots.
  HttpResponse token(const std::string& assertion,
                     const std::string& grant = "urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer") {
    return post("/token", "grant_type=" + grant + "&assertion=" + assertion, "application/x-www-form-urlencoded");
  }

  std::shared_ptr<CloudLoggingEndpoints> endpoints = std::make_shared<CloudLoggingEndpoints>(
      logging_credential_of(Json{{"type", "service_account"}, {"client_email", kAccount},
                                 {"private_key", test::test_rsa_key_pem()}}));
  ReplayProxy proxy;
  BlockingHttpClient client;
};

TEST(CloudLoggingEndpointsTest, ATokenForTheCredentialsAssertionOpensTheEntriesRoute) {
  LoggingProxy p;
  const HttpResponse issued = p.token(p.assertion());
  ASSERT_EQ(issued.status, 200) << issued.body;
  const Json answer = Json::parse(issued.body);
  EXPECT_EQ(answer["expires_in"], 3600);
  EXPECT_EQ(answer["token_type"], "Bearer");
  const std::string bearer = "Bearer " + answer["access_token"].get<std::string>();

  const std::string entries = R"({"entries": [{"severity": "ERROR", "jsonPayload": {"message": "[Auth] failed"}},
                                              {"severity": "INFO", "jsonPayload": {"message": "[Auth] ok"}}]})";
  EXPECT_EQ(p.post("/v2/entries:write", entries, "application/json", bearer).status, 200);
  ASSERT_EQ(p.endpoints->entries().size(), 2u);
  EXPECT_EQ(p.endpoints->entries()[0]["jsonPayload"]["message"], "[Auth] failed");

  EXPECT_EQ(p.post("/v2/entries:write", entries, "application/json", "Bearer not-issued").status, 401);
  EXPECT_EQ(p.post("/v2/entries:write", entries, "application/json").status, 401);
  // The bearer is the issued one, so the 400 comes from the body, where entries is a number and
  // not an array.
  EXPECT_EQ(p.post("/v2/entries:write", R"({"entries": 3})", "application/json", bearer).status, 400);
  EXPECT_EQ(p.endpoints->entries().size(), 2u);

  ScriptedFault unavailable;
  unavailable.status = 503;
  // The bearer and body would pass here, so the 503 is the fault's doing, and the count staying at
  // 2 shows that a faulted write stores nothing.
  p.proxy.faults().set("/v2/entries:write", unavailable);
  EXPECT_EQ(p.post("/v2/entries:write", entries, "application/json", bearer).status, 503);
  EXPECT_EQ(p.endpoints->entries().size(), 2u);
}

TEST(CloudLoggingEndpointsTest, AnAssertionThatDoesNotVerifyOrNamesAnotherAccountAddressOrScopeIsRefused) {
  LoggingProxy p;
  const std::string otherKey = test::new_rsa_key_pem();
  // Each row departs from a good request in one respect. A wrong grant or an empty assertion gives
  // 400, while an assertion that is present but fails its checks gives 401, even one as short as
  // "abc".
  const struct {
    const char* name;
    std::string assertion;
    std::string grant;
    int status;
  } refused[] = {
      {"another key", p.assertion(Json::object(), otherKey), "urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer",
       401},
      {"another account", p.assertion({{"iss", "someone@else.iam"}}),
       "urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer", 401},
      {"Google's address", p.assertion({{"aud", "https://oauth2.googleapis.com/token"}}),
       "urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer", 401},
      {"another scope", p.assertion({{"scope", "https://www.googleapis.com/auth/cloud-platform"}}),
       "urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer", 401},
      {"another grant", p.assertion(), "client_credentials", 400},
      {"no assertion", "", "urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer", 400},
      {"not a token", "abc", "urn%3Aietf%3Aparams%3Aoauth%3Agrant-type%3Ajwt-bearer", 401},
  };
  for (const auto& c : refused) EXPECT_EQ(p.token(c.assertion, c.grant).status, c.status) << c.name;
  EXPECT_EQ(p.endpoints->tokens_issued(), 0u);
}

}  // namespace
}  // namespace corvane::tools
