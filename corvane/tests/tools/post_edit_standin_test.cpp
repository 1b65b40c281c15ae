// The development proxy's post-edit stand-in: the checked body and its
// refusals, one edit per table misspelling, and the reply each directive
// picks, read back as the engine reads a reply.
#include <gtest/gtest.h>

#include <string>

#include "base/json.h"
#include "corvane/postedit/model_output.h"
#include "corvane/postedit/reply_parsing.h"
#include "devproxy/post_edit_standin.h"
#include "devproxy/proxy_http.h"

namespace corvane::tools {
namespace {

using base::Json;

// Post-edit answers are checked by calling answer_proxy_http directly on this path, with no socket
// in between. table_options supplies the two known misspellings, and request_body wraps a target
// text in the message layout that the endpoint reads. A directive placed inside that target text
// selects the form of the reply, so a case needs nothing but a different text. Where a reply
// carries model content, the directive test passes it through parse_reply_json and then
// validate_model_output, in that order, because validation needs a parsed object.
constexpr char kPath[] = "/v1/tarvik/dareduziv/llm/post_edit_correction";

// Table lines are a wrong and a right word split by one tab. Options not set here keep their
// defaults.
ProxyHttpOptions table_options() {
  ProxyHttpOptions options;
  options.misspellings = parse_misspelling_table("recieve\treceive\nseperate\tseparate\n");
  return options;
}

// The payload is dumped to text before it goes into the message, because content is a string that
// itself holds JSON. The endpoint therefore has to parse twice: the body first, then the content
// of the user message.
std::string request_body(const std::string& target) {
  const Json payload{{"target_text", target}, {"context_before", ""}};
  // Json::array keeps messages a list although it holds a single message.
  return Json{{"messages", Json::array({{{"role", "user"}, {"content", payload.dump()}}})},
              {"client_source", "ovelin_dareduziv"},
              {"json_schema", Json::object()}}
      .dump();
}

TEST(PostEditStandIn, ProposesOneEditPerTableMisspellingWithUsageAndLatencies) {
  // Three words match: "Recieve", "seperate" and "recieve". The repeated word gets an edit of its
  // own, and the capital of the first is carried into "Receive". The two-byte é in front of them
  // must not disturb the texts that are found.
  const ProxyHttpReply reply =
      answer_proxy_http(table_options(), "POST", kPath, request_body("Café: we Recieve the seperate recieve"));
  ASSERT_EQ(reply.status, 200) << reply.body;
  const Json answer = Json::parse(reply.body);
  // The content field is a string, so it is parsed a second time. Comparing parsed values rather
  // than text leaves spacing out of the comparison, but the edits must come in the order of the
  // text.
  EXPECT_EQ(Json::parse(answer["content"].get<std::string>()),
            Json::parse(R"({"changed": true, "edits": [
                {"find_text": "Recieve", "replacement_text": "Receive", "reason": "spelling"},
                {"find_text": "seperate", "replacement_text": "separate", "reason": "spelling"},
                {"find_text": "recieve", "replacement_text": "receive", "reason": "spelling"}]})"));
  EXPECT_GT(answer["usage"]["prompt_tokens"].get<int>(), 0);
  // The total is checked against its two parts, so no token count is fixed here.
  EXPECT_EQ(answer["usage"]["total_tokens"],
            answer["usage"]["prompt_tokens"].get<int>() + answer["usage"]["completion_tokens"].get<int>());
  EXPECT_TRUE(answer["server_latency_ms"].is_number_integer());
  EXPECT_TRUE(answer["provider_latency_ms"].is_number_integer());
  EXPECT_FALSE(reply.close_without_reply);
}

// Each directive's reply, through the engine's own reading: the forms the
// engine repairs give the edit, the others give no usable answer.
TEST(PostEditStandIn, DirectivesPickTheReplyForm) {
  // The two flags matter only for status 200; a row with another status stops after the status
  // check.
  struct Case {
    const char* mode;
    int status;
    bool parses;    // an object comes out of the reply
    bool validates; // and it is a valid model answer with one edit
  };
  // "prose" fails at the first step, where no object can be read. "wrong-types" gets past it and
  // fails in validation. "slow=40" changes only the timing, so it gives the same edit as the
  // repaired forms.
  const Case cases[] = {
      {"fenced", 200, true, true},       {"truncated", 200, true, true},   {"single-edit", 200, true, true},
      {"aliases", 200, true, true},      {"slow=40", 200, true, true},     {"prose", 200, false, false},
      {"wrong-types", 200, true, false}, {"status=429", 429, false, false}, {"status=503", 503, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    // The text holds one table misspelling beside the directive, which is why a usable answer has
    // exactly one edit.
    const ProxyHttpReply reply = answer_proxy_http(
        table_options(), "POST", kPath, request_body(std::string("we recieve it [[stand-in:") + c.mode + "]]"));
    // A failed ASSERT leaves the whole test, so the rows after it do not run.
    ASSERT_EQ(reply.status, c.status) << reply.body;
    if (c.status != 200) continue;
    const std::string content = Json::parse(reply.body)["content"].get<std::string>();
    const std::optional<Json> parsed = parse_reply_json(content);
    // This has to stand before the dereferences below, which need a value to be present.
    ASSERT_EQ(parsed.has_value(), c.parses) << content;
    if (!parsed) continue;
    if (!c.validates) {
      EXPECT_THROW(schemas::validate_model_output(*parsed), schemas::ValidationError);
      continue;
    }
    const schemas::DocumentPostEditModelOutput output = schemas::validate_model_output(*parsed);
    // The size is settled before edits[0] is read.
    ASSERT_EQ(output.edits.size(), 1u);
    EXPECT_EQ(output.edits[0].find_text, U"recieve");
    EXPECT_EQ(output.edits[0].replacement_text, U"receive");
  }
  // The directive leads the text here and ended it in the loop, so its place is not fixed. The 40
  // ms is read from the reply's delay field; no time is measured.
  const ProxyHttpReply slow =
      answer_proxy_http(table_options(), "POST", kPath, request_body("[[stand-in:slow=40]] recieve"));
  EXPECT_EQ(slow.delay, std::chrono::milliseconds(40));
  const ProxyHttpReply dropped =
      answer_proxy_http(table_options(), "POST", kPath, request_body("[[stand-in:drop]] recieve"));
  EXPECT_TRUE(dropped.close_without_reply);
}

TEST(PostEditStandIn, ABodyWithoutThePayloadIsRefusedWithItsReason) {
  struct Case {
    const char* name;
    // A std::string, since some rows build their body with request_body and the temporary would be
    // gone before the loop.
    std::string body;
    const char* reason_part;
  };
  // "prose prompt" has content that is no JSON, while "target not a text" has valid JSON with the
  // number 3 as its target; both end in the same refusal. A directive without its closing brackets
  // is refused too, not taken as ordinary text.
  const Case cases[] = {
      {"no messages", R"({"client_source": "x", "json_schema": {}})", "\"messages\""},
      {"no user message", R"({"messages": [{"role": "system", "content": "{}"}], "client_source": "x", "json_schema": {}})",
       "one user message"},
      {"two user messages",
       R"({"messages": [{"role": "user", "content": "{}"}, {"role": "user", "content": "{}"}], "client_source": "x", "json_schema": {}})",
       "one user message"},
      {"no client_source", R"({"messages": [{"role": "user", "content": "{\"target_text\": \"a\"}"}], "json_schema": {}})",
       "client_source"},
      {"no schema", R"({"messages": [{"role": "user", "content": "{\"target_text\": \"a\"}"}], "client_source": "x"})",
       "json_schema"},
      {"prose prompt", R"({"messages": [{"role": "user", "content": "fix this"}], "client_source": "x", "json_schema": {}})",
       "post-edit payload"},
      {"target not a text",
       R"({"messages": [{"role": "user", "content": "{\"target_text\": 3}"}], "client_source": "x", "json_schema": {}})",
       "post-edit payload"},
      {"unknown directive", request_body("a [[stand-in:loud]]"), "unknown stand-in mode"},
      {"bad status", request_body("a [[stand-in:status=abc]]"), "unknown stand-in mode"},
      {"unclosed directive", request_body("a [[stand-in:fenced"), "unknown stand-in mode"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProxyHttpReply reply = answer_proxy_http(table_options(), "POST", kPath, c.body);
    EXPECT_EQ(reply.status, 400);
    // The search runs in the decoded detail, so the quotes around "messages" match as plain
    // quotes. In the raw body they would be escaped.
    EXPECT_NE(Json::parse(reply.body)["detail"].get<std::string>().find(c.reason_part), std::string::npos)
        << reply.body;
  }
}

}  // namespace
}  // namespace corvane::tools
