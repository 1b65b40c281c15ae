// The development proxy's macro endpoints over its real socket: the library
// the test account starts with, create, update, delete and copy, the
// text-to-macro stand-in, the mode without statuses, and refusals.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "base/json.h"
#include "corvane/http/http_client.h"
#include "devproxy/replay_proxy.h"

namespace corvane::tools {
namespace {

using base::Json;

// Sends macro requests to a development proxy over its real socket and checks both the HTTP
// replies and the state the proxy holds, which the tests read directly through proxy.app(). Each
// test builds a MacroProxy of its own, so a macro created or a setting changed in one is not seen
// by another. Ids from a create reply feed the later update and delete requests, so the order of
// those calls matters. The text-to-macro rule is first called as a plain function, then reached
// through its route.
struct MacroProxy {
  MacroProxy() : proxy(options()) {}
  // Static because the constructor calls it while initialising proxy, before any member exists.
  static ReplayProxyOptions options() {
    ReplayProxyOptions options;
    options.script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n"));
    return options;
  }
  // The path is appended to the macros prefix and may carry a query string. With signedIn false
  // only the Authorization header is left out, so a refusal can be put down to the missing token.
  HttpResponse send(std::string method, std::string path, std::string body = {}, bool signedIn = true) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = proxy.http_url() + "/v1/tarvik/macros/" + path;
    if (signedIn) request.headers.emplace_back("Authorization", "Bearer " + proxy.app().account().token);
    request.headers.emplace_back("Content-Type", "application/json");
    request.body = std::move(body);
    request.timeout_s = 10.0;
    return client.send(request);
  }
  Json sections() {
    const HttpResponse r = send("GET", "macros_by_section?surface=dareduziv&include_off=true");
    // EXPECT rather than ASSERT, since a fatal assertion cannot be used in a function that returns
    // a value.
    EXPECT_EQ(r.status, 200);
    return Json::parse(r.body);
  }

  // Declared before client, so the client is destroyed first, while the proxy still exists.
  ReplayProxy proxy;
  BlockingHttpClient client;
};

TEST(MacroEndpointsTest, TheStartingLibraryHasEveryKindOfMacro) {
  MacroProxy p;
  const Json sections = p.sections();
  // A multiset keeps repeats: a macro listed in two sections is counted twice, where a set would
  // hide it.
  std::multiset<std::int64_t> ids;
  std::set<std::string> statuses;
  std::set<std::string> types;
  for (const auto& [name, list] : sections.items()) {
    for (const Json& m : list) {
      ids.insert(m["macro_id"].get<std::int64_t>());
      // A value that is not a string, such as null, counts as "none", so the sets below also
      // require a macro without a status and one without a trigger type.
      statuses.insert(m["dareduziv_status"].is_string() ? m["dareduziv_status"].get<std::string>() : "none");
      types.insert(m["trigger_type"].is_string() ? m["trigger_type"].get<std::string>() : "none");
    }
  }
  EXPECT_EQ(ids.count(101), 2u) << "one macro filed in two sections";
  EXPECT_EQ(statuses, (std::set<std::string>{"none", "off_by_user", "off_duplicate", "on"}));
  EXPECT_EQ(types, (std::set<std::string>{"DAREDUZIV", "GPT", "REGEX", "none"}));

  // Changes the running proxy, so the next fetch must lack the key altogether; a null status would
  // still fail.
  p.proxy.app().macros().set_send_statuses(false);
  const Json without = p.sections();
  for (const auto& [name, list] : without.items()) {
    for (const Json& m : list) EXPECT_FALSE(m.contains("dareduziv_status"));
  }
}

TEST(MacroEndpointsTest, CreateUpdateCopyAndDelete) {
  MacroProxy p;
  const Json details = Json::parse(R"({"blank1": {"required": true, "type": "string", "enum": ["left", "right"]}})");
  const HttpResponse created =
      p.send("POST", "create_and_link_macro",
             Json{{"template_id", 1}, {"text", "Exam: {{blank1}}"}, {"placeholder_details", details},
                  {"name", "knee side"}, {"exam_name", "knee side"}, {"text_type", "DYNAMIC_TEXT"}}
                 .dump());
  ASSERT_EQ(created.status, 200);
  const Json ids = Json::parse(created.body);
  // The create reply gives two ids: macro_id addresses the macro in PATCH, while the link id is
  // what DELETE takes.
  const std::int64_t id = ids["macro_id"].get<std::int64_t>();
  const std::int64_t link = ids["macro_template_account_id"].get<std::int64_t>();
  // Stays null when no held macro has the new id, and the comparisons below then fail.
  Json held;
  for (const Json& m : p.proxy.app().macros().macros()) {
    if (m["macro_id"] == id) held = m;
  }
  EXPECT_EQ(held["macro_text"], "Exam: {{blank1}}");
  EXPECT_EQ(held["placeholders"], details);
  EXPECT_EQ(held["link_id"], link);

  EXPECT_EQ(p.send("PATCH", std::to_string(id), R"({"name": "knee side", "text": "Exam: none", "placeholder_details": null})").status, 200);
  // The 200 alone would not show that the body arrived, so the patch the proxy recorded is read
  // too.
  EXPECT_EQ(p.proxy.app().macros().last_patch()["text"], "Exam: none");
  EXPECT_EQ(p.send("PATCH", "999999", "{}").status, 404);

  const HttpResponse copy = p.send("POST", "dareduziv_copies/102",
                                   R"({"audio_trigger": "Shoulder exam", "text": "Mine", "text_type": "STATIC_TEXT"})");
  ASSERT_EQ(copy.status, 200);
  EXPECT_TRUE(Json::parse(copy.body)["dareduziv_macro_id"].is_number_integer());
  EXPECT_EQ(p.send("POST", "dareduziv_copies/999999", R"({"text": "x"})").status, 404);

  // The same link is deleted twice: 204 while it exists, then 404, which shows that the first call
  // removed it.
  EXPECT_EQ(p.send("DELETE", "macro_template_account/" + std::to_string(link)).status, 204);
  EXPECT_EQ(p.send("DELETE", "macro_template_account/" + std::to_string(link)).status, 404);
  EXPECT_EQ(p.send("DELETE", "macro_template_account/12x").status, 404);
  EXPECT_EQ(p.send("GET", "macros_by_section", {}, false).status, 401);
}

TEST(MacroEndpointsTest, TextToMacroStandIn) {
  struct Case {
    const char* text;
    const char* macroText;
    const char* details;
  };
  // Fields are numbered in text order: 98.6 becomes blank1 with itself as default, and "left or
  // right" becomes blank2 with two choices. The 4 in "T4" is joined to a letter, so it stays text.
  const Case cases[] = {
      {"Temp 98.6 F, pain on the left or right side", "Temp {{blank1}} F, pain on the {{blank2}} side",
       R"({"blank1":{"required":true,"type":"number","default":"98.6"},"blank2":{"required":true,"type":"string","enum":["left","right"]}})"},
      {"no fields here", "no fields here", "{}"},
      {"T4 stays", "T4 stays", "{}"},
  };
  for (const Case& c : cases) {
    const Json out = convert_text_to_macro(c.text);
    EXPECT_EQ(out["text"], c.macroText) << c.text;
    // Comparing the dumped text also pins the key order and the default being the string "98.6",
    // not a number.
    EXPECT_EQ(out["placeholder_details"].dump(), c.details) << c.text;
  }
  MacroProxy p;
  EXPECT_EQ(p.send("POST", "create_macro_based_on_text", R"({"macro_text": "Pulse 70"})").status, 200);
  EXPECT_EQ(p.send("POST", "create_macro_based_on_text", "{}").status, 422);
}

}  // namespace
}  // namespace corvane::tools
