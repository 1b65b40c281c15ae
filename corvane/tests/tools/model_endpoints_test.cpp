// The development proxy's language-model stand-ins: the fixed label rule and
// keyword classifier, and the replies over the real socket as a test scripts
// them (fenced, without content, not JSON, a wrong shape, statuses, late).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/json.h"
#include "corvane/http/http_client.h"
#include "corvane/http/http_errors.h"
#include "devproxy/replay_proxy.h"

namespace corvane::tools {
namespace {

using base::Json;

TEST(ModelEndpointsTest, LabelValuesRunToTheNextLabel) {
  struct Case {
    const char* name;
    std::string dictation;
    std::vector<std::string> labels;
    // A label that is never said, or has nothing after it, has no entry at all rather than an
    // empty value.
    std::map<std::string, std::string> mapped;
  };
  // Labels match whatever their case, and punctuation around a value is dropped: "42." gives 42.
  // In "patient name Ann name of doctor Bo" the first "name" belongs to the longer label, so Name
  // takes its value from the second one, "of doctor Bo".
  const Case cases[] = {
      {"two labels in order", "Name John Smith, age 42.", {"Name", "Age"}, {{"Name", "John Smith"}, {"Age", "42"}}},
      {"said in the other order", "age: 42 name: John", {"Name", "Age"}, {{"Name", "John"}, {"Age", "42"}}},
      {"a label never said", "Name John", {"Name", "Plan"}, {{"Name", "John"}}},
      {"a label with nothing after it", "Plan name Ann", {"Plan", "Name"}, {{"Name", "Ann"}}},
      {"the longer label wins inside it",
       "patient name Ann name of doctor Bo",
       {"Name", "Patient name"},
       {{"Patient name", "Ann"}, {"Name", "of doctor Bo"}}},
      {"whole words only", "ageing well age 3", {"Age"}, {{"Age", "3"}}},
      {"no dictation", "", {"Name"}, {}},
      {"an empty label is skipped", "Name Ann", {"", "Name"}, {{"Name", "Ann"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(map_labels(c.dictation, c.labels), c.mapped) << c.name;
}

TEST(ModelEndpointsTest, EditOperationByKeyword) {
  struct Case {
    std::string command;
    Json answer;
  };
  // "replace number with count" also holds the numbering keyword, yet it must come out as a
  // replacement. The words on either side of "with" become from and to, keeping their case and
  // losing a final period; with nothing before "with" the answer is unknown.
  const Case cases[] = {
      {"make these bullet points", {{"op", "format_bullets"}, {"args", Json::object()}}},
      {"Number the lines", {{"op", "format_numbered"}, {"args", Json::object()}}},
      {"replace Tylenol with acetaminophen.",
       {{"op", "replace_all"}, {"args", {{"from", "Tylenol"}, {"to", "acetaminophen"}}}}},
      {"replace number with count", {{"op", "replace_all"}, {"args", {{"from", "number"}, {"to", "count"}}}}},
      {"replace with nothing", {{"op", "unknown"}, {"args", Json::object()}}},
      {"make it shorter", {{"op", "unknown"}, {"args", Json::object()}}},
  };
  // The classifier returns JSON text, so it is parsed before comparing and its spacing does not
  // matter.
  for (const Case& c : cases) EXPECT_EQ(Json::parse(classify_edit_command(c.command)), c.answer) << c.command;
}

struct ModelProxy {
  ModelProxy() : proxy(options()) {}
  static ReplayProxyOptions options() {
    ReplayProxyOptions options;
    options.script = std::make_shared<const ReplayScript>(parse_replay_script("stretch\n100 the\n"));
    return options;
  }
  // The time-out is a parameter so that a test can wait for less time than a delayed answer takes.
  HttpResponse post(std::string_view path, const Json& body, bool signed_in = true, double timeout_s = 10.0) {
    HttpRequest request;
    request.method = "POST";
    request.url = proxy.http_url() + std::string(path);
    if (signed_in) request.headers.emplace_back("Authorization", "Bearer " + proxy.app().account().token);
    request.body = body.dump();
    request.timeout_s = timeout_s;
    return client.send(request);
  }

  ReplayProxy proxy;
  BlockingHttpClient client;
};

// The inner lists of key and value pairs become objects, so "fields" is an array of two objects.
// The dictation says the labels in lower case, and the replies still use the spelling given here.
const Json kFlowRequest = {{"fields", {{{"label", "Name"}, {"order", 0}}, {{"label", "Age"}, {"order", 1}}}},
                           {"dictated_text", "name Ann age 40"}};
const Json kEditRequest = {{"command", "make it a bullet list"}, {"scope_text", "one\ntwo"}};

TEST(ModelEndpointsTest, RepliesAsScriptedPerPath) {
  ModelProxy p;
  struct Case {
    const char* name;
    std::string_view path;
    ModelReplyForm form;
    Json request;
    // The reply body as JSON; for a "content" text, that text as it came.
    Json body;
  };
  // Age comes before Name although the request lists Name first: the mappings are in key order,
  // not request order.
  const std::string mapped = R"({"mappings":{"Age":"40","Name":"Ann"}})";
  const std::string bullets = R"({"op":"format_bullets","args":{}})";
  // The wrong_shape replies are valid JSON with a wrong type inside: a list where mappings is an
  // object, and the number 7 where op is a string.
  const Case cases[] = {
      {"flow mappings", kFlowModePath, ModelReplyForm::plain, kFlowRequest, {{"content", mapped}}},
      {"flow fenced", kFlowModePath, ModelReplyForm::fenced, kFlowRequest, {{"content", "```json\n" + mapped + "\n```"}}},
      {"flow without content", kFlowModePath, ModelReplyForm::no_content, kFlowRequest, Json::object()},
      {"flow not JSON", kFlowModePath, ModelReplyForm::not_json, kFlowRequest,
       {{"content", "Sorry, I could not work that out."}}},
      {"flow mappings as a list", kFlowModePath, ModelReplyForm::wrong_shape, kFlowRequest,
       {{"content", R"({"mappings":[{"label":"Age","value":"40"},{"label":"Name","value":"Ann"}]})"}}},
      {"edit by keyword", kContextualEditPath, ModelReplyForm::plain, kEditRequest, {{"content", bullets}}},
      {"edit fenced", kContextualEditPath, ModelReplyForm::fenced, kEditRequest,
       {{"content", "```json\n" + bullets + "\n```"}}},
      {"edit op no text", kContextualEditPath, ModelReplyForm::wrong_shape, kEditRequest, {{"content", R"({"op":7})"}}},
  };
  for (const Case& c : cases) {
    // All cases share one proxy, so each sets the form for its path before posting; otherwise it
    // could get the form an earlier case left there.
    p.proxy.models().set_form(c.path, c.form);
    const HttpResponse response = p.post(c.path, c.request);
    EXPECT_EQ(response.status, 200) << c.name;
    EXPECT_EQ(Json::parse(response.body), c.body) << c.name;
  }
}

TEST(ModelEndpointsTest, RefusalsAndFaults) {
  ModelProxy p;
  EXPECT_EQ(p.post(kFlowModePath, kFlowRequest, false).status, 401);
  EXPECT_EQ(p.post(kContextualEditPath, kEditRequest, false).status, 401);
  // Signed in, so the refusal is about the body: an array where an object is expected gives 400,
  // not 401.
  EXPECT_EQ(p.post(kContextualEditPath, Json::array()).status, 400);

  p.proxy.faults().set(std::string(kFlowModePath), {500, std::string("Internal Server Error"), {}, false});
  EXPECT_EQ(p.post(kFlowModePath, kFlowRequest).status, 500);
  // An answer later than the client waits.
  p.proxy.faults().set(std::string(kFlowModePath), {std::nullopt, std::monostate{}, std::chrono::milliseconds(2000), false});
  // The answer is held back 2000 ms and the client waits 200 ms, so post throws instead of
  // returning a response with a status.
  EXPECT_THROW(p.post(kFlowModePath, kFlowRequest, true, 0.2), HttpTimeoutError);
  p.proxy.faults().clear(kFlowModePath);
  // With the fault cleared the same request succeeds, so the request the client gave up on does
  // not stop the proxy from answering later ones.
  EXPECT_EQ(p.post(kFlowModePath, kFlowRequest).status, 200);
}

}  // namespace
}  // namespace corvane::tools
