/*
 * Tests the pure functions that build request bodies for the two model services and read their
 * replies, without any network. A reply is JSON whose content value is a text that holds a second
 * JSON document, possibly inside a code fence, so reading can fail at either level. The readers
 * return a variant of the parsed answer or a failure text, and the tables check which text belongs
 * to which defect.
 */
#include "app/dictation/model_reply.h"

#include <array>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/dictation/contextual_edit/classifier_wire.h"
#include "app/dictation/flow/flow_mapper_wire.h"
#include "base/json.h"

namespace app {
namespace {

// dump() escapes the inner text, so an answer with quotes or line breaks still makes a valid outer
// document.
std::string replyWith(const std::string& content) { return base::Json{{"content", content}}.dump(); }

TEST(ModelReplyTest, CodeFences) {
  struct Case {
    std::string text, stripped;
  };
  // Surrounding white space goes as well as the fence. The third case has no closing fence: only
  // the opening line is removed and both lines of content stay. A fence with nothing after it
  // leaves an empty text.
  const std::array cases{
      Case{"  {\"a\": 1}\n", "{\"a\": 1}"},
      Case{"```json\n{\"a\": 1}\n```", "{\"a\": 1}"},
      Case{"```\n{\"a\": 1}\n{\"b\": 2}", "{\"a\": 1}\n{\"b\": 2}"},
      Case{"```", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(stripCodeFence(c.text), c.stripped) << c.text;
}

TEST(ModelReplyTest, FlowMappingReplies) {
  const std::vector<FlowFieldRequest> fields{{.label = U"BP"}, {.label = U"HR"}};
  struct Case {
    const char* name;
    std::optional<std::string> body;
    std::string error;
  };
  const std::string longAnswer(300, 'x');
  // A body that is not JSON at all counts as one without content, while a readable body with an
  // unreadable answer gives the parse failure. In the last row the wrapper {"content":""} adds 14
  // bytes to a content of exactly kMaxModelReplyBytes, which takes the body over the limit.
  const std::array cases{
      Case{"no body", std::nullopt, "Empty response from flow mode proxy"},
      Case{"empty body", "", "Empty response from flow mode proxy"},
      Case{"no content", "{}", "No content in flow mode proxy response"},
      Case{"content not a text", R"({"content": 5})", "No content in flow mode proxy response"},
      Case{"body not JSON", "<html>", "No content in flow mode proxy response"},
      Case{"answer not JSON", replyWith(longAnswer),
           "Failed to parse model response as JSON: "},
      Case{"answer a list", replyWith("[1]"),
           "Failed to parse model response as JSON: the answer is not a JSON object. First 200 chars: \u2039" "3 chars\u203a"},
      Case{"mappings as a list", replyWith(R"({"mappings": ["a"]})"), "Response missing \"mappings\" object"},
      Case{"no mappings", replyWith(R"({"other": {}})"), "Response missing \"mappings\" object"},
      Case{"over 1 MiB", replyWith(std::string(kMaxModelReplyBytes, 'a')), "Response body over 1 MiB refused"},
  };
  for (const auto& c : cases) {
    const auto reply = readFlowMappingReply(c.body, fields);
    ASSERT_TRUE(std::holds_alternative<std::string>(reply)) << c.name;
    // Only the start is compared, so rows that end in "JSON: " leave the parser's own wording
    // open.
    EXPECT_EQ(std::get<std::string>(reply).substr(0, c.error.size()), c.error) << c.name;
  }
  // The answer has 300 characters and the report stops at 200. The message gives that count in
  // place of the text itself.
  const auto cut = std::get<std::string>(readFlowMappingReply(replyWith(longAnswer), fields));
  EXPECT_TRUE(cut.ends_with(". First 200 chars: \u2039" "200 chars\u203a")) << cut;
  // Neither the answer nor the parser's quote of it is in the failure,
  // which is logged.
  const auto quoted = std::get<std::string>(readFlowMappingReply(replyWith("{\"BP\": Jane}"), fields));
  EXPECT_EQ(quoted.find("Jane"), std::string::npos) << quoted;
}

TEST(ModelReplyTest, FlowMappingsInRequestOrderThenExtras) {
  const std::vector<FlowFieldRequest> fields{{.label = U"BP"}, {.label = U"HR"}, {.label = U"Temp"}};
  const auto reply = readFlowMappingReply(
      replyWith("```json\n{\"mappings\": {\"Extra\": \"e\", \"HR\": \"72\", \"BP\": \"120/80\", \"Temp\": \"\", "
                "\"Null\": null}}\n```"),
      fields);
  ASSERT_TRUE(std::holds_alternative<List<FlowFieldMapping>>(reply));
  const auto& mappings = std::get<List<FlowFieldMapping>>(reply);
  // Three requested fields plus Extra make four; the entry with a null value is dropped.
  ASSERT_EQ(mappings.size(), 4u);
  EXPECT_EQ(mappings[0]->fieldId, U"BP");
  EXPECT_EQ(mappings[0]->content, Text(U"120/80"));
  EXPECT_EQ(mappings[1]->content, Text(U"72"));
  // Temp was answered with an empty text. The field keeps its place in the order but has no
  // content.
  EXPECT_EQ(mappings[2]->content, std::nullopt);
  // Extra came first in the answer, yet it follows the requested fields because no field asked for
  // it.
  EXPECT_EQ(mappings[3]->fieldId, U"Extra");
}

TEST(ModelReplyTest, FlowRequestBody) {
  // The first field sets its current value to an empty text and the second leaves it unset. Only
  // the first one sends the currentValue key, while empty defaults, contexts and option lists are
  // left out altogether.
  const std::vector<FlowFieldRequest> fields{
      {.label = U"BP", .defaultValue = U"", .currentValue = U"", .options = {}, .order = 0, .context = U""},
      {.label = U"Side", .defaultValue = U"left", .options = {U"left", U"right"}, .order = 1, .context = U"Side: {{Side}}"}};
  const base::Json body = base::parse_json(flowMappingRequestBody(Text(4100, U'd'), fields, Text(9000, U't')));
  // 9000 characters of template are cut to 8000 and 4100 of dictation to 4000. The letters are
  // ASCII, so the byte size of the text equals its character count.
  EXPECT_EQ(body["template_text"].get<std::string>().size(), 8000u);
  EXPECT_EQ(body["dictated_text"].get<std::string>().size(), 4000u);
  EXPECT_EQ(body["fields"][0].dump(), R"({"label":"BP","currentValue":"","order":0})");
  EXPECT_EQ(body["fields"][1].dump(),
            R"({"label":"Side","default":"left","context":"Side: {{Side}}","options":["left","right"],"order":1})");
  // An empty template leaves the key out instead of sending an empty text.
  EXPECT_FALSE(base::parse_json(flowMappingRequestBody(U"d", {}, U"")).contains("template_text"));
}

TEST(ModelReplyTest, ClassifierReplies) {
  struct Case {
    const char* name;
    std::optional<std::string> body;
    std::string error;
  };
  // An empty content text is treated like a missing one, whereas a wrong type for op is reported
  // as a parse failure although the JSON itself is valid.
  const std::array cases{
      Case{"no body", std::nullopt, "Empty response from contextual edit proxy"},
      Case{"no content", R"({"content": ""})", "No content in contextual edit proxy response"},
      Case{"op not a text", replyWith(R"({"op": 3})"), "Failed to parse model response as JSON: "},
      Case{"not JSON", replyWith("sure, here it is"), "Failed to parse model response as JSON: "},
  };
  for (const auto& c : cases) {
    const auto reply = readClassifierReply(c.body);
    ASSERT_TRUE(std::holds_alternative<std::string>(reply)) << c.name;
    EXPECT_EQ(std::get<std::string>(reply).substr(0, c.error.size()), c.error) << c.name;
  }
  // The operation name is trimmed and put in lower case, so " Format_Bullets " becomes
  // format_bullets. Arguments given as a list do not make the reply fail.
  const auto op = readClassifierReply(replyWith("```\n{\"op\": \" Format_Bullets \", \"args\": []}\n```"));
  ASSERT_TRUE(std::holds_alternative<ContextualEditOperation>(op));
  EXPECT_EQ(std::get<ContextualEditOperation>(op)->op, U"format_bullets");
  // An empty scope is left out of the request; a scope of one letter is sent.
  EXPECT_EQ(base::parse_json(classifierRequestBody(U"bullets", U"")).dump(), R"({"command":"bullets"})");
  EXPECT_EQ(base::parse_json(classifierRequestBody(U"bullets", U"a")).dump(),
            R"({"command":"bullets","scope_text":"a"})");
}

}  // namespace
}  // namespace app
