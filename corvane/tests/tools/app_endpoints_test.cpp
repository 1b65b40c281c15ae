// The development proxy's app endpoints over its real socket: the test
// account's user info, the dictionary delete, the kept tracking events, the
// faults scripted per path, and the request headers as the proxy saw them.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/json.h"
#include "corvane/http/http_client.h"
#include "corvane/http/http_errors.h"
#include "devproxy/app_endpoints.h"
#include "devproxy/replay_proxy.h"

namespace corvane::tools {
namespace {

using base::Json;

struct AppProxy {
  AppProxy() : proxy(options()) {}
  static ReplayProxyOptions options() {
    ReplayProxyOptions options;
    options.script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n"));
    return options;
  }
  HttpResponse send(std::string method, std::string path, std::optional<std::string> token, std::string body = {},
                    double timeout_s = 10.0) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = proxy.http_url() + path;
    request.headers = {{"X-Client", "ovelin_dareduziv"}};
    if (token) request.headers.emplace_back("Authorization", "Bearer " + *token);
    request.body = std::move(body);
    request.timeout_s = timeout_s;
    return client.send(request);
  }
  std::string token() const { return proxy.app().account().token; }

  ReplayProxy proxy;
  BlockingHttpClient client;
};

TEST(AppEndpointsTest, TheTestAccountsEndpoints) {
  AppProxy p;
  struct Case {
    const char* name;
    std::string method;
    std::string path;
    bool signedIn;
    int status;
    std::string detail;
  };
  const Case cases[] = {
      {"user info", "GET", "/user_info", true, 200, ""},
      {"user info without a token", "GET", "/user_info", false, 401, "Not authenticated"},
      {"delete a stored entry", "DELETE", "/v1/tarvik/personal_dictionary/2", true, 204, ""},
      {"delete it again", "DELETE", "/v1/tarvik/personal_dictionary/2", true, 404, "Entry not found"},
      {"delete an id that is no number", "DELETE", "/v1/tarvik/personal_dictionary/2x", true, 404, "Entry not found"},
      {"delete without a token", "DELETE", "/v1/tarvik/personal_dictionary/1", false, 401, "Not authenticated"},
      {"a tracking event", "POST", "/v1/track/tarvik_event", false, 202, ""},
  };
  for (const Case& c : cases) {
    const HttpResponse response =
        p.send(c.method, c.path, c.signedIn ? std::optional(p.token()) : std::nullopt, R"({"action": "LAUNCH"})");
    EXPECT_EQ(response.status, c.status) << c.name;
    if (!c.detail.empty()) {
      EXPECT_EQ(Json::parse(response.body)["detail"], c.detail) << c.name;
    }
  }
  const HttpResponse info = p.send("GET", "/user_info", p.token());
  EXPECT_EQ(Json::parse(info.body)["tarvik_account_id"], 1001);
  EXPECT_FALSE(p.proxy.app().has_dictionary_entry(2));
  EXPECT_TRUE(p.proxy.app().has_dictionary_entry(1));
  EXPECT_EQ(p.proxy.app().tracked_events(), std::vector<std::string>{R"({"action": "LAUNCH"})"});

  const auto seen = p.proxy.http_requests();
  ASSERT_FALSE(seen.empty());
  bool client_header = false;
  for (const auto& [name, value] : seen.front().headers) client_header |= name == "X-Client" && value == "ovelin_dareduziv";
  EXPECT_TRUE(client_header);
  EXPECT_EQ(seen.front().authorization, "Bearer " + p.token());
}

// The development installation's help centre: a page for anyone.
TEST(AppEndpointsTest, TheHelpCentrePageIsServedWithoutASignIn) {
  AppProxy p;
  const HttpResponse page = p.send("GET", "/help-center", std::nullopt);
  EXPECT_EQ(page.status, 200);
  EXPECT_NE(page.body.find("<h1>How to use Dareduziv</h1>"), std::string::npos) << page.body;
  EXPECT_EQ(p.send("POST", "/help-center", std::nullopt).status, 404);
}

// Every address the program takes from its installation is in the
// development installation, on the development proxy's origin (where the
// main job starts it), and the proxy answers it without a sign-in: the help
// centre, the macro help page ("Learn more" in the macro editor, whose page
// ends in /ovelin-dareduziv/macros), the documentation on contextual editing
// (the handheld microphone page's "See documentation"), the sibling
// product's web app, the MEDITECH extension's store page and the IP echo.
TEST(AppEndpointsTest, EachAddressOfTheDevelopmentInstallationIsServed) {
  std::ifstream file(CORVANE_SOURCE_DIR "/../devproxy/development-install/secrets.json");
  ASSERT_TRUE(file) << "no development installation settings";
  const Json settings = Json::parse(std::string(std::istreambuf_iterator<char>(file), {}), nullptr, false);
  ASSERT_TRUE(settings.is_object());
  constexpr std::string_view kOrigin = "http://127.0.0.1:18080";
  AppProxy p;
  for (const char* key :
       {"HELP_CENTER_URL", "MACRO_HELP_URL", "CONTEXTUAL_EDIT_HELP_URL", "ORBISK_WEB_APP_URL",
        "MEDITECH_EXTENSION_STORE_URL", "IP_ECHO_URL"}) {
    SCOPED_TRACE(key);
    ASSERT_TRUE(settings.contains(key) && settings[key].is_string());
    const std::string address = settings[key].get<std::string>();
    ASSERT_TRUE(address.starts_with(std::string(kOrigin) + "/")) << address;
    const HttpResponse page = p.send("GET", address.substr(kOrigin.size()), std::nullopt);
    EXPECT_EQ(page.status, 200) << address;
    EXPECT_FALSE(page.body.empty()) << address;
  }
  EXPECT_TRUE(settings["MACRO_HELP_URL"].get<std::string>().ends_with("/ovelin-dareduziv/macros"));
}

TEST(AppEndpointsTest, ReportedUiInteractionsComeBackInTheAccountsUserInfo) {
  AppProxy p;
  constexpr const char* kPath = "/v1/tarvik/tracking/ui_interaction_tracking";
  struct Case {
    const char* name;
    std::string body;
    bool signedIn;
    int status;
  };
  const Case cases[] = {
      {"a completed tour", R"({"ui_element_key":"ovelin_dareduziv_welcome_v2","interaction_type":"completed"})", true,
       200},
      {"a second report of the key", R"({"ui_element_key":"ovelin_dareduziv_welcome_v2","interaction_type":"skipped"})",
       true, 200},
      {"without a token", R"({"ui_element_key":"k","interaction_type":"seen"})", false, 401},
      {"an empty key", R"({"ui_element_key":"","interaction_type":"seen"})", true, 422},
      {"a type that is no text", R"({"ui_element_key":"k","interaction_type":3})", true, 422},
      {"no object", R"(["k"])", true, 422},
  };
  for (const Case& c : cases) {
    const HttpResponse response = p.send("POST", kPath, c.signedIn ? std::optional(p.token()) : std::nullopt, c.body);
    EXPECT_EQ(response.status, c.status) << c.name;
  }
  const Json profile = Json::parse(p.send("GET", "/v1/tarvik/tarvik_user/user_info", p.token()).body)["user_profile"];
  EXPECT_EQ(profile["ui_interactions"], (Json{{"ovelin_dareduziv_welcome_v2", Json::array({"completed", "skipped"})}}));
  EXPECT_TRUE(profile["ui_interaction_created_at"]["ovelin_dareduziv_welcome_v2"].is_string());
  // The key the account had before stays as it was.
  EXPECT_EQ(profile["ui_interaction_created_at"]["ovelin_dareduziv_first_seen"], "2024-03-01T09:30:00Z");
  EXPECT_EQ(p.proxy.app().interactions().reports(p.proxy.app().account().account_id),
            (std::vector<std::string>{"completed ovelin_dareduziv_welcome_v2", "skipped ovelin_dareduziv_welcome_v2"}));
}

TEST(AppEndpointsTest, TheAppsCrashEnvelopesAreKeptWithTheirReceipt) {
  AppProxy p;
  const std::string envelope = R"({"event_id":"ab12"})" "\n" R"({"type":"event"})" "\n"
                               R"({"event_id":"ab12","level":"error","exception":{"values":[{"type":"Error","value":"boom"}]}})"
                               "\n";
  EXPECT_EQ(p.send("POST", "/api/7/envelope/", std::nullopt, envelope).status, 200);
  EXPECT_NE(p.send("POST", "/api/seven/envelope/", std::nullopt, envelope).status, 200);
  const std::vector<DiagnosticsReceipt> kept = p.proxy.app().crash_envelopes();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].kind, "crash");
  EXPECT_EQ(kept[0].path, "/api/7/envelope/");
  EXPECT_EQ(kept[0].line, "crash envelope ab12 level=error logger=-: Error: boom");
  EXPECT_EQ(Json::parse(kept[0].event)["event_id"], "ab12");
}

TEST(AppEndpointsTest, FaultsScriptedPerPath) {
  AppProxy p;
  const std::string path = "/v1/tarvik/personal_dictionary/1";
  struct Case {
    const char* name;
    ScriptedFault fault;
    int status;
    std::string body;
  };
  const Case cases[] = {
      {"text detail", {429, std::string("Too many requests"), {}, false}, 429, R"({"detail":"Too many requests"})"},
      {"list detail", {422, std::vector<std::string>{"id must be positive"}, {}, false}, 422,
       R"({"detail":[{"loc":["body"],"msg":"id must be positive","type":"value_error"}]})"},
      {"no body", {503, std::monostate{}, {}, false}, 503, ""},
  };
  for (const Case& c : cases) {
    p.proxy.faults().set(path, c.fault);
    const HttpResponse response = p.send("DELETE", path, p.token());
    EXPECT_EQ(response.status, c.status) << c.name;
    EXPECT_EQ(response.body, c.body) << c.name;
  }
  EXPECT_TRUE(p.proxy.app().has_dictionary_entry(1)) << "a scripted status never reaches the endpoint";

  // A delay holds the endpoint's answer back; the endpoint itself has acted.
  p.proxy.faults().set(path, {std::nullopt, std::monostate{}, std::chrono::milliseconds(2000), false});
  EXPECT_THROW(p.send("DELETE", path, p.token(), {}, 0.2), HttpTimeoutError);
  EXPECT_FALSE(p.proxy.app().has_dictionary_entry(1));

  p.proxy.faults().set(path, {std::nullopt, std::monostate{}, {}, true});
  EXPECT_THROW(p.send("DELETE", path, p.token()), HttpTransportError);
  const auto seen = p.proxy.http_requests();
  EXPECT_EQ(seen.back().status, 0);

  p.proxy.faults().clear(path);
  EXPECT_EQ(p.send("DELETE", path, p.token()).status, 404);
  EXPECT_EQ(p.send("DELETE", "/v1/tarvik/personal_dictionary/3", p.token()).status, 204);
}

TEST(AppEndpointsTest, SignedUploadUrls) {
  AppProxy p;
  const std::string path = "/v1/tarvik/generate_signed_urls";
  const std::string request =
      R"({"upload_session_id":"0b6f5a3e-1c2d-4e5f-8a9b-0c1d2e3f4a5b","filenames":["session.wav","session.json"],)"
      R"("dareduziv_audio":true})";
  const HttpResponse ok = p.send("POST", path, p.token(), request);
  ASSERT_EQ(ok.status, 200);
  EXPECT_EQ(Json::parse(ok.body)["signed_urls_map"],
            (Json{{"session.wav", "http://127.0.0.1/uploads/0b6f5a3e-1c2d-4e5f-8a9b-0c1d2e3f4a5b/session.wav"},
                  {"session.json", "http://127.0.0.1/uploads/0b6f5a3e-1c2d-4e5f-8a9b-0c1d2e3f4a5b/session.json"}}));
  EXPECT_EQ(p.send("POST", path, std::nullopt, request).status, 401);
  EXPECT_EQ(p.send("POST", path, p.token(), R"({"upload_session_id":"../etc","filenames":["session.wav"]})").status,
            422);
  const HttpResponse odd = p.send("POST", path, p.token(),
                                  R"({"upload_session_id":"ab-12","filenames":["../x.wav","a/b.json","ok.wav"]})");
  EXPECT_EQ(Json::parse(odd.body)["signed_urls_map"],
            (Json{{"ok.wav", "http://127.0.0.1/uploads/ab-12/ok.wav"}}));

  p.proxy.app().set_signed_url_files(std::vector<std::string>{"session.json"});
  const HttpResponse jsonOnly = p.send("POST", path, p.token(), request);
  EXPECT_EQ(Json::parse(jsonOnly.body)["signed_urls_map"].size(), 1u);
  EXPECT_TRUE(Json::parse(jsonOnly.body)["signed_urls_map"].contains("session.json"));

  p.proxy.faults().set(path, {500, std::string("Internal Server Error"), {}, false});
  EXPECT_EQ(p.send("POST", path, p.token(), request).status, 500);
  p.proxy.faults().set(path, {std::nullopt, std::monostate{}, std::chrono::milliseconds(10000), false});
  EXPECT_THROW(p.send("POST", path, p.token(), request, 0.2), HttpTimeoutError);
}


TEST(AppEndpointsTest, ClassifyEditStandInAndTheLearningFlag) {
  AppProxy p;
  const std::string path = "/v1/tarvik/dareduziv/llm/classify_edit";
  const Json request = {{"candidates",
                         {{{"candidate_id", 1}, {"original_text", "hypertention"}, {"edited_text", "hypertension"}},
                          {{"candidate_id", 2}, {"original_text", "left"}, {"edited_text", "right"}},
                          {{"candidate_id", 3}, {"original_text", "5 mg"}, {"edited_text", "10 mg"}},
                          {{"candidate_id", 4}, {"original_text", "occured"}, {"edited_text", "occurred"}}}}};
  const HttpResponse answered = p.send("POST", path, p.token(), request.dump());
  ASSERT_EQ(answered.status, 200) << answered.body;
  std::vector<std::string> decisions;
  const Json reply = Json::parse(answered.body);
  for (const Json& v : reply["verdicts"]) {
    decisions.push_back(std::to_string(v["candidate_id"].get<int>()) + " " + v["decision"].get<std::string>() +
                        (v.contains("misspelled_text") ? " " + v["misspelled_text"].get<std::string>() + ">" +
                                                             v["correct_text"].get<std::string>()
                                                       : std::string()));
  }
  EXPECT_EQ(decisions, (std::vector<std::string>{"1 LEARN hypertention>hypertension", "2 SKIP", "3 SKIP",
                                                 "4 LEARN occured>occurred"}));
  EXPECT_EQ(p.proxy.app().classify_requests(), std::vector<std::string>{request.dump()});
  EXPECT_EQ(p.send("POST", path, std::nullopt, request.dump()).status, 401);
  EXPECT_EQ(p.send("POST", path, p.token(), R"({"candidates": 3})").status, 400);

  const auto flag = [&] {
    const HttpResponse info = p.send("GET", "/v1/tarvik/tarvik_user/user_info", p.token());
    return Json::parse(info.body)["feature_flags"]["tarvik_dareduziv_passive_learning"].get<bool>();
  };
  EXPECT_TRUE(flag());
  p.proxy.app().set_passive_learning(false);
  EXPECT_FALSE(flag());
}

TEST(AppEndpointsTest, TheSiteEhrsATestSetsAreInEveryLaterUserInfo) {
  AppProxy p;
  const auto siteEhrs = [&] {
    const HttpResponse info = p.send("GET", "/v1/tarvik/tarvik_user/user_info", p.token());
    return Json::parse(info.body)["user_profile"]["site_ehr_types"];
  };
  EXPECT_EQ(siteEhrs(), Json::array({"epic"}));
  p.proxy.app().set_site_ehr_types({"E_CLINICAL_WORKS"});
  EXPECT_EQ(siteEhrs(), Json::array({"E_CLINICAL_WORKS"}));
  p.proxy.app().set_site_ehr_types({});
  EXPECT_EQ(siteEhrs(), Json::array());
}

TEST(AppEndpointsTest, EditObservationFlagPerAccountAndBatchesKept) {
  for (bool on : {false, true}) {
    TestAccount account;
    account.edit_observability = on;
    AppEndpoints app(account);
    const std::optional<ProxyHttpReply> info =
        app.answer("GET", "/v1/tarvik/tarvik_user/user_info", "Bearer " + account.token, "");
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(base::Json::parse(info->body)["feature_flags"]["tarvik_dareduziv_edit_observability"], on);
  }
  AppEndpoints app;
  const std::string path = "/v1/tarvik/dareduziv/edit_observations/batch";
  const std::optional<ProxyHttpReply> refused = app.answer("POST", path, "", R"({"observations":[],"edits":[]})");
  ASSERT_TRUE(refused.has_value());
  EXPECT_EQ(refused->status, 401);
  const std::optional<ProxyHttpReply> kept =
      app.answer("POST", path, "Bearer " + app.account().token, R"({"observations":[],"edits":[]})");
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(kept->status, 202);
  EXPECT_EQ(app.edit_observation_batches(), std::vector<std::string>{R"({"observations":[],"edits":[]})"});
}

// The scripted resolve decision: an enterprise install's resolve gets the
// enterprise reply once one is set, every other body (none, not JSON, a
// consumer install) the common one; a scripted failing status overrides
// both.
TEST(AppEndpointsTest, AnEnterpriseResolveGetsItsOwnDecision) {
  AppEndpoints app;
  const std::string path = "/v1/tarvik/app_updates/resolve";
  const std::string bearer = "Bearer " + app.account().token;
  app.set_resolve_decision(R"({"action":"REQUIRED_UPDATE"})");
  const auto action = [&](const std::string& body) {
    const std::optional<ProxyHttpReply> reply = app.answer("POST", path, bearer, body);
    return reply ? base::Json::parse(reply->body)["action"].get<std::string>() : std::string("none");
  };
  const std::string enterprise = R"({"install_type":"ENTERPRISE"})";
  EXPECT_EQ(action(enterprise), "REQUIRED_UPDATE");
  app.set_enterprise_resolve_decision(R"({"action":"MANAGED_UPDATE_REQUIRED"})");
  EXPECT_EQ(action(enterprise), "MANAGED_UPDATE_REQUIRED");
  EXPECT_EQ(action(R"({"install_type":"enterprise"})"), "MANAGED_UPDATE_REQUIRED");
  for (const char* body : {R"({"install_type":"CONSUMER"})", "{}", "not json",
                           R"({"install_type":7})"}) {
    EXPECT_EQ(action(body), "REQUIRED_UPDATE") << body;
  }
  EXPECT_EQ(app.resolve_requests().size(), 7u);
  // A failing status set: every resolve answers it without a decision, and
  // is still kept; 200 again gives the decision back.
  app.set_resolve_status(500);
  const std::optional<ProxyHttpReply> failing = app.answer("POST", path, bearer, enterprise);
  ASSERT_TRUE(failing.has_value());
  EXPECT_EQ(failing->status, 500);
  EXPECT_FALSE(base::Json::parse(failing->body).contains("action"));
  EXPECT_EQ(app.resolve_requests().size(), 8u);
  app.set_resolve_status(200);
  EXPECT_EQ(action(enterprise), "MANAGED_UPDATE_REQUIRED");
}

// A kept tracking event's line: the action and the payload's result and
// failure code, one line whatever the values hold, nothing else of the
// payload; a body that is no event is kept all the same.
TEST(AppEndpointsTest, ATrackingEventsLineNamesItsActionResultAndCode) {
  AppEndpoints app;
  struct Case {
    const char* name;
    std::string body;
    std::string summary;
  };
  const Case cases[] = {
      {"staged", R"({"action":"UPDATE_STAGE","payload":{"result":"staged","version":"1.1.0"}})",
       R"({"action":"UPDATE_STAGE","result":"staged"})"},
      {"failed with its code",
       R"({"action":"UPDATE_STAGE","payload":{"failure_code":"sha256_mismatch","result":"failed"}})",
       R"({"action":"UPDATE_STAGE","result":"failed","failure_code":"sha256_mismatch"})"},
      {"dictated text left out", R"({"action":"END","payload":{"dictated_text":"the patient denies pain"}})",
       R"({"action":"END"})"},
      {"a result that is no text", R"({"action":"UPDATE_RELAUNCH","payload":{"result":3}})",
       R"({"action":"UPDATE_RELAUNCH"})"},
      {"a line break and a letter outside ASCII escaped",
       "{\"action\":\"A\\nB\",\"payload\":{\"result\":\"caf\xc3\xa9\"}}", R"({"action":"A\nB","result":"caf\u00e9"})"},
      {"no payload object", R"({"action":"LAUNCH","payload":"result"})", R"({"action":"LAUNCH"})"},
      {"not an event", "not json", "{}"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    const std::optional<ProxyHttpReply> reply = app.answer("POST", "/v1/track/tarvik_event", "", c.body);
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->status, 202) << c.name;
    EXPECT_EQ(reply->log, "tracking event kept: " + c.summary + " (" + std::to_string(i + 1) + " so far)") << c.name;
  }
  EXPECT_EQ(app.tracked_events().size(), std::size(cases));
}

}  // namespace
}  // namespace corvane::tools
